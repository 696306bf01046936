#!/bin/sh
# Installs the build into a fresh folder and checks what lands there: the programs, the launcher
# entries with the velmora:// handler, the AppStream file and the icon; both validators must pass.
# Usage: install-check.sh BUILD_DIR ROOT
set -eu
build=$1
root=$2
rm -rf "$root"
cmake --install "$build" --prefix "$root/usr" >/dev/null

status=0
for file in bin/velmora bin/velmora-widget bin/velmora-cli bin/velmora-service libexec/velmora/velmora-widget-card \
    share/applications/com.tallowmere.Velmora.desktop \
    share/applications/com.tallowmere.Velmora.Widget.desktop \
    share/metainfo/com.tallowmere.Velmora.metainfo.xml \
    share/icons/hicolor/scalable/apps/com.tallowmere.Velmora.svg \
    share/velmora/data/cities.csv share/velmora/opensource.html \
    share/systemd/user/velmora-service.socket share/systemd/user/velmora-service.service; do
    if [ ! -e "$root/usr/$file" ]; then
        echo "missing: $file"
        status=1
    fi
done
for program in velmora velmora-widget velmora-cli velmora-service; do
    [ -x "$root/usr/bin/$program" ] || { echo "not executable: $program"; status=1; }
done

entry=$root/usr/share/applications/com.tallowmere.Velmora.desktop
grep -qx 'Exec=velmora %U' "$entry" || { echo "the application entry does not pass addresses on"; status=1; }
grep -qx 'MimeType=x-scheme-handler/velmora;' "$entry" || { echo "the application entry does not handle velmora://"; status=1; }
grep -q '^Name\[zh_CN\]=' "$entry" || { echo "the application entry has no Chinese name"; status=1; }
grep -q '<name xml:lang="zh-CN">' "$root/usr/share/metainfo/com.tallowmere.Velmora.metainfo.xml" \
    || { echo "the AppStream file has no Chinese name"; status=1; }
head -c 200 "$root/usr/share/icons/hicolor/scalable/apps/com.tallowmere.Velmora.svg" | grep -q '<svg' \
    || { echo "the icon is not an SVG picture"; status=1; }

# The installed velmora-widget finds its card program under libexec: a picture of the card (no city,
# no service) proves the window came up.
card_home=$(mktemp -d)
if ! QT_QPA_PLATFORM=offscreen VELMORA_HOME=$card_home VELMORA_PRIMARY_URL=http://127.0.0.1:9/x3/weather \
        VELMORA_BACKUP_URL=http://127.0.0.1:9/heweather/pro/weather \
        "$root/usr/bin/velmora-widget" --screenshot "$card_home/card.png" >/dev/null 2>&1 || [ ! -s "$card_home/card.png" ]; then
    echo "the installed velmora-widget does not show its card"
    status=1
fi
rm -rf "$card_home"

desktop-file-validate "$root"/usr/share/applications/*.desktop || status=1
appstreamcli validate --no-net "$root/usr/share/metainfo/com.tallowmere.Velmora.metainfo.xml" || status=1
# The launcher entry and the AppStream file name each other and the icon.
appstreamcli validate-tree --no-net "$root" >/dev/null 2>&1 || appstreamcli validate-tree --no-net "$root" || status=1

[ $status -eq 0 ] && echo "install: every file in place, entries and AppStream file valid"
exit $status
