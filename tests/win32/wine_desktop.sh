# A Windows desktop under Wine on a virtual display, for the scripts that
# show the programs' windows: scripts/test-windows, scripts/screenshots and
# the DPI tests source it.

xvfb_pid=""

# For the caller's EXIT trap: ends Wine in the prefix under work and the
# display, removes work, and exits with the script's own status.
end_wine_desktop() {
  local status=$? work="$1"
  [ -d "$work/prefix" ] && WINEPREFIX="$work/prefix" wineserver -k 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
  exit "$status"
}

# Starts Xvfb on a free display of the size given (as 1024x768), keeps its
# process id in xvfb_pid for end_wine_desktop, and exports DISPLAY.
start_virtual_display() {
  local work="$1" size="$2"
  Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
  [ -s "$work/display" ] || { echo "Xvfb did not start" >&2; return 1; }
  export DISPLAY=":$(cat "$work/display")"
}

# Makes $WINEPREFIX with Wine's own desktop window of the size given: it
# draws the caption bars the bare X server lacks, and without a window
# manager Wine would wait two seconds for one whenever a window closes.
make_wine_prefix() {
  wineboot -i >/dev/null 2>&1
  wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null 2>&1
  wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d "$1" /f >/dev/null 2>&1
  wineserver -w
}

# Pins the fonts of $WINEPREFIX to those of a Windows machine, made from
# Wine's own, so that what the dialog draws depends on nothing this machine
# has.

# Before the prefix's first start: no font of this machine's reaches Wine
# through fontconfig. Takes a folder for the empty configuration.
hide_machine_fonts() {
  printf '<?xml version="1.0"?>\n<fontconfig><cachedir>%s</cachedir></fontconfig>\n' \
    "$1/fontconfig" >"$1/fonts.conf"
  export FONTCONFIG_FILE="$1/fonts.conf"
}

# In $WINEPREFIX: the bitmap MS Sans Serif, and its TrueType design as
# Microsoft Sans Serif, which MS Shell Dlg stands for (Wine's MS Sans Serif
# is that TrueType design under the bitmap's name); and, as Windows does,
# glyphs missing from Microsoft Sans Serif taken from a CJK font, the file
# given. Wine reads the fonts at its next start.
pin_windows_fonts() {
  local cjk_font="$1" fonts="$WINEPREFIX/drive_c/windows/Fonts"
  [ -f "$cjk_font" ] || { echo "windows_fonts: no CJK font at $cjk_font" >&2; return 1; }
  find /usr/share/wine/fonts -type f ! -name ms_sans_serif.ttf -exec cp -t "$fonts" {} +
  /usr/bin/python3 - /usr/share/wine/fonts/ms_sans_serif.ttf "$fonts/micross.ttf" <<'PYTHON'
import sys
from fontTools.ttLib import TTFont
font = TTFont(sys.argv[1])
for record in font["name"].names:
    if record.nameID in (1, 3, 4):
        record.string = "Microsoft Sans Serif"
    elif record.nameID == 6:
        record.string = "MicrosoftSansSerif"
font.save(sys.argv[2])
PYTHON
  cp "$cjk_font" "$fonts/"
  local face
  face="$(fc-query --format '%{family[0]}\n' "$cjk_font" | head -1)"
  local windows='HKLM\Software\Microsoft\Windows NT\CurrentVersion'
  wine reg add "$windows\\FontSubstitutes" /v 'MS Shell Dlg' /d 'Microsoft Sans Serif' /f \
    >/dev/null 2>&1
  wine reg add "$windows\\FontLink\\SystemLink" /v 'Microsoft Sans Serif' /t REG_MULTI_SZ \
    /d "$(basename "$cjk_font"),$face" /f >/dev/null 2>&1
  wineserver -k 2>/dev/null || true
  wineserver -w
}
