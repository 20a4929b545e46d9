#!/bin/sh
# Installs the Debian packages that building and testing mchpack need, where they are missing. With
# MCHPACK_NO_RECOMMENDS=1 the packages' recommendations are left out (emscripten and chromium bring
# gigabytes of them).
set -eu
packages="g++ make cmake libgtest-dev libstb-dev libpng-dev libjpeg62-turbo-dev libgif-dev zlib1g-dev $*"
missing=""
for package in $packages; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed" || missing="$missing $package"
done
[ -z "$missing" ] && exit 0
echo "Installing:$missing"
if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
# atari800 is in Debian's contrib section: the machine's sources get it where they name only main.
case " $missing " in
    *" atari800 "*)
        for sources in /etc/apt/sources.list.d/debian.sources /etc/apt/sources.list; do
            [ -f "$sources" ] || continue
            $sudo sed -i -e 's/^\(Components:.*\<main\>\)$/\1 contrib/' \
                -e 's/^\(deb .*debian.* main\)$/\1 contrib/' "$sources"
        done ;;
esac
recommends=""
[ "${MCHPACK_NO_RECOMMENDS:-0}" = 1 ] && recommends="--no-install-recommends"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq $recommends $missing
