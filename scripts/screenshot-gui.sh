#!/usr/bin/env bash
# A picture of the main window with the match list open, in BUILD/screenshots/gui.png: the
# sample opened, Quarry run, a match entered. Needs xvfb-run (Debian package xvfb).
set -euo pipefail
build=${1:-build}
jobs=${JOBS:-$(nproc)}
if ! command -v xvfb-run >/dev/null; then
    echo "screenshot-gui: xvfb-run is missing (apt-get install xvfb)" >&2
    exit 1
fi
[ -f "$build/CMakeCache.txt" ] || cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" --target gui_screenshot quarry-host -j "$jobs"
mkdir -p "$build/screenshots"
unset QT_QPA_PLATFORM # a real X server this time
xvfb-run -a -s "-screen 0 1400x900x24" "$build/tests/gui_screenshot" "$build/screenshots/gui.png"
echo "screenshot-gui: $build/screenshots/gui.png"
