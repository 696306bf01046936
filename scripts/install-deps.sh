#!/bin/sh
# Installs the Debian packages the build needs, only those that are missing, so that a
# second run costs one dpkg query.
set -eu

packages="build-essential cmake ninja-build pkg-config python3 tzdata
libgtest-dev libgmock-dev libbenchmark-dev
libsimdjson-dev nlohmann-json3-dev libicu-dev libplist-dev libplist-utils libhowardhinnant-date-dev libcpp-httplib-dev libssl-dev openssl
qt6-base-dev qt6-declarative-dev qt6-positioning-dev qt6-svg-dev qt6-shadertools-dev
qml6-module-qtquick qml6-module-qtquick-window qml6-module-qtquick-controls
qml6-module-qtquick-layouts qml6-module-qtquick-templates qml6-module-qtqml-workerscript
qml6-module-qtquick-shapes qml6-module-qtquick-particles qml6-module-qtpositioning libqt6positioning6-plugins qml6-module-qtqml qml6-module-qtqml-models libqt6svg6
xvfb xauth xdotool dbus-daemon libgl1-mesa-dri fonts-noto-cjk clang libclang-rt-14-dev time ca-certificates curl
desktop-file-utils appstream systemd"

missing=""
for p in $packages; do
    status=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)
    [ "$status" = "installed" ] || missing="$missing $p"
done
[ -z "$missing" ] && exit 0

echo "installing:$missing"
if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq || true
# shellcheck disable=SC2086
$sudo apt-get install -y -qq --no-install-recommends $missing
