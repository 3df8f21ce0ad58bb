#!/usr/bin/env bash
# Runs the DPI tests of the dialog program at 96, 144 and 192 DPI, in a Wine
# prefix of their own on a display of their own that holds the dialog at
# 200%, with the fonts pinned to those of a Windows machine.
# Usage: dpi_under_wine.sh dpi_tests.exe CJK_FONT
set -euo pipefail
tests="$(realpath "$1")"
cjk_font="$2"
# Started as ctest starts the other Windows tests, with their retry of a
# start that Wine fails.
wine_run="$(dirname "$0")/../../cmake/wine-run"
work="$(mktemp -d)"
source "$(dirname "$0")/wine_desktop.sh"
trap 'end_wine_desktop "$work"' EXIT

start_virtual_display "$work" 1600x1200
hide_machine_fonts "$work"
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
make_wine_prefix 1600x1200
pin_windows_fonts "$cjk_font"

status=0
for dpi in 96 144 192; do
  wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
  wineserver -w
  echo "== at $dpi DPI"
  PK2_TEST_DPI="$dpi" "$wine_run" "$tests" || status=1
  wineserver -k 2>/dev/null || true
  wineserver -w
done
exit "$status"
