#!/bin/sh
# Pictures of the options dialog and the wait box under a virtual X server, for a person to look
# at: screenshots.sh BUILD_DIR (writes BUILD_DIR/screenshots/).
set -e
build=${1:?usage: screenshots.sh BUILD_DIR}
cmake --build "$build" --target ui_screenshots
# A session bus of its own, so that nothing is started on the user's desktop.
exec xvfb-run -a -s "-screen 0 800x600x24" dbus-run-session -- \
    env QT_QPA_PLATFORM=xcb "$build/tests/ui_screenshots" "$build/screenshots"
