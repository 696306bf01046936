#!/bin/sh
# `make run`: starts the local weather service on a free loopback port, points the programs at it and
# runs the application. Data lives in a private home under build/ unless VELMORA_HOME is set.
set -eu
build=${1:-build/release}
export VELMORA_HOME="${VELMORA_HOME:-$PWD/build/run-home}"
mkdir -p "$VELMORA_HOME"

log="$VELMORA_HOME/velmora-service.log"
# The service expects the keys the programs send: theirs when the environment gives them. Keys go
# through the environment only; a command line is readable by every user.
primary_key=${VELMORA_PRIMARY_KEY:-3f9c2a7d5e1b4c8a9d0e6f2b7a4c1d95}
if [ -n "${VELMORA_PRIMARY_KEY:-}" ]; then export VELMORA_SERVICE_PRIMARY_KEY="$VELMORA_PRIMARY_KEY"; fi
if [ -n "${VELMORA_BACKUP_KEY:-}" ]; then export VELMORA_SERVICE_BACKUP_KEY="$VELMORA_BACKUP_KEY"; fi
service=""
trap '[ -n "$service" ] && kill "$service" 2>/dev/null; wait 2>/dev/null' EXIT INT TERM
# start_service UPSTREAM: the service on a free port; it prints one line with its address once it listens.
start_service() {
    : >"$log"
    "$build/service/velmora-service" --port 0 --upstream "$1" >>"$log" 2>&1 &
    service=$!
    address=""
    for _ in $(seq 100); do
        address=$(sed -n 's/^velmora-service listening on \(http:[^ ]*\).*/\1/p' "$log" | head -n 1)
        [ -n "$address" ] && break
        kill -0 "$service" 2>/dev/null || break
        sleep 0.05
    done
    case "$address" in
        http://*) ;;
        *) echo "velmora-service did not start; see $log" >&2; exit 1 ;;
    esac
}
# Live weather from Open-Meteo when it answers (the probe also fills the gateway's cache for 北京);
# otherwise the synthetic demo weather, said plainly. VELMORA_UPSTREAM=synthetic skips the attempt.
upstream=${VELMORA_UPSTREAM:-open-meteo}
start_service "$upstream"
if [ "$upstream" = open-meteo ]; then
    # The address with its key reaches curl on stdin (printf is built in), not on its command line.
    if command -v curl >/dev/null 2>&1 \
        && printf 'url = "%s/x3/weather?cityid=CN101010100&key=%s"\n' "$address" "$primary_key" \
            | curl -fsS -m 20 -K - 2>/dev/null | grep -q '"status":"ok"'; then
        echo "live weather: Weather data by Open-Meteo.com (https://open-meteo.com/, CC BY 4.0)"
    else
        echo "Open-Meteo did not answer (no internet, or its limit is reached): showing SYNTHETIC DEMO weather, not a forecast" >&2
        kill "$service" 2>/dev/null; wait "$service" 2>/dev/null || true
        start_service synthetic
    fi
else
    echo "showing SYNTHETIC DEMO weather, not a forecast"
fi
export VELMORA_PRIMARY_URL="$address/x3/weather"
export VELMORA_BACKUP_URL="$address/heweather/pro/weather"
echo "velmora-service at $address (VELMORA_HOME=$VELMORA_HOME)"

if [ -x "$build/desktop/velmora" ]; then
    if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
        "$build/desktop/velmora"
    else
        # No display: draw offscreen, keep screenshots, and print the pages in the terminal.
        mkdir -p build/screenshots
        QT_QPA_PLATFORM=offscreen "$build/desktop/velmora" --screenshots build/screenshots --quit-after-screenshots
        echo "screenshots in build/screenshots"
        "$build/cli/velmora-cli" show --all
    fi
else
    "$build/cli/velmora-cli" show --all
fi
