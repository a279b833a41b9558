#!/usr/bin/env bash
# The program as screen-reader, keyboard-only and low-vision users meet it: the real program on the
# X server of scripts/with-x.sh, with the accessibility registry (at-spi2-core) on a private session
# bus, read by access.py. Each case runs in a fresh temporary home.
#   tests/access/access.sh CASE BRENVIK
#   CASE: walk, journey, contrast-default, contrast-dark, contrast-high
# ACCESS_SHOTS=PREFIX keeps the contrast cases' pages as PREFIX<palette>-<page>.png (README pictures:
# ACCESS_SHOTS=docs/screenshots/ for contrast-dark and contrast-high).
set -u
case_name=$1
brenvik_built=$(realpath "$2")
here=$(cd "$(dirname "$0")" && pwd)

[ -n "${DISPLAY:-}" ] || { echo "access: needs an X server (run under scripts/with-x.sh)" >&2; exit 1; }
if [ -z "${ACCESS_BUS:-}" ]; then
  exec env ACCESS_BUS=1 dbus-run-session -- "$0" "$@" 2> >(grep -v 'fd limit\|ctivat' >&2)
fi

. "$here/../support/fresh-home.sh"
fresh_home access
without_splash
install_program "$brenvik_built"
# One autostart entry, so that the Startup page has a row to read.
printf '[Desktop Entry]\nType=Application\nName=Notes\nExec=/usr/bin/notes --minimised\n' \
  >"$XDG_CONFIG_HOME/autostart/notes.desktop"
# A made-up machine, so that kept pictures show no real machine's product id.
printf '5f2b8a0c9e4d4c7a8b1e2d3f4a5b6c7d\n' >"$work/machine-id"
export BRENVIK_MACHINE_ID_FILE=$work/machine-id
# A program folder of its own, so that the store the journey checks is this run's.
rm -f "$store"
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
unset QT_QPA_PLATFORMTHEME GTK_THEME QT_STYLE_OVERRIDE
case $case_name in
  contrast-dark) export QT_QPA_PLATFORMTHEME=gtk3 GTK_THEME=Adwaita:dark ;;
  contrast-high) export QT_QPA_PLATFORMTHEME=gtk3 GTK_THEME=HighContrast ;;
esac

"$program_dir/brenvik" >"$work/brenvik.log" 2>&1 &
app=$!
pids+=("$app")
python=/usr/bin/python3 # the distribution's, which has pyatspi
status=0
case $case_name in
  walk) "$python" "$here/access.py" walk || status=1 ;;
  journey)
    "$python" "$here/access.py" journey "$hive" "$XDG_STATE_HOME/brenvik/washes.jsonl" || status=1
    if wait_ended 30; then
      [ -s "$store" ] || { echo "FAIL: the program ended without saving $store" >&2; status=1; }
    else
      echo "FAIL: Alt+F4 did not end the program" >&2
      status=1
    fi
    ;;
  contrast-*)
    "$python" "$here/access.py" contrast "$work/shot.png" "${ACCESS_SHOTS:+$ACCESS_SHOTS${case_name#contrast-}}" ||
      status=1
    ;;
  *) echo "access: unknown case $case_name" >&2; status=2 ;;
esac
[ $status = 0 ] || sed 's/^/brenvik: /' "$work/brenvik.log" >&2
exit $status
