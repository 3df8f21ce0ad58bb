#!/usr/bin/env bash
# The Windows zip's texts as packaging/windows_texts.py makes them from the
# tree's own files: README.txt for an unsigned and for a signed release, and
# messages.txt, all with CR LF line ends and no Markdown left.
# Usage: tests/windows_texts_test.sh PYTHON
set -euo pipefail
python="$1"
cd "$(dirname "$0")/.."
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "$*" >&2; exit 1; }

only_crlf() { ! grep -qv $'\r$' "$1" || fail "$(basename "$1") has line ends other than CR LF"; }
unwrapped() { tr -d '\r' <"$1" | tr '\n' ' '; }

readme() {
  "$python" packaging/windows_texts.py readme packaging/README.txt "$work/$1" VERSION=9.8.7 \
    "MAIN_PROGRAM=Main Program.exe" "OTHER_FOLDER=Other programs" "PARTS=PICA, PICB and PICC" \
    VERSION_END=.07 "publisher=$2"
  only_crlf "$work/$1"
  ! grep -q '@\|\[signed\]\|\[unsigned\]' "$work/$1" || fail "$1 keeps a mark of the template"
  grep -qxF $'  PICA, PICB and PICC\r' "$work/$1" || fail "$1 does not list the parts"
  grep -qF 'version ending in .07, for example 1.62.07.' "$work/$1" || fail "$1 lacks the version"
}

readme unsigned.txt ""
unwrapped "$work/unsigned.txt" | grep -qF 'As this program is not signed, the prompt says "Unknown publisher"' ||
  fail "the unsigned readme does not say that the prompt names no publisher"

readme signed.txt "Example Signer Ltd"
unwrapped "$work/signed.txt" | grep -qF 'as its signature does: "Example Signer Ltd".' ||
  fail "the signed readme does not name the publisher"
! grep -qi 'unknown\|not signed' "$work/signed.txt" || fail "the signed readme says it is not signed"

"$python" packaging/windows_texts.py messages docs/messages.md "$work/messages.txt"
only_crlf "$work/messages.txt"
! grep -q '](\|`\||' "$work/messages.txt" || fail "messages.txt keeps Markdown"
! tr -d '\r' <"$work/messages.txt" | grep -q '.\{77\}' || fail "messages.txt has lines wider than 76"
# A link is its text; a message of the table starts its block, in quotes.
unwrapped "$work/messages.txt" | grep -qF '(see SECURITY.md)' || fail "a link lost its text"
for message in "Cancelled." "Nothing to restore: ..."; do
  awk -v start="\"$message\"" 'index($0, start) == 1 { found = 1 } END { exit !found }' \
    "$work/messages.txt" || fail "messages.txt lacks $message"
done
echo "Windows texts: the readme of either release and the messages, as Notepad shows them"
