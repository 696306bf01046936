#!/bin/sh
# `make run`: starts what exists of Velmora against a private home folder under build/.
set -eu
build=${1:-build/release}
export VELMORA_HOME="${VELMORA_HOME:-$PWD/build/run-home}"
mkdir -p "$VELMORA_HOME"
echo "VELMORA_HOME=$VELMORA_HOME"
exec "$build/cli/velmora-cli" list
