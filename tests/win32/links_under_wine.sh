#!/usr/bin/env bash
# The Windows console program under Wine among links, and two runs at once.
# Wine shows a host symbolic link to a folder as a reparse point (a link to
# a file it shows as the file itself), so each case plants folder links
# where the run would read or write; the folder must stay byte for byte as
# it was. Usage: links_under_wine.sh PROGRAM.exe SAMPLE_FOLDER
set -euo pipefail
program="$(realpath "$1")"
sample="$(realpath "$2")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

windows() { printf 'Z:%s\\' "${1//\//\\}"; }
# Every entry below the folder, links as links, and every file's content.
snapshot() {
  (cd "$1" && find . -printf '%p %y %l\n' | sort && find . -type f -exec sha256sum {} + | sort)
}

fresh() {
  rm -rf "$work/case"
  mkdir -p "$work/case/elsewhere"
  cp -r "$sample" "$work/case/dev"
}

check() {  # name, the folder to run on, the text the message must hold
  local before status=0
  before="$(snapshot "$work/case")"
  WINEDEBUG=-all wine "$program" --yes --no-wait "$(windows "$2")" \
    > "$work/out" 2> "$work/err" || status=$?
  [ "$status" -eq 3 ] || { echo "$1: exit status $status, not 3"; cat "$work/err"; exit 1; }
  grep -qF "$3" "$work/err" || { echo "$1: no '$3' in:"; cat "$work/err"; exit 1; }
  [ "$(snapshot "$work/case")" = "$before" ] || { echo "$1: the folder changed"; exit 1; }
  echo "$1: $(tr '\r\n' '  ' < "$work/err")"
}

fresh; ln -s ../elsewhere "$work/case/dev/Saved"
check "Saved is a link" "$work/case/dev" "Saved is in the way: it is a link to"
fresh; ln -s dev "$work/case/link"
check "device folder is a link" "$work/case/link" "is a link to Z:"
fresh; ln -s ../elsewhere "$work/case/dev/PK2DeviceFile.dat.tmp"
check "temporary file is a link" "$work/case/dev" "is in the way of the patch's temporary file: it is a link"
fresh; mkdir "$work/case/dev/Saved"; ln -s ../../elsewhere "$work/case/dev/Saved/PK2DeviceFile.dat.tmp"
check "backup's temporary file is a link" "$work/case/dev" "Saved\\PK2DeviceFile.dat.tmp is in the way"
fresh; mkdir "$work/case/dev/Saved"; ln -s ../../elsewhere "$work/case/dev/Saved/PK2DeviceFile.dat"
check "backup is a link" "$work/case/dev" "Saved\\PK2DeviceFile.dat is in the way: it is a link"
fresh; mv "$work/case/dev/PK2DeviceFile.dat" "$work/case/elsewhere/"
ln -s ../elsewhere "$work/case/dev/PK2DeviceFile.dat"
check "device file is a link" "$work/case/dev" "PK2DeviceFile.dat: it is a link to Z:"
fresh; rm "$work/case/dev/PicKit 2 Readme.txt"; ln -s ../elsewhere "$work/case/dev/PicKit 2 Readme.txt"
check "readme is a link" "$work/case/dev" "is a link to Z:"

# What stands at the lock's name is never followed, emptied or deleted, by
# the patch, --check or --restore; the patch and --restore refuse it as in
# the way, and --check takes no lock at all.
for kind in file link folder; do
  fresh
  # Patched first, so that --restore has something to put back.
  WINEDEBUG=-all wine "$program" --yes --no-wait "$(windows "$work/case/dev")" > /dev/null 2>&1
  printf 'keep me' > "$work/case/elsewhere/target"
  case "$kind" in
    file) printf 'keep me' > "$work/case/dev/pk2devpatch.lock" ;;
    link) ln -s ../elsewhere/target "$work/case/dev/pk2devpatch.lock" ;;
    folder) mkdir "$work/case/dev/pk2devpatch.lock" ;;
  esac
  check "a $kind at the lock's name" "$work/case/dev" "pk2devpatch.lock is in the way of the lock"
  for command in --check "--restore --yes"; do
    before="$(snapshot "$work/case")"
    # shellcheck disable=SC2086 # the command is one or two words
    WINEDEBUG=-all wine "$program" $command "$(windows "$work/case/dev")" \
      > "$work/out" 2> "$work/err" || true
    [ "$(snapshot "$work/case")" = "$before" ] ||
      { echo "$command with a $kind at the lock's name changed the folder"; exit 1; }
    [ "$command" = --check ] || grep -qF "is in the way of the lock" "$work/err" ||
      { echo "$command with a $kind at the lock's name said:"; cat "$work/err"; exit 1; }
  done
done

# A lock file that a run cut short by a power cut left behind is taken over.
fresh
printf 'pk2devpatch folder lock\r\n' > "$work/case/dev/pk2devpatch.lock"
WINEDEBUG=-all wine "$program" --yes --no-wait "$(windows "$work/case/dev")" > "$work/out" 2>&1 ||
  { echo "a stale lock file stopped the patch:"; cat "$work/out"; exit 1; }
[ ! -e "$work/case/dev/pk2devpatch.lock" ] || { echo "the stale lock file was left"; exit 1; }
echo "a stale lock file: taken over, and gone after the run"

# Two runs at once: the second starts while the first holds the folder's
# lock file, and changes nothing. The first is stopped while it holds the
# lock, since it lets it go as soon as its files are in place; its pauses,
# which a redirected output leaves out unless asked for, give the time.
fresh
WINEDEBUG=-all wine "$program" --yes --wait "$(windows "$work/case/dev")" > "$work/first" 2>&1 &
first=$!
for _ in $(seq 3000); do [ -e "$work/case/dev/pk2devpatch.lock" ] && break; sleep 0.005; done
[ -e "$work/case/dev/pk2devpatch.lock" ] || { echo "the first run took no lock"; exit 1; }
# Wine runs the program in a process of its own, with the Windows command line.
held="$(pgrep -f -- "$(basename "$program") --yes --wait [A-Z]:")" ||
  { echo "the first run's process was not found"; exit 1; }
# shellcheck disable=SC2086 # one process id
kill -STOP $held
status=0
WINEDEBUG=-all wine "$program" --yes --no-wait "$(windows "$work/case/dev")" \
  > "$work/out" 2> "$work/err" || status=$?
# shellcheck disable=SC2086
kill -CONT $held
wait "$first" || { echo "the first run failed:"; cat "$work/first"; exit 1; }
[ "$status" -eq 3 ] || { echo "second run: exit status $status, not 3"; exit 1; }
grep -qF "Another run of the patch is using the folder" "$work/err" ||
  { echo "second run said:"; cat "$work/err"; exit 1; }
grep -qF "device file version 1.62.01" "$work/first" || { cat "$work/first"; exit 1; }
[ ! -e "$work/case/dev/pk2devpatch.lock" ] || { echo "the lock file was left"; exit 1; }
cmp "$sample/PK2DeviceFile.dat" "$work/case/dev/Saved/PK2DeviceFile.dat"
echo "two runs at once: $(tr '\r\n' '  ' < "$work/err")"
