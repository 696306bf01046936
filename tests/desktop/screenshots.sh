#!/bin/sh
# Screenshots of the city pages on five kinds of day, under Xvfb: the window draws with the X
# server's renderer, the service's weather and both clocks pinned. Each page of each kind must be
# saved at the window's size, and no two kinds may look alike.
# usage: screenshots.sh VELMORA VELMORA_SERVICE OUTDIR
set -eu
velmora=$1
service=$2
out=$3
rm -rf "$out"
mkdir -p "$out"

shoot() { # kind instant service-arguments...
    kind=$1
    now=$2
    shift 2
    home="$out/$kind-home"
    mkdir -p "$home"
    # A user who has already answered the location question (no): the pages, not the question, are
    # what these pictures show.
    cat >"$home/com.tallowmere.Velmora.plist" <<'PLIST'
<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict><key>LocationAuthorization</key><integer>2</integer></dict></plist>
PLIST
    log="$home/service.log"
    "$service" --port 0 --now "$now" "$@" >"$log" 2>&1 &
    pid=$!
    address=""
    for _ in $(seq 100); do
        address=$(sed -n 's/^velmora-service listening on \(http:[^ ]*\).*/\1/p' "$log" | head -n 1)
        [ -n "$address" ] && break
        sleep 0.05
    done
    if [ -z "$address" ]; then
        kill "$pid" 2>/dev/null || true
        echo "velmora-service did not start ($kind)" >&2
        exit 1
    fi
    status=0
    VELMORA_HOME="$home" VELMORA_NOW="$now" VELMORA_PRIMARY_URL="$address/x3/weather" \
        VELMORA_BACKUP_URL="$address/heweather/pro/weather" \
        xvfb-run -a -s "-screen 0 1024x768x24" "$velmora" --screenshots "$out/$kind" --quit-after-screenshots \
        || status=$?
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    [ "$status" -eq 0 ] || { echo "velmora failed ($kind): $status" >&2; exit 1; }
}

shoot sunny 2016-05-21T10:00:00+08:00 --weather 北京=晴 --weather 上海=晴
shoot rain 2016-05-21T10:00:00+08:00 --weather 北京=大雨 --weather 上海=小雨
shoot snow 2016-01-20T10:00:00+08:00 --weather 北京=大雪 --weather 上海=中雪
shoot night 2016-05-21T22:00:00+08:00 --weather 北京=晴 --weather 上海=多云
shoot festival 2016-09-15T10:00:00+08:00 --weather 北京=晴 --weather 上海=多云

python3 - "$out" <<'PY'
import hashlib, struct, sys, pathlib
out = pathlib.Path(sys.argv[1])
kinds = ["sunny", "rain", "snow", "night", "festival"]
first = {}
for kind in kinds:
    for name in ["01-北京.png", "01-北京-forecast.png", "02-上海.png", "02-上海-forecast.png"]:
        path = out / kind / name
        data = path.read_bytes()
        assert data[:8] == b"\x89PNG\r\n\x1a\n", f"{path}: not a PNG"
        width, height = struct.unpack(">II", data[16:24])
        assert (width, height) == (414, 736), f"{path}: {width}x{height}"
    first[kind] = hashlib.sha256((out / kind / "01-北京.png").read_bytes()).hexdigest()
assert len(set(first.values())) == len(kinds), "two kinds of day gave the same page"
print("screenshots in", out)
PY
