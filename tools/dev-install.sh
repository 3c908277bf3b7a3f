#!/bin/sh
# Install the working tree into a private library without touching src/ of
# the checkout (several builds may run at once): tools/dev-install.sh LIBDIR
# Files a build in the checkout generated stay behind; the copy makes its own.
set -e
lib=${1:?usage: tools/dev-install.sh LIBDIR}
top=$(cd "$(dirname "$0")/.." && pwd)
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
mkdir -p "$lib" "$stage/ximra"
( cd "$top" && tar --exclude=.git --exclude='*.o' --exclude='*.so' --exclude=.lib --exclude='*.Rcheck' --exclude='ximra_*.tar.gz' --exclude=./src/ximra.ver --exclude=./src/ximra-ld.flags -cf - . ) | ( cd "$stage/ximra" && tar -xf - )
R CMD INSTALL --no-test-load -l "$lib" "$stage/ximra" >"$stage/install.log" 2>&1 || { cat "$stage/install.log"; exit 1; }
grep -E 'warning:|error:' "$stage/install.log" || true
