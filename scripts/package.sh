#!/usr/bin/env bash
# Installs what is missing, builds the application and its Debian package,
# build/kestrova_<version>_amd64.deb, and prints the package's path.
set -euo pipefail
source "$(dirname "$0")/lib/build-app.sh"
(cd build && cpack -G DEB >/dev/null)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/CMakeCache.txt)
echo "$root/build/kestrova_${version}_amd64.deb"
