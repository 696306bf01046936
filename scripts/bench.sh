#!/bin/sh
# `make bench`: runs every benchmark with the floor it is compared with, in the same run on this
# machine, and prints one table: figure, floor, ratio and goal. Whole-process timings skip the
# programs that are not built yet.
set -eu
build=${1:-build/release}
root=$(cd "$(dirname "$0")/.." && pwd)
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

run() { # benchmark program, filter
    if [ -x "$build/bench/$1" ]; then
        "$build/bench/$1" --benchmark_filter="$2" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
            --benchmark_format=json > "$out/$1.json" 2> /dev/null || echo "{}" > "$out/$1.json"
    else
        echo "{}" > "$out/$1.json"
    fi
}
run ReaderBench '.'
run ParticleBench 'heavySnowFrame'
run CityListBench 'BM_(Save|Load)Citys'

exec python3 - "$build" "$out" "$root" <<'PY'
import json, os, statistics, subprocess, sys, tempfile, time

build, out, root = sys.argv[1:4]

def medians(name):
    try:
        data = json.load(open(os.path.join(out, name + ".json")))
    except (OSError, ValueError):
        return {}
    result = {}
    for b in data.get("benchmarks", []):
        if b.get("aggregate_name") == "median":
            scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[b.get("time_unit", "ns")]
            result[b["run_name"]] = b["real_time"] * scale
    return result

rows = []
def row(figure, value, floor, goal, unit, note=""):
    if value is None or floor is None:
        rows.append((figure, "-", "-", "-", goal, "-", note or "not measured"))
        return
    ratio = value / floor
    ok = ratio <= float(goal.strip("≤ ×"))
    rows.append((figure, fmt(value, unit), fmt(floor, unit), f"{ratio:.2f}×", goal, "ok" if ok else "OVER", note))

def fmt(seconds, unit):
    return {"us": f"{seconds * 1e6:.1f} µs", "ms": f"{seconds * 1e3:.2f} ms"}[unit]

r = medians("ReaderBench")
row("read one answer into a city", r.get("BM_ReadAnswer"), r.get("BM_SimdjsonFloor"), "≤ 3×", "us")
p = medians("ParticleBench")
row("particle step, heavy snow (~525 alive)", p.get("heavySnowFrame<SystemRandom>"), 50e-6, "≤ 1×", "us",
    "floor: the 50 µs budget")
c = medians("CityListBench")
for what in ("Save", "Load"):
    one, two = c.get(f"BM_{what}Citys/1000"), c.get(f"BM_{what}Citys/2000")
    row(f"{what.lower()} 1,000 cities", one, 30e-3, "≤ 1×", "ms", "floor: the 30 ms budget" if one else "")
    row(f"{what.lower()} 2,000 vs 1,000 cities", two, one, "≤ 2.2×", "ms")

# Whole programs: the median wall time of repeated runs, after one warm-up run.
def timed(argv, env, runs=15):
    subprocess.run(argv, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        done = subprocess.run(argv, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
        times.append(time.perf_counter() - start)
        if done.returncode != 0:
            return None
    return statistics.median(times)

def maxrss(argv, env):
    done = subprocess.run(["/usr/bin/time", "-v"] + argv, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                          text=True, timeout=60)
    for line in done.stderr.splitlines():
        if "Maximum resident set size" in line:
            return line.split(":")[1].strip() + " KiB"
    return "?"

floor = os.path.join(build, "bench", "velmora-floor")
service = os.path.join(build, "service", "velmora-service")
widget = os.path.join(build, "desktop", "velmora-widget")
if not os.access(widget, os.X_OK):
    widget = os.path.join(build, "desktop", "widget", "velmora-widget")
cli = os.path.join(build, "cli", "velmora-cli")
env = dict(os.environ, QT_QPA_PLATFORM="offscreen", TZ="Asia/Shanghai", LC_ALL="C.UTF-8")
floor_time = timed([floor], env) if os.access(floor, os.X_OK) else None

with tempfile.TemporaryDirectory() as home:
    env["VELMORA_HOME"] = home
    proc = None
    if os.access(service, os.X_OK):
        proc = subprocess.Popen([service], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        address = proc.stdout.readline().strip().rsplit(" ", 1)[-1]
        env["VELMORA_PRIMARY_URL"] = address + "/x3/weather"
        env["VELMORA_BACKUP_URL"] = address + "/heweather/pro/weather"
    try:
        for name, program, fill, measure, goal in (
                ("velmora-widget --print (fresh cache)", widget, ["--print"], ["--print"], "≤ 2×"),
                ("velmora-cli show --no-refresh", cli, ["show"], ["show", "--no-refresh"], "≤ 3×")):
            if not os.access(program, os.X_OK):
                row(name, None, None, goal, "ms", "program not built yet: skipped")
                continue
            # One run that asks the service fills the cache the measured runs read.
            subprocess.run([program] + fill, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
            value = timed([program] + measure, env)
            if value is None:
                row(name, None, None, goal, "ms", "program failed: skipped")
                continue
            row(name, value, floor_time, goal, "ms",
                "max RSS " + maxrss([program] + measure, env) + " vs floor " + maxrss([floor], env))
    finally:
        if proc:
            proc.terminate()
            proc.wait()

header = ("figure", "value", "floor", "ratio", "goal", "", "")
widths = [max(len(str(r[i])) for r in rows + [header]) for i in range(7)]
def line(cells):
    print("  ".join(str(c).ljust(w) for c, w in zip(cells, widths)).rstrip())
line(header)
for r in rows:
    line(r)
PY
