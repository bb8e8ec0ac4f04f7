#!/usr/bin/env bash
# Installs what is missing, builds in Release and starts the desktop program
# on the bundled demo boot ROM, in the working directory run/ (created on
# first use with a Quorvex.xml that boots roms/demo.rom; reused afterwards,
# the settings there are never overwritten). Press F9 to run the machine.
#
# Without a display, or with arguments, the headless runner runs instead:
# by default the demo with a line of typed input, showing what the board
# prints on its console. Arguments replace the default ones, e.g.
#   ./run.sh --load program.bin --until-halt --steps 100000000 --screen
set -euo pipefail
cd "$(dirname "$0")"

./scripts/setup
echo "Building (Release)..." >&2
mkdir -p build/release
if ! { cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESS_BUILD_TESTS=OFF \
         -DTESS_BUILD_BENCH=OFF &&
       cmake --build build/release --parallel "$(nproc)" --target tessaline tessaline-run; } \
     >build/release/build.log 2>&1; then
  cat build/release/build.log >&2
  exit 1
fi

if [ $# -eq 0 ] && [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  ./scripts/default-machine run
  cd run
  exec ../build/release/src/ui/tessaline
fi

if [ $# -eq 0 ]; then
  echo "No display (DISPLAY and WAYLAND_DISPLAY are unset): running the demo headless instead." >&2
  set -- --rom roms/demo.rom --input 'Hello, Z180!\r\e' --until-halt --steps 100000000 --stats
fi
exec build/release/src/runner/tessaline-run "$@"
