#!/bin/sh
# `make bench`: runs every benchmark with the floor it is compared with, in the same run on this
# machine, and prints one table: figure, floor, ratio and goal. Whole-process timings skip the
# programs that are not built yet. The particle rows run the window on an X server (an Xvfb of their
# own when there is no display, said on stderr) with Mesa's OpenGL and with Qt's software renderer;
# BENCH_PARTICLE_RUNS sets how many 10-second runs each median takes (3).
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
run CalendarBench 'BM_ShichenName/CN|BM_FestivalDaysOfANewYear'

exec python3 - "$build" "$out" "$root" <<'PY'
import json, os, shutil, statistics, subprocess, sys, tempfile, threading, time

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
def row(figure, value, floor, goal, unit, note="", ratio=None):
    if value is None or floor is None:
        rows.append((figure, "-", "-", "-", goal, "-", note or "not measured"))
        return
    ratio = value / floor if ratio is None else ratio
    ok = ratio <= float(goal.strip("≤ ×"))
    rows.append((figure, fmt(value, unit), fmt(floor, unit), f"{ratio:.2f}×", goal, "ok" if ok else "OVER", note))

def fmt(seconds, unit):
    return {"us": f"{seconds * 1e6:.1f} µs", "ms": f"{seconds * 1e3:.2f} ms", "KiB": f"{seconds / 1024:.1f} MiB",
            "core": f"{seconds * 100:.1f} % of a core"}[unit]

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

k = medians("CalendarBench")
row("name the double hour or festival (CN)", k.get("BM_ShichenName/CN"), 5e-6, "≤ 1×", "us",
    "floor: the 5 µs budget of a page refresh")
row("festival days of a year not asked before", k.get("BM_FestivalDaysOfANewYear/iterations:200"), 2e-3, "≤ 1×",
    "ms", "floor: 2 ms, paid once a year")

# One run's wall time and exit status. The wait blocks in waitpid: a wait with a timeout polls with
# sleeps that double up to 50 ms, which rounds every time up to the next step of 0.5, 1.5, 3.5 ...
# 63.5, 113.5 ms. A watchdog stops a run that hangs.
def run_once(argv, env):
    start = time.perf_counter()
    proc = subprocess.Popen(argv, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    watchdog = threading.Timer(60, proc.kill)
    watchdog.start()
    try:
        returncode = proc.wait()
    finally:
        watchdog.cancel()
    return time.perf_counter() - start, returncode

# Whole programs: the median wall time of repeated runs, after one warm-up run.
def timed(argv, env, runs=15):
    run_once(argv, env)
    times = []
    for _ in range(runs):
        elapsed, returncode = run_once(argv, env)
        times.append(elapsed)
        if returncode != 0:
            return None
    return statistics.median(times)

def maxrss(argv, env):
    done = subprocess.run(["/usr/bin/time", "-v"] + argv, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                          text=True, timeout=60)
    for line in done.stderr.splitlines():
        if "Maximum resident set size" in line:
            return line.split(":")[1].strip() + " KiB"
    return "?"

# The window, from its start to its first city page drawn, against a bare Qt Quick window that
# loads one layout and draws one frame. The cities' weather is fresh in the cache and the service
# stays reachable: the page must not wait for it (it refreshes only once the page is on screen).
def peak_kib(argv, env, runs=5):
    peaks = []
    for _ in range(runs):
        done = subprocess.run(["/usr/bin/time", "-v"] + argv, env=env, stdout=subprocess.DEVNULL,
                              stderr=subprocess.PIPE, text=True, timeout=60)
        found = [line for line in done.stderr.splitlines() if "Maximum resident set size" in line]
        if done.returncode != 0 or not found:
            return None
        peaks.append(float(found[0].split(":")[1]))
    return statistics.median(peaks)

def timed_side_by_side(a, b, env, runs=15):
    # Alternating runs, so that the other load of a shared machine falls on both alike. The ratio is
    # the median of each run's time over its floor's right beside it: the load of a shared machine
    # drifts within the seconds of a series, and a ratio of the two series' medians follows it.
    for argv in (a, b):
        run_once(argv, env)
    times = ([], [])
    for _ in range(runs):
        for argv, out in zip((a, b), times):
            elapsed, returncode = run_once(argv, env)
            out.append(elapsed)
            if returncode != 0:
                return None, None, None
    ratios = [x / y for x, y in zip(*times)]
    return statistics.median(times[0]), statistics.median(times[1]), statistics.median(ratios)

def city_names(count):
    # Names the city table holds once, spread over it, so that each search finds one city.
    import csv
    with open(os.path.join(root, "resources", "data", "cities.csv"), encoding="utf-8") as table:
        names = [r["name"] for r in csv.DictReader(table)]
    unique = [n for n in names if names.count(n) == 1 and n not in ("北京", "上海")]
    return unique[::max(1, len(unique) // count)][:count] if count > 0 else []

def window_rows(env, serviced):
    window = os.path.join(build, "desktop", "velmora")
    quick = os.path.join(build, "bench", "velmora-quick-floor")
    for count, goal in ((2, "≤ 1.5×"), (50, "≤ 1.6×")):
        name = f"velmora to its first page, {count} cities"
        if not serviced or not all(os.access(p, os.X_OK) for p in (window, quick, cli)):
            row(name, None, None, goal, "ms", "programs or service not built yet: skipped")
            row(name + ", peak RSS", None, None, "≤ 1.3×", "KiB", "skipped")
            continue
        with tempfile.TemporaryDirectory() as home, tempfile.TemporaryDirectory() as cache:
            # A compiled-layout cache of their own: another build's run would make them compile anew.
            wenv = dict(env, VELMORA_HOME=home, XDG_CACHE_HOME=cache)
            quiet = dict(stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
            subprocess.run([cli, "cities"], env=wenv, **quiet) # seeds 北京 and 上海
            for city in city_names(count - 2):
                subprocess.run([cli, "cities", "add", city], env=wenv, **quiet)
            subprocess.run([cli, "show", "--all"], env=wenv, **quiet) # every city's weather, fresh
            listed = subprocess.run([cli, "cities", "--json"], env=wenv, stdout=subprocess.PIPE,
                                    stderr=subprocess.DEVNULL, text=True, timeout=60).stdout
            if len(json.loads(listed or "[]")) != count:
                row(name, None, None, goal, "ms", "the city list could not be filled: skipped")
                continue
            argv = [window, "--quit-after-first-page"]
            value, floor_value, ratio = timed_side_by_side(argv, [quick], wenv)
            if value is None:
                row(name, None, None, goal, "ms", "program failed: skipped")
                continue
            row(name, value, floor_value, goal, "ms", "floor: a bare Qt Quick window's first frame; median of "
                "15 runs' ratios to the floor beside them", ratio=ratio)
            row(name + ", peak RSS", peak_kib(argv, wenv), peak_kib([quick], wenv), "≤ 1.3×", "KiB",
                "maximum resident set size")

# --- Particles: processor time of the window's heaviest snow, against Qt's own particle system -----
def cpu_ticks(pid):
    fields = open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12]) # utime + stime, every thread

def cpu_share(argv, env, settle=3.0, seconds=10.0):
    # Share of one core the program takes over `seconds`, once it has started and settled, and the
    # frames it drew a second meanwhile (from Qt's own render timing log; None when it logs none).
    with tempfile.TemporaryFile("w+") as log:
        proc = subprocess.Popen(argv, env=dict(env, QSG_RENDER_TIMING="1"), stdout=subprocess.DEVNULL, stderr=log)
        def frames():
            log.flush()
            with open(f"/proc/{proc.pid}/fd/2", errors="replace") as text:
                return sum("frame rendered" in line.lower() for line in text)
        try:
            time.sleep(settle)
            if proc.poll() is not None:
                return None, None
            before, drawn, start = cpu_ticks(proc.pid), frames(), time.monotonic()
            time.sleep(seconds)
            if proc.poll() is not None:
                return None, None
            after, drawn, end = cpu_ticks(proc.pid), frames() - drawn, time.monotonic()
        finally:
            proc.terminate()
            try:
                proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait()
    return (after - before) / os.sysconf("SC_CLK_TCK") / (end - start), (drawn / (end - start) if drawn else None)

def median_of(values):
    values = [v for v in values if v is not None]
    return statistics.median(values) if values else None

def start_xvfb():
    # A display of our own: the X server's OpenGL is Mesa's (llvmpipe), as on a machine without a GPU.
    if shutil.which("Xvfb") is None:
        return None, None
    read, write = os.pipe()
    proc = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                            pass_fds=[write], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(read, 16)
        if not chunk:
            break
        number += chunk
    os.close(read)
    if not number.strip():
        proc.kill()
        proc.wait()
        return None, None
    return proc, ":" + number.decode().strip()

def service_for(weather, now):
    proc = subprocess.Popen([service, "--port", "0", "--now", now] + sum((["--weather", w] for w in weather), []),
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    address = ""
    for line in proc.stdout:
        if line.startswith("velmora-service listening on "):
            address = line.split()[3]
            break
    return proc, address

LOCATION_ANSWERED = """<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict><key>LocationAuthorization</key><integer>2</integer></dict></plist>
"""

def particle_rows(runs):
    window = os.path.join(build, "desktop", "velmora")
    floor_program = os.path.join(build, "bench", "velmora-particles-floor")
    names = ("heavy snow, 10 s, CPU (Xvfb, OpenGL)", "heavy snow, 10 s, CPU (software renderer)",
             "clear day, 10 s, CPU (Xvfb, OpenGL)")
    if not all(os.access(p, os.X_OK) for p in (window, floor_program, service)):
        for name in names:
            row(name, None, None, "≤ 1×", "core", "programs not built yet: skipped")
        return
    xvfb, display = None, os.environ.get("DISPLAY")
    if not display:
        xvfb, display = start_xvfb()
        if xvfb is None:
            for name in names:
                row(name, None, None, "≤ 1×", "core", "no display and no Xvfb: skipped")
            return
        print(f"particles: no display, so on an Xvfb of our own ({display})", file=sys.stderr)
    try:
        for weather, now, measured in (
                (["北京=大雪", "上海=中雪"], "2016-01-20T10:00:00+08:00", ("gl", "software")),
                (["北京=晴", "上海=晴"], "2016-05-21T10:00:00+08:00", ("clear",))):
            proc, address = service_for(weather, now)
            try:
                with tempfile.TemporaryDirectory() as home, tempfile.TemporaryDirectory() as cache:
                    with open(os.path.join(home, "com.tallowmere.Velmora.plist"), "w") as plist:
                        plist.write(LOCATION_ANSWERED)
                    xenv = {k: v for k, v in os.environ.items() if k not in ("QT_QUICK_BACKEND", "QSG_RHI_BACKEND")}
                    xenv.update(DISPLAY=display, QT_QPA_PLATFORM="xcb", TZ="Asia/Shanghai", LC_ALL="C.UTF-8",
                                VELMORA_HOME=home, XDG_CACHE_HOME=cache, VELMORA_NOW=now,
                                VELMORA_PRIMARY_URL=address + "/x3/weather",
                                VELMORA_BACKUP_URL=address + "/heweather/pro/weather")
                    software = dict(xenv, QT_QUICK_BACKEND="software")
                    if "gl" in measured:
                        # Alternating with the floor, so that the machine's other load falls on both alike.
                        ours, floors = [], []
                        for _ in range(runs):
                            ours.append(cpu_share([window], xenv))
                            floors.append(cpu_share([floor_program], xenv))
                        ok = all(c is not None for c, _ in ours + floors)
                        fps = (median_of(f for _, f in ours), median_of(f for _, f in floors))
                        row(names[0], median_of(c for c, _ in ours) if ok else None,
                            median_of(c for c, _ in floors) if ok else None, "≤ 1×", "core",
                            f"floor: Qt Quick Particles, 150/s; medians of {runs} alternating runs; frames/s "
                            + " vs ".join("?" if f is None else f"{f:.0f}" for f in fps))
                    if "software" in measured:
                        ours = [cpu_share([window], software) for _ in range(runs)]
                        ok = all(c is not None for c, _ in ours)
                        row(names[1], median_of(c for c, _ in ours) if ok else None, 0.21, "≤ 1×", "core",
                            f"floor: a budget of 21 % of a core; median of {runs} runs")
                    if "clear" in measured:
                        # Once the first page's fades and its refresh are over: from then on nothing moves.
                        ours = [cpu_share([window], xenv, settle=10.0) for _ in range(runs)]
                        ok = all(c is not None for c, _ in ours)
                        fps = median_of(f for _, f in ours)
                        row(names[2], median_of(c for c, _ in ours) if ok else None, 0.01, "≤ 1×", "core",
                            "floor: 1 % of a core; frames/s " + ("0" if fps is None else f"{fps:.1f}"))
            finally:
                proc.terminate()
                proc.wait()
    finally:
        if xvfb:
            xvfb.terminate()
            xvfb.wait()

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
        # A first start seeds the city list and the widget city: without it the widget has no city
        # to print and every --print run fails.
        if os.access(cli, os.X_OK):
            subprocess.run([cli, "cities"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
        for name, program, fill, measure, goal in (
                ("velmora-widget --print (fresh cache)", widget, ["--print"], ["--print"], "≤ 2×"),
                ("velmora-cli show --no-refresh", cli, ["show"], ["show", "--no-refresh"], "≤ 3×")):
            if not os.access(program, os.X_OK) or floor_time is None:
                row(name, None, None, goal, "ms", "program not built yet: skipped")
                continue
            # One run that asks the service fills the cache the measured runs read.
            subprocess.run([program] + fill, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
            # Alternating with the floor: these are a few milliseconds, where a shared machine's load
            # would otherwise decide the ratio.
            value, floor_value, ratio = timed_side_by_side([program] + measure, [floor], env, runs=41)
            if value is None:
                row(name, None, None, goal, "ms", "program failed: skipped")
                continue
            row(name, value, floor_value, goal, "ms",
                "median of 41 runs' ratios to the floor beside them; max RSS " + maxrss([program] + measure, env)
                + " vs floor " + maxrss([floor], env), ratio=ratio)
        window_rows(env, proc is not None)
    finally:
        if proc:
            proc.terminate()
            proc.wait()
particle_rows(int(os.environ.get("BENCH_PARTICLE_RUNS", "3")))

header = ("figure", "value", "floor", "ratio", "goal", "", "")
widths = [max(len(str(r[i])) for r in rows + [header]) for i in range(7)]
def line(cells):
    print("  ".join(str(c).ljust(w) for c, w in zip(cells, widths)).rstrip())
line(header)
for r in rows:
    line(r)
PY
