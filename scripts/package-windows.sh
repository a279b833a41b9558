#!/usr/bin/env bash
# Packs the Windows build of brenvikctl: brenvikctl.exe, its manual as text (with Windows line
# ends, so that Notepad shows it) and the licence, in brenvikctl-VERSION-windows-x64.zip.
set -euo pipefail
build=$(cd "${1:?usage: package-windows.sh BUILD_DIR}" && pwd)
cd "$(dirname "$0")/.."
version=$(sed -n 's/^project(brenvik VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
name=brenvikctl-$version-windows-x64
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT

mkdir "$stage/$name"
# Without the debugging information, which is most of a RelWithDebInfo build's size.
x86_64-w64-mingw32-strip -o "$stage/$name/brenvikctl.exe" "$build/brenvikctl.exe"
sed "s/@PROJECT_VERSION@/$version/g" docs/man/brenvikctl.1.in >"$stage/brenvikctl.1"
LC_ALL=C MANWIDTH=80 man -l "$stage/brenvikctl.1" 2>/dev/null | col -bx | sed 's/$/\r/' \
  >"$stage/$name/brenvikctl.txt"
sed 's/$/\r/' LICENSE >"$stage/$name/LICENSE.txt"
rm -f "$build/$name.zip"
(cd "$stage" && zip -qrX "$build/$name.zip" "$name")
echo "$build/$name.zip"
