#!/usr/bin/env bash
# The main job: the plug-in run by the batch host over the bundled sample with the default rules.
set -euo pipefail
build=${1:-build}
bin="$build/bin"
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
db=$(mktemp -d)/sample.qdb
exec "$bin/quarry-host" --batch --db "$db" --run Quarry "$build/samples/quarry-sample"
