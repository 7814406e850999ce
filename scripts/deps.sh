#!/usr/bin/env bash
# Installs what the build and the tests need from Debian's packages, and the page's
# npm packages. Idempotent: quick when everything is already there.
set -euo pipefail

packages=(
  build-essential cmake pkg-config git clang-format
  libsqlite3-dev libargon2-dev argon2 libssl-dev nlohmann-json3-dev googletest libgtest-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev webkit2gtk-driver
  xvfb xauth x11-apps xdotool sqlite3 imagemagick fonts-noto-cjk
  librsvg2-bin x11-utils dbus-daemon desktop-file-utils appstream dpkg-dev file lintian libcsv-dev clang libclang-rt-dev
)
# The static analysis gate (scripts/tidy.sh).
packages+=(clang-tidy)
# Node.js comes with the machine; fall back to Debian's when it is missing.
if ! command -v npm >/dev/null 2>&1; then packages+=(nodejs npm); fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The page's packages, exactly as locked.
root=$(cd "$(dirname "$0")/.." && pwd)
if [ -f "$root/ui/package-lock.json" ]; then
  stamp="$root/ui/node_modules/.kestrova-lock"
  if [ ! -f "$stamp" ] || ! cmp -s "$root/ui/package-lock.json" "$stamp"; then
    (cd "$root/ui" && npm ci --no-audit --no-fund)
    cp "$root/ui/package-lock.json" "$stamp"
  fi
fi
