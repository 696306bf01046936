#!/bin/sh
# Runs one libFuzzer target for a bounded time on a scratch copy of its seed corpus, so the seeds in
# the repository stay as they are. Exit 77 (skipped) only when the clang build of the fuzzers is
# absent; a crash or a time-out exits 1 (libFuzzer would say 77, which CTest reads as "skipped").
set -eu
binary=$1
seeds=$2
seconds=${3:-30}
if [ ! -x "$binary" ]; then
    echo "no fuzzer at $binary (built by 'make test' with clang); skipped"
    exit 77
fi
# Absolute, as the fuzzer runs from its scratch folder.
binary=$(realpath "$binary")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/corpus"
[ -d "$seeds" ] && cp -r "$seeds"/. "$work/corpus/"
cd "$work"
# Not exec: the trap above must still remove the scratch folder when the fuzzer ends.
status=0
"$binary" -max_total_time="$seconds" -timeout=10 -error_exitcode=1 -timeout_exitcode=1 -rss_limit_mb=2048 -print_final_stats=1 corpus || status=$?
if [ $status -ne 0 ]; then
    # Keep the failing input libFuzzer wrote beside the corpus.
    trap - EXIT
    echo "fuzzer failed; its inputs and artifacts are kept in $work"
fi
exit $status
