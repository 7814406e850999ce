# Sourced by run.sh and package.sh: installs what is missing and builds the window's
# executable in build/. Sets `root` to the checkout and leaves the shell there.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
cd "$root"
bash scripts/deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target kestrova
