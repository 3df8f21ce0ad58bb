#!/usr/bin/env bash
# The Windows console program under Wine on a real full disk: a small tmpfs
# mapped as drive P:, with room for the backups only, then not even for them.
# Usage: full_disk_under_wine.sh PROGRAM.exe SAMPLE_FOLDER
set -euo pipefail
program="$1"
sample="$2"
if [ "$(id -u)" -ne 0 ]; then
  echo "skipped: mounting a small disk needs root"
  exit 77
fi

work="$(mktemp -d)"
disk="$work/disk"
drive="${WINEPREFIX:-$HOME/.wine}/dosdevices/p:"
cleanup() {
  mountpoint -q "$disk" && umount "$disk"
  rm -f "$drive"
  rm -rf "$work"
}
trap cleanup EXIT

# A valid device file of about 1 MiB: the sample's with long notes.
python3 "$sample/../make_sample.py" 1048576 "$work/device"
cp "$sample/PicKit 2 Readme.txt" "$work/readme"
mkdir "$disk"
ln -sfn "$disk" "$drive"

check() {  # room in KiB, the message expected
  mount -t tmpfs -o "size=$1k" tmpfs "$disk"
  cp "$work/device" "$disk/PK2DeviceFile.dat"
  cp "$work/readme" "$disk/PicKit 2 Readme.txt"
  status=0
  WINEDEBUG=-all wine "$program" --yes --no-wait 'P:\' > "$work/out" 2> "$work/err" || status=$?
  [ "$status" -eq 1 ] || { echo "exit status $status, not 1"; cat "$work/err"; exit 1; }
  grep -q "$2" "$work/err" || { echo "no '$2' in:"; cat "$work/err"; exit 1; }
  # Wine's own words for ERROR_DISK_FULL, whole.
  grep -q "Disk full" "$work/err" || { echo "no disk-full reason in:"; cat "$work/err"; exit 1; }
  cmp "$work/device" "$disk/PK2DeviceFile.dat"
  cmp "$work/readme" "$disk/PicKit 2 Readme.txt"
  if [ -e "$disk/Saved/PK2DeviceFile.dat" ]; then cmp "$work/device" "$disk/Saved/PK2DeviceFile.dat"; fi
  [ -z "$(find "$disk" -name '*.tmp')" ] || { echo "temporary file left:"; find "$disk"; exit 1; }
  echo "$1 KiB: $(tr '\r\n' '  ' < "$work/err")"
  umount "$disk"
}

check 2348 "Could not write the device file"
check 1324 "Could not back up"
