#!/usr/bin/env bash
# Installs what is missing, builds in Release and starts the desktop program
# on its bundled default: the boot ROM monitor with the CP/M system disk in
# drive 0 and an empty CP/M data disk in drive 1, in the working directory
# run/ (created on first use by scripts/default-machine, with copies of the
# disks; its settings and disks are kept from then on).
# Without a display the board runs headless in tessaline-run with a short
# scripted session: B boots CP/M, DIR lists the system disk, INFO shows the
# disks' use. Arguments go to the runner instead, e.g.
#   ./run.sh --load program.bin --until-halt --steps 100000000 --screen
set -euo pipefail
cd "$(dirname "$0")"

./scripts/setup
echo "Building (Release)..." >&2
mkdir -p build/release
if ! { cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESS_BUILD_TESTS=OFF &&
       cmake --build build/release --parallel "$(nproc)"; } >build/release/build.log 2>&1; then
  cat build/release/build.log >&2
  exit 1
fi

runner=$PWD/build/release/src/runner/tessaline-run
if [ $# -gt 0 ]; then
  exec "$runner" "$@"
fi
./scripts/default-machine run build/release/firmware
cd run
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec ../build/release/src/ui/tessaline
fi

echo "No display (DISPLAY and WAYLAND_DISPLAY are unset): running the board headless instead." >&2
# The monitor and CP/M write plain text and ANSI colours, shown as they come.
# The keys wait in the terminal until the board takes them, as typed ahead.
"$runner" --input 'B\r' --input 'DIR\r' --input 'INFO\r' --steps 40000000
echo
