#!/usr/bin/env bash
# Installs what is missing, builds in Release and starts the desktop program
# on its bundled default: the boot ROM monitor with the demo disk in drive 0,
# in the working directory run/ (created on first use by
# scripts/default-machine; its settings are kept from then on).
# Without a display the monitor runs headless in tessaline-run with a short
# scripted session: help and a dump, then the screen of the demo disk booted
# with B. Arguments go to the runner instead, e.g.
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

echo "No display (DISPLAY and WAYLAND_DISPLAY are unset): running the monitor headless instead." >&2
# The monitor's own output is plain ANSI and shows as it comes. The demo
# addresses the cursor the VT52 way, so of it only the board's screen is
# shown: a run is reproducible byte for byte, so the screen is what follows
# the console bytes of the same run without --screen.
"$runner" --input '?\r' --input 'D 0 3F\r' --steps 3000000
printf "\n\n--- B boots the demo disk; the board's screen a little later (Esc goes back):\n"
demo=(--input 'B\r' --steps 40000000)
console=$("$runner" "${demo[@]}" | wc -c)
"$runner" "${demo[@]}" --screen | tail -c +$((console + 1))
