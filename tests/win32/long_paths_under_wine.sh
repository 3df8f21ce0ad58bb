#!/usr/bin/env bash
# A run of the Windows console program on a folder whose path has 300
# characters names every file to the system in the \\?\ form, which lifts
# the old limit of 260: Wine has no such limit, so its log of the program's
# calls shows what Windows would get.
# Usage: long_paths_under_wine.sh PROGRAM.exe SAMPLE_FOLDER
set -euo pipefail
program="$(realpath "$1")"
sample="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Wine shows the host's / as Z:\, so a Windows path is 2 characters longer.
# The folder's parent has 250 characters, whatever the temporary folder's
# path: every path the run names in the tree, the parent's own Saved
# included, is then past the 248 from which the program takes the long form.
parent="$work/long"
[ $(( 2 + ${#parent} )) -le 190 ] || { echo "the temporary folder's path is too long" >&2; exit 1; }
while [ $(( 250 - 2 - ${#parent} )) -gt 52 ]; do parent="$parent/$(printf 'd%.0s' $(seq 50))"; done
parent="$parent/$(printf 'd%.0s' $(seq $(( 250 - 2 - ${#parent} - 1 ))))"
folder="$parent/$(printf 'e%.0s' $(seq $(( 300 - 2 - ${#parent} - 1 ))))"
mkdir -p "$folder"
cp "$sample"/* "$folder"
windows_folder="Z:${folder//\//\\}"
[ "${#windows_folder}" -eq 300 ] || { echo "the folder's path has ${#windows_folder} characters" >&2; exit 1; }

log="$work/log"
WINEDEBUG=+relay,+loaddll,+pid wine "$program" --yes --no-wait "$windows_folder" \
  </dev/null >"$work/out" 2>"$log" || { echo "the run failed:" >&2; cat "$work/out" >&2; exit 1; }
cmp -s "$folder/Saved/PK2DeviceFile.dat" "$sample/PK2DeviceFile.dat" ||
  { echo "the run did not back up the device file" >&2; exit 1; }

# The program's own calls that take a path in the long folder. Wine cuts
# long texts short in its log, so they are found by their beginning.
process="$(grep -a -m1 -E "Loaded L\".*\\\\$(basename "$program")\"" "$log" | cut -d: -f1)"
calls="$(grep -a -E "^$process:[0-9a-f]+:Call (KERNEL32|kernelbase)\.[A-Za-z]+W\(" "$log" |
  grep -a -v "GetFullPathNameW" | grep -a -F '\\long\\ddddd' || true)"
[ -n "$calls" ] || { echo "no call names the long folder" >&2; exit 1; }
# Each in the \\?\ form, whatever its drive: the folder is on Z:, the place
# of its per-user copies on C:.
short="$(grep -a -v -F 'L"\\\\?\\' <<<"$calls" || true)"
if [ -n "$short" ]; then
  echo "calls that name a long path without \\\\?\\:" >&2
  head -5 <<<"$short" >&2
  exit 1
fi
echo "$(wc -l <<<"$calls") calls named the long folder, each in the \\\\?\\ form"
