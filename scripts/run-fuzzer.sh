#!/bin/sh
# Runs one libFuzzer target for a bounded time on a scratch copy of its seed corpus, so the seeds in
# the repository stay as they are. Exit 77 (skipped) only when the clang build of the fuzzers is
# absent; a crash or a time-out exits 1 (libFuzzer would say 77, which CTest reads as "skipped").
#
# The seed is fixed (VELMORA_FUZZ_SEED, default 1): a given build then tries the same inputs on
# every machine, so a failure seen in CI can be replayed anywhere. Long runs with other seeds are
# for hunting, outside CTest.
#
# The fuzzer's progress lines go to a log; only its verdict is printed, so that when it fails the
# report, the stack and the failing input are what a truncated CI log still shows.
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
"$binary" -seed="${VELMORA_FUZZ_SEED:-1}" -max_total_time="$seconds" -timeout=60 -error_exitcode=1 -timeout_exitcode=1 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$work/" corpus >"$work/log" 2>&1 || status=$?
if [ $status -eq 0 ]; then
    grep -E '^(Done|stat::number_of_executed_units|stat::peak_rss_mb)' "$work/log" || true
    exit 0
fi
# Keep the failing input libFuzzer wrote, and show the verdict and the input itself.
trap - EXIT
grep -v -E '^#[0-9]+ ' "$work/log" | tail -n 80
for artifact in "$work"/crash-* "$work"/leak-* "$work"/timeout-* "$work"/oom-*; do
    [ -f "$artifact" ] || continue
    echo "failing input ($(wc -c <"$artifact") bytes), base64:"
    base64 "$artifact" | head -c 8000
    echo
done
echo "fuzzer $(basename "$binary") failed (exit $status); its log, inputs and artifacts are kept in $work"
exit $status
