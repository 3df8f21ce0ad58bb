#!/usr/bin/env bash
# The Windows console program under Wine with every kernel32 call logged
# (WINEDEBUG=+relay), on the sample and on a folder of files of a few MiB.
# From the log: every new file is flushed after its last write and before it
# is moved into place, every move is write-through, and neither the device
# file nor the readme is replaced before both new files are flushed.
# Usage: flush_order_under_wine.sh PROGRAM.exe SAMPLE_FOLDER
set -euo pipefail
program="$1"
sample="$2"
here="$(cd "$(dirname "$0")" && pwd)"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

cp -r "$sample" "$work/sample"
mkdir "$work/large"
python3 "$sample/../make_sample.py" 4194304 "$work/large/PK2DeviceFile.dat"
{ cat "$sample/PicKit 2 Readme.txt"
  awk 'BEGIN { for (i = 0; i < 150000; i++) printf "A line of the readme, number %d\r\n", i }'
} > "$work/large/PicKit 2 Readme.txt"

for folder in sample large; do
  status=0
  WINEDEBUG=+relay wine "$program" --yes --no-wait "Z:${work//\//\\}\\$folder" \
    > "$work/out" 2> "$work/relay" || status=$?
  [ "$status" -eq 0 ] || { echo "$folder: exit status $status"; tail -20 "$work/relay"; exit 1; }
  awk -f "$here/flush_order.awk" "$work/relay" || { echo "in the run on the $folder folder"; exit 1; }
  echo "$folder: every new file flushed before it was moved into place"
done
