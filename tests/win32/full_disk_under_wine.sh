#!/usr/bin/env bash
# The Windows console program under Wine on a real full disk: a small tmpfs
# mapped as drive P:, with too little room for what the patch surely writes,
# which it refuses up front, or with room for that but not for what a large
# readme adds, its backup or its rebuild, which fills the disk meanwhile.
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

# A valid device file of about 1 MiB: the sample's with long notes; and
# readmes of 1 and 2 MiB, which the room asked for up front does not count.
python3 "$sample/../make_sample.py" 1048576 "$work/device"
cp "$sample/PicKit 2 Readme.txt" "$work/readme"
for mib in 1 2; do
  { cat "$work/readme"; head -c $((mib * 1048576)) /dev/zero | tr '\0' 'x'; printf '\r\n'; } \
    > "$work/readme-$mib"
done
mkdir "$disk"
ln -sfn "$disk" "$drive"

check() {  # room in KiB, the readme, the exit status and the message expected
  mount -t tmpfs -o "size=$1k" tmpfs "$disk"
  cp "$work/device" "$disk/PK2DeviceFile.dat"
  cp "$2" "$disk/PicKit 2 Readme.txt"
  status=0
  WINEDEBUG=-all wine "$program" --yes --no-wait 'P:\' > "$work/out" 2> "$work/err" || status=$?
  [ "$status" -eq "$3" ] || { echo "exit status $status, not $3"; cat "$work/err"; exit 1; }
  grep -q "$4" "$work/err" || { echo "no '$4' in:"; cat "$work/err"; exit 1; }
  if [ "$3" -eq 3 ]; then
    [ ! -e "$disk/Saved" ] || { echo "refused, yet Saved was made"; exit 1; }
  else
    # Wine's own words for ERROR_DISK_FULL, whole.
    grep -q "Disk full" "$work/err" || { echo "no disk-full reason in:"; cat "$work/err"; exit 1; }
  fi
  cmp "$work/device" "$disk/PK2DeviceFile.dat"
  cmp "$2" "$disk/PicKit 2 Readme.txt"
  for saved in "$disk/Saved/PK2DeviceFile.dat:$work/device" "$disk/Saved/PicKit 2 Readme.txt:$2"; do
    if [ -e "${saved%%:*}" ]; then cmp "${saved#*:}" "${saved%%:*}"; fi
  done
  [ -z "$(find "$disk" -name '*.tmp')" ] || { echo "temporary file left:"; find "$disk"; exit 1; }
  echo "$1 KiB: $(tr '\r\n' '  ' < "$work/err")"
  umount "$disk"
}

check 2348 "$work/readme" 3 "There is not room enough on the disk of P:"
check 4396 "$work/readme-1" 1 "Could not write the device file"
check 5449 "$work/readme-2" 1 "Could not back up"
check 5450 "$work/readme-1" 1 "Could not rewrite the readme"
