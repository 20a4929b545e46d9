#!/bin/sh
# Installs the Debian packages that building and testing mchpack need, where they are missing. With
# MCHPACK_NO_RECOMMENDS=1 the packages' recommendations are left out (emscripten and chromium bring
# gigabytes of them).
set -eu
packages="g++ make cmake libgtest-dev libstb-dev $*"
missing=""
for package in $packages; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed" || missing="$missing $package"
done
[ -z "$missing" ] && exit 0
echo "Installing:$missing"
if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
recommends=""
[ "${MCHPACK_NO_RECOMMENDS:-0}" = 1 ] && recommends="--no-install-recommends"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq $recommends $missing
