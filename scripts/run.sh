#!/usr/bin/env bash
# Installs what is missing, builds the application and opens its window.
set -euo pipefail
source "$(dirname "$0")/lib/build-app.sh"
exec ./build/src/host/kestrova
