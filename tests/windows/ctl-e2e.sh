#!/usr/bin/env bash
# brenvikctl.exe end to end under Wine, against what Wine's own tools say: one case per run.
#   ctl-e2e.sh CASE BRENVIKCTL_EXE SYSTEM_PROBE_EXE SOURCE_DIR [LINUX_BRENVIKCTL]
# Runs in the Wine prefix of scripts/test-windows.sh; each case has a scratch folder of its own
# with a copy of brenvikctl.exe, so that its startup.dat is the case's alone.
set -euo pipefail
case_name=$1 ctl_built=$2 probe=$3 source_dir=$4 linux_ctl=${5:-}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cp "$ctl_built" "$scratch/brenvikctl.exe"
ctl() { wine "$scratch/brenvikctl.exe" "$@" | tr -d '\r'; }
fail() { echo "FAIL: $*" >&2; exit 1; }
run_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Run'

case $case_name in
settings)
  # A first run writes every value with its default under HKLM, as Wine's reg.exe reads them.
  # Wine's registry lists values sorted by name; the order they were written in is what Wine's
  # own registry trace shows of the run (the calls that reach its server, in order).
  wine reg delete 'HKLM\Software\Orlevo' /f >/dev/null 2>&1 || true
  WINEDEBUG=trace+reg wine "$scratch/brenvikctl.exe" settings 2>"$scratch/trace" >/dev/null
  written=$(sed -n 's/.*trace:reg:NtSetValueKey ([^,]*,L"\([A-Za-z]*\)",4,.*/\1/p' \
            "$scratch/trace")
  load_order="LoadBVSystemTray CloseBVAfterWash CleanMemWhenMemReach CleanMemoryOnTimer
ShowSplashOnStartup AutoRefreshTimerInt CleanMemoryEveryMinute CleanMemoryOnMemLimit
ShowMemoryLoadInTray"
  [ "$(echo $written)" = "$(echo $load_order)" ] || fail "written in this order: $(echo $written)"
  actual=$(wine reg query 'HKLM\Software\Orlevo\Brenvik\Settings' | tr -d '\r' |
           awk 'NF == 3 { print $1, $2, $3 }' | sort)
  expected=$(sort <<'VALUES'
LoadBVSystemTray REG_DWORD 0x0
CloseBVAfterWash REG_DWORD 0x0
CleanMemWhenMemReach REG_DWORD 0x0
CleanMemoryOnTimer REG_DWORD 0x0
ShowSplashOnStartup REG_DWORD 0x1
AutoRefreshTimerInt REG_DWORD 0x0
CleanMemoryEveryMinute REG_DWORD 0x0
CleanMemoryOnMemLimit REG_DWORD 0x0
ShowMemoryLoadInTray REG_DWORD 0x1
VALUES
)
  [ "$actual" = "$expected" ] || fail "settings key holds:"$'\n'"$actual"
  # A second run reads them back and changes nothing.
  wine reg add 'HKLM\Software\Orlevo\Brenvik\Settings' /v CleanMemoryOnMemLimit /t REG_DWORD \
    /d 300 /f >/dev/null
  [ "$(ctl settings --json | jq -r .CleanMemoryOnMemLimit)" = 300 ] || fail "stored value not read"
  ;;
status)
  read -r total available commit < <(wine "$probe" memory | tr -d '\r')
  json=$(ctl status --json)
  [ "$(jq -r .memory.total_bytes <<<"$json")" = "$total" ] || fail "total differs: $json"
  [ "$(jq -r .paging_file.total_bytes <<<"$json")" = "$commit" ] || fail "commit limit differs"
  # Available memory moves between the two reads: within 256 MiB.
  reported=$(jq -r .memory.available_bytes <<<"$json")
  difference=$(( reported > available ? reported - available : available - reported ))
  [ "$difference" -lt $((256 << 20)) ] || fail "available $reported, the system says $available"
  ;;
processes)
  # Into files: the child inherits them, and a pipe would be held open until the child ends.
  wine "$probe" spawn >"$scratch/child" 2>/dev/null </dev/null
  child=$(tr -d '\r' <"$scratch/child")
  trap 'wine taskkill /f /pid "$child" >/dev/null 2>&1 || true; rm -rf "$scratch"' EXIT
  listed=$(ctl processes --json)
  debugger=$(wine winedbg --command "info process" | tr -d '\r')
  for name in services.exe explorer.exe; do
    ours=$(jq -r --arg n "$name" '.[] | select(.name | ascii_downcase | endswith("\\" + $n))
                                    | .pid' <<<"$listed" | sort -n)
    theirs=$(awk -v n="'$name'" '$NF == n { sub(/^=/, "", $1); print $1 }' <<<"$debugger" |
             while read -r hex; do echo $((16#$hex)); done | sort -n)
    [ -n "$ours" ] || fail "$name not listed"
    [ "$ours" = "$theirs" ] || fail "$name: PIDs $ours, the debugger says $theirs"
  done
  jq -e --argjson pid "$child" 'any(.[]; .pid == $pid and .priorityClass == 32)' \
    <<<"$listed" >/dev/null || fail "the child $child is not listed"
  ;;
startup)
  data='"C:\Program Files\Demo App\demo.exe" /tray'
  wine reg add "$run_key" /v DemoApp /t REG_SZ /d "$data" /f >/dev/null
  before=$(wine reg query "$run_key" /v DemoApp | tr -d '\r' | grep DemoApp)
  ctl startup list --json | jq -e '.[] | select(.name == "DemoApp" and .status == "Active")' \
    >/dev/null || fail "DemoApp not listed"
  ctl startup disable DemoApp >/dev/null
  if wine reg query "$run_key" /v DemoApp >/dev/null 2>&1; then fail "disable kept the value"; fi
  [ -s "$scratch/startup.dat" ] || fail "no startup.dat beside the program"
  ctl startup list --json | jq -e '.[] | select(.name == "DemoApp" and .status == "Disabled")' \
    >/dev/null || fail "DemoApp not listed as disabled"
  ctl startup enable DemoApp >/dev/null
  after=$(wine reg query "$run_key" /v DemoApp | tr -d '\r' | grep DemoApp)
  [ "$after" = "$before" ] || fail "enable wrote [$after], was [$before]"
  wine reg delete "$run_key" /v DemoApp /f >/dev/null
  ;;
startup-store)
  # A store the Linux build wrote lists the same entries here, and what this build saves reads
  # the same on Linux (each build reads the store beside its own executable).
  cp "$source_dir/tests/startup/fixtures/one-disabled.dat" "$scratch/startup.dat"
  disabled='[.[] | select(.status == "Disabled") | [.name, .commandLine, .location]] | sort'
  on_windows=$(ctl startup list --json | jq -c "$disabled")
  [ "$on_windows" != "[]" ] || fail "no disabled entry read from the Linux store"
  if [ -n "$linux_ctl" ] && [ -x "$linux_ctl" ]; then
    mkdir "$scratch/linux"
    cp "$linux_ctl" "$scratch/linux/brenvikctl"
    linux_list() {
      cp "$scratch/startup.dat" "$scratch/linux/startup.dat"
      XDG_CONFIG_HOME=$scratch/xdg XDG_CONFIG_DIRS=$scratch/xdg-dirs \
        "$scratch/linux/brenvikctl" startup list --json | jq -c "$disabled"
    }
    [ "$(linux_list)" = "$on_windows" ] || fail "Linux lists $(linux_list), Windows $on_windows"
    # Saved again by this build, with an entry of its own disabled.
    wine reg add "$run_key" /v RoundTrip /t REG_SZ /d 'C:\rt.exe' /f >/dev/null
    ctl startup disable RoundTrip >/dev/null
    on_windows=$(ctl startup list --json | jq -c "$disabled")
    [ "$(linux_list)" = "$on_windows" ] || fail "Linux lists $(linux_list), Windows $on_windows"
    ctl startup delete RoundTrip >/dev/null
  fi
  ;;
wash)
  json=$(ctl wash 256 --json)
  for field in requested obtained released; do
    [ "$(jq -r ".$field" <<<"$json")" = 256 ] || fail "$field: $json"
  done
  [ "$(jq -r .endedBy <<<"$json")" = completed ] || fail "$json"
  ;;
sysinfo)
  # Wine presents the Windows version of its own setting; each is classified by its number.
  product=$(wine reg query 'HKLM\Software\Microsoft\Windows NT\CurrentVersion' /v ProductName |
            tr -d '\r' | sed -n 's/.*REG_SZ *//p')
  for setting in winxp:5.1:"Windows XP" win2k:5.0:"Windows 2000" vista:6.0:"Windows Vista" \
                 win7:6.1:"$product" win10:10.0:"$product"; do
    IFS=: read -r version number text <<<"$setting"
    wine reg add 'HKCU\Software\Wine' /v Version /t REG_SZ /d "$version" /f >/dev/null
    json=$(ctl sysinfo --json)
    shown="$(jq -r '.windows["Major:"] + "." + .windows["Minor:"]' <<<"$json")"
    [ "$shown" = "$number" ] || fail "$version: version $shown, expected $number"
    [ "$(jq -r '.windows["Version:"]' <<<"$json")" = "$text" ] ||
      fail "$version: named $(jq -r '.windows["Version:"]' <<<"$json"), expected $text"
  done
  wine reg delete 'HKCU\Software\Wine' /v Version /f >/dev/null
  ;;
*)
  fail "unknown case $case_name"
  ;;
esac
echo "ctl-e2e $case_name: passed"
