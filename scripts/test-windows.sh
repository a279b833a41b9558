#!/usr/bin/env bash
# Runs the Windows build's tests under Wine, in a Wine prefix made for this run alone and removed
# after it (its wineserver ended first): the core's tests, the Windows services' contract tests
# and brenvikctl.exe end to end, all through ctest.
set -euo pipefail
build=$(cd "${1:?usage: test-windows.sh BUILD_DIR}" && pwd)

scratch=$(mktemp -d)
export WINEPREFIX=$scratch/prefix
export WINEARCH=win64
export WINEDEBUG=-all
# No Mono or Gecko installer dialogs while the prefix is made.
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
cleanup() {
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT

start=$SECONDS
# The server and Wine's own processes (services.exe, explorer.exe) stay up for the whole run,
# started here with no output of ctest's: whatever a test starts them with, ctest waits for that
# output's end.
mkdir -p "$WINEPREFIX"
wineserver -p >/dev/null 2>&1
wine wineboot --init >/dev/null 2>&1 </dev/null
echo "test-windows: Wine prefix ready in $((SECONDS - start)) s"
ctest --test-dir "$build" --output-on-failure --timeout 300 -j2
echo "test-windows: done in $((SECONDS - start)) s"
