#!/usr/bin/env bash
# The Windows programs start on Windows XP: they import only functions that
# XP has (the list beside this script) and ask for no later system version.
# Usage: windows_xp_imports.sh OBJDUMP ALLOWED_IMPORTS PROGRAM.exe...
set -euo pipefail
objdump="$1"
allowed="$2"
shift 2
status=0
for program in "$@"; do
  headers="$("$objdump" -p "$program")"
  # Windows XP is version 5.1; its 64-bit edition is 5.2.
  for field in MajorOSystemVersion MajorSubsystemVersion; do
    minor_field="Minor${field#Major}"
    major="$(awk -v f="$field" '$1 == f {print $2}' <<<"$headers")"
    minor="$(awk -v f="$minor_field" '$1 == f {print $2}' <<<"$headers")"
    if [ $((major * 100 + minor)) -gt 502 ]; then
      echo "$(basename "$program"): $field $major.$minor is later than Windows XP" >&2
      status=1
    fi
  done
  while read -r dll function; do
    if ! grep -qx "$dll $function" "$allowed"; then
      echo "$(basename "$program"): imports $function from $dll, not known to be on Windows XP" >&2
      status=1
    fi
  done < <(awk '/DLL Name:/ {dll = tolower($3)}
                /^\t[0-9a-f]+\t +[0-9]+ +[A-Za-z_]/ {print dll, $3}' <<<"$headers")
done
[ "$status" -eq 0 ] && echo "no import or version beyond Windows XP"
exit "$status"
