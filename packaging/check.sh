#!/usr/bin/env bash
# Checks the desktop integration and the Debian package of a built tree (build/): the
# desktop entry and the AppStream metainfo pass their validators, the package passes
# lintian, holds what `cmake --install` installs, and its executable, unpacked with
# dpkg -x into a scratch root, starts and paints its first screen under a virtual display.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
app_id=app.kestrova.desktop

desktop-file-validate "packaging/$app_id.desktop"
appstreamcli validate --no-net "packaging/$app_id.metainfo.xml"

deb=$(bash scripts/package.sh | tail -n 1)
lintian --fail-on error "$deb"
echo "package: $(basename "$deb"), $(stat -c %s "$deb") bytes"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
dpkg -x "$deb" "$scratch/root"
cmake --install build --prefix "$scratch/prefix" >/dev/null
# The package holds exactly what an install under a prefix gets.
diff <(cd "$scratch/root/usr" && find . | sort) <(cd "$scratch/prefix" && find . | sort)

usr="$scratch/root/usr"
test -x "$usr/bin/kestrova"
desktop-file-validate "$usr/share/applications/$app_id.desktop"
appstreamcli validate --no-net "$usr/share/metainfo/$app_id.metainfo.xml"
# The launcher's icon is there, scalable and in every rendered size.
icon=$(sed -n 's/^Icon=//p' "$usr/share/applications/$app_id.desktop")
test -f "$usr/share/icons/hicolor/scalable/apps/$icon.svg"
for size in 16 22 24 32 48 64 128 256 512; do
  png="$usr/share/icons/hicolor/${size}x${size}/apps/$icon.png"
  file "$png" | grep -q "PNG image data, $size x $size," || { echo "missing or wrong: $png"; exit 1; }
done

# The installed executable, not the build tree's, starts and paints its first screen.
KESTROVA_EXE="$usr/bin/kestrova" bash e2e/run.sh "desktop › the window paints its first screen"
