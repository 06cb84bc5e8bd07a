#!/usr/bin/env bash
# Brings in what the build needs and is missing; safe to run again.
set -euo pipefail

Native=(cmake ninja-build g++ g++-multilib clang libclang-rt-14-dev clang-format
	libgtest-dev libgmock-dev googletest libbenchmark-dev libicu-dev
	pkg-config libjpeg62-turbo-dev libpng-dev libgif-dev libpixman-1-dev libstb-dev libmpg123-dev libmp3lame-dev)
Foreign=(libgtest-dev:i386 libgmock-dev:i386 libbenchmark-dev:i386 libicu-dev:i386
	libjpeg62-turbo-dev:i386 libpng-dev:i386 libgif-dev:i386 libpixman-1-dev:i386 libstb-dev:i386
	libmpg123-dev:i386 libmp3lame-dev:i386)

Sudo=()
[ "$(id -u)" -eq 0 ] || Sudo=(sudo)

Missing=()
for Package in "${Native[@]}" "${Foreign[@]}"; do
	dpkg-query -W -f='${Status}' "$Package" 2>/dev/null | grep -q "install ok installed" || Missing+=("$Package")
done
[ ${#Missing[@]} -eq 0 ] && exit 0

if ! dpkg --print-foreign-architectures | grep -qx i386; then
	"${Sudo[@]}" dpkg --add-architecture i386
fi
"${Sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${Sudo[@]}" apt-get install -y -qq --no-install-recommends "${Missing[@]}"
