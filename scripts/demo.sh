#!/usr/bin/env bash
# The main job: the plug-in run by the batch host over the bundled sample with the default rules.
set -euo pipefail
build=${1:-build}
bin="$build/bin"
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
if [ -x "$bin/quarry-host" ] && [ -f "$bin/plugins/quarry64.so" ] && [ -f "$build/samples/quarry-sample" ]; then
    db=$(mktemp -d)/sample.qdb
    exec "$bin/quarry-host" --batch --db "$db" --run Quarry "$build/samples/quarry-sample"
fi
# Until the host and the plug-in are there: the engine's self-check.
exec "$bin/engine-selfcheck"
