#!/bin/sh
# Runs one libFuzzer target for a bounded time on a scratch copy of its seed corpus, so the seeds in
# the repository stay as they are. Exit 77 (skipped) when the clang build of the fuzzers is absent.
set -eu
binary=$1
seeds=$2
seconds=${3:-30}
if [ ! -x "$binary" ]; then
    echo "no fuzzer at $binary (built by 'make test' with clang); skipped"
    exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/corpus"
[ -d "$seeds" ] && cp -r "$seeds"/. "$work/corpus/"
cd "$work"
exec "$binary" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 corpus
