#!/usr/bin/env python3
"""The texts of the Windows zip, as Notepad of any Windows shows them: CR LF
line ends, lines that fit its window, no Markdown.

  windows_texts.py readme TEMPLATE OUTPUT NAME=VALUE...
      README.txt from packaging/README.txt: each @NAME@ is VALUE; a line
      that starts with "[signed] " is kept only when publisher is not empty
      (the release's programs are signed), one that starts with
      "[unsigned] " only when it is.
  windows_texts.py messages INPUT OUTPUT
      messages.txt from docs/messages.md: headings underlined, paragraphs
      wrapped, each row of a table a block of its own, a link its text and
      code in double quotes.
"""
import re
import sys
import textwrap

WIDTH = 76


def write_crlf(path, lines):
    text = "".join(line + "\r\n" for line in lines)
    # Notepad before Windows 10 guesses the encoding of a text without a BOM.
    encoding = "ascii" if text.isascii() else "utf-8-sig"
    with open(path, "w", encoding=encoding, newline="") as out:
        out.write(text)


def readme(template, output, settings):
    values = dict(setting.split("=", 1) for setting in settings)
    signed = values.get("publisher", "") != ""

    def value(match):
        if match.group(1) not in values:
            sys.exit(f"windows_texts.py: no value for @{match.group(1)}@ in {template}")
        return values[match.group(1)]

    lines = []
    for line in open(template, encoding="utf-8").read().splitlines():
        if line.startswith("[signed] "):
            if not signed:
                continue
            line = line[len("[signed] "):]
        elif line.startswith("[unsigned] "):
            if signed:
                continue
            line = line[len("[unsigned] "):]
        lines.append(re.sub(r"@([A-Za-z_]+)@", value, line))
    write_crlf(output, lines)


def plain(markdown):
    text = re.sub(r"\[([^]]*)\]\([^)]*\)", r"\1", markdown)
    text = re.sub(r"`([^`]*)`", r'"\1"', text)
    return text.replace("**", "").replace("…", "...")


def wrapped(text, indent="", hanging=""):
    return textwrap.wrap(plain(text), WIDTH, initial_indent=indent,
                         subsequent_indent=indent + hanging, break_on_hyphens=False,
                         break_long_words=False) or [""]


def cells(row):
    return [cell.strip() for cell in row.strip().strip("|").split(" | ")]


def table_rows(rows):
    """Each row after the header and its rule: its first cell, then each
    other cell under the header's name for it."""
    header = cells(rows[0])
    lines = []
    for row in rows[2:]:
        first, *others = cells(row)
        lines += wrapped(first)
        for name, cell in zip(header[1:], others):
            lines += wrapped(f"{name}: {cell}", "  ", "  ")
        lines.append("")
    return lines


def messages(source, output):
    blocks = re.split(r"\n\s*\n", open(source, encoding="utf-8").read().strip())
    lines = []
    for block in blocks:
        if block.startswith("#"):
            level, title = block.split(" ", 1)
            lines += [plain(title), ("=" if level == "#" else "-") * len(plain(title)), ""]
        elif block.startswith("|"):
            lines += table_rows(block.splitlines())
        else:
            lines += wrapped(" ".join(block.split())) + [""]
    write_crlf(output, lines[:-1])


if __name__ == "__main__":
    if len(sys.argv) >= 4 and sys.argv[1] == "readme":
        readme(sys.argv[2], sys.argv[3], sys.argv[4:])
    elif len(sys.argv) == 4 and sys.argv[1] == "messages":
        messages(sys.argv[2], sys.argv[3])
    else:
        sys.exit(__doc__)
