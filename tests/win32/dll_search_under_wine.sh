#!/usr/bin/env bash
# The Windows programs restrict their DLL search to System32 before their
# first window, prompt or file access, as Wine's log of their calls shows.
# A planted DLL cannot show it under Wine: Wine looks up every DLL that it
# loads by name before a program's own code runs.
# Usage: dll_search_under_wine.sh CONSOLE_PROGRAM.exe GUI_PROGRAM.exe
set -euo pipefail
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# The first line number in log, among the calls of the program's own process,
# of a call to any of the functions named.
first_call() {
  local log="$1" names="$2" process
  process="$(grep -a -m1 -E "Loaded L\".*\\\\$(basename "$3")\"" "$log" | cut -d: -f1 || true)"
  grep -a -n -m1 -E "^$process:[0-9a-f]+:Call [A-Za-z0-9_]+\.($names)\(" "$log" | cut -d: -f1 || true
}

check() {  # program, its arguments
  local program log restricted first
  program="$(realpath "$1")"
  log="$work/$(basename "$1").log"
  shift
  (cd "$work" && WINEDEBUG=+relay,+loaddll,+pid timeout 10 wine "$program" "$@" \
    </dev/null >/dev/null 2>"$log") || true
  restricted="$(first_call "$log" 'SetDefaultDllDirectories' "$program")"
  first="$(first_call "$log" \
    'CreateFileW|ReadFile|WriteFile|ReadConsoleW|WriteConsoleW|CreateWindowExW|CreateDialogIndirectParamW|MessageBoxW|GetOpenFileNameW' \
    "$program")"
  if [ -z "$restricted" ]; then
    echo "$(basename "$program"): no call restricts the DLL search" >&2
    exit 1
  fi
  if [ -n "$first" ] && [ "$first" -lt "$restricted" ]; then
    echo "$(basename "$program"): the DLL search is restricted only after line $first:" >&2
    sed -n "${first}p" "$log" >&2
    exit 1
  fi
  grep -a -q "SetDefaultDllDirectories(00000800)" "$log" || {
    echo "$(basename "$program"): the DLL search is not restricted to System32" >&2
    exit 1
  }
}

check "$1" --help
check "$2"
echo "both programs restrict the DLL search first"
