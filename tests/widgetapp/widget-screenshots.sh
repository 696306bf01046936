#!/bin/sh
# Pictures of the today card for several kinds of weather, drawn headless against velmora-service
# with the day pinned, plus the card without a city and with the service out of reach.
# Usage: widget-screenshots.sh VELMORA_WIDGET VELMORA_SERVICE OUT_DIR
set -eu
widget=$1
service=$2
out=$3
mkdir -p "$out"
work=$(mktemp -d)
trap 'kill "$service_pid" 2>/dev/null || true; rm -rf "$work"' EXIT

"$service" --port 0 --now 2016-05-21T12:00:00+08:00 \
    --weather 北京=晴 --weather 上海=小雨 --weather 广州=雷阵雨 --weather 哈尔滨=大雪 \
    --weather 西安=雾 --weather 兰州=沙尘暴 --weather 成都=阴 >"$work/service.out" &
service_pid=$!
for _ in $(seq 100); do
    grep -q listening "$work/service.out" 2>/dev/null && break
    sleep 0.1
done
address=$(sed -n 's/^velmora-service listening on //p' "$work/service.out")
[ -n "$address" ] || { echo "velmora-service did not start"; exit 1; }

# shot NAME [CITY_ID CITY_NAME] [SERVICE_ADDRESS]
shot() {
    name=$1
    home=$work/$name
    mkdir -p "$home"
    if [ $# -ge 3 ]; then
        cat >"$home/group.com.tallowmere.Velmora.plist" <<PLIST
<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict><key>DisplayCityID</key><string>$2</string><key>DisplayCityName</key><string>$3</string></dict></plist>
PLIST
    fi
    target=${4:-$address}
    VELMORA_HOME=$home QT_QPA_PLATFORM=offscreen \
        VELMORA_PRIMARY_URL=$target/x3/weather VELMORA_BACKUP_URL=$target/heweather/pro/weather \
        "$widget" --screenshot "$out/$name.png"
    echo "$out/$name.png"
}

shot sunny CN101010100 北京
shot rain CN101020100 上海
shot storm CN101280101 广州
shot snow CN101050101 哈尔滨
shot fog CN101110101 西安
shot sand CN101160101 兰州
shot overcast CN101270101 成都
shot nocity
shot unreachable CN101010100 北京 http://127.0.0.1:9
