#!/usr/bin/env python3
"""Writes the Debian package's copyright (machine-readable, from LICENSE),
changelog (Debian's format, from CHANGELOG.md) and README.md (the tree's,
without its pictures and with its links to files the package does not hold
as plain text) into a folder.

Usage: debian_docs.py LICENSE CHANGELOG.md README.md VERSION MAINTAINER FOLDER
The changelog is dated from SOURCE_DATE_EPOCH, so that the package's bytes
depend on the commit alone."""
import email.utils
import os
import re
import sys
import textwrap


def copyright_text(license_lines):
    # "MIT License", a blank line, "Copyright (c) YEAR HOLDER", then the terms.
    holder = re.sub(r"^Copyright \(c\) ", "", license_lines[2]).strip()
    terms = [line.rstrip() for line in license_lines[3:]]
    while terms and not terms[0]:
        terms.pop(0)
    body = "\n".join(" " + line if line else " ." for line in terms)
    return (
        "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
        "Upstream-Name: pk2devpatch\n\n"
        f"Files: *\nCopyright: {holder}\nLicense: Expat\n{body}\n"
    )


def release_entries(changelog):
    """The bullet points of the first release section, as single lines, each
    with its group (Added, Changed, Fixed) in front."""
    section = changelog.split("\n## ", 2)[1]
    entries, group = [], ""
    for paragraph in re.split(r"\n(?=- |### )", section):
        if paragraph.startswith("### "):
            group = paragraph[4:].split("\n")[0].strip()
        elif paragraph.startswith("- "):
            text = " ".join(line.strip() for line in paragraph[2:].split("\n") if line.strip())
            entries.append(f"{group}: {text.replace('`', '')}")
    return entries


def changelog_text(entries, version, maintainer):
    date = email.utils.formatdate(int(os.environ.get("SOURCE_DATE_EPOCH", "0")), usegmt=False)
    date = date.replace("-0000", "+0000")
    lines = [f"pk2devpatch ({version}) unstable; urgency=medium", ""]
    for entry in entries:
        lines += textwrap.wrap(entry, 78, initial_indent="  * ", subsequent_indent="    ")
    lines += ["", f" -- {maintainer}  {date}", ""]
    return "\n".join(lines)


def packaged_readme(readme):
    # A picture stands alone in its paragraph; a link to a web page stays.
    readme = re.sub(r"\n!\[[^\]]*\]\([^)]*\)\n", "", readme)
    return re.sub(r"\[([^\]]*)\]\((?!https?:)[^)]*\)", r"\1", readme)


def main():
    license_path, changelog_path, readme_path, version, maintainer, folder = sys.argv[1:7]
    with open(license_path, encoding="utf-8") as f:
        license_lines = f.read().split("\n")
    with open(changelog_path, encoding="utf-8") as f:
        entries = release_entries(f.read())
    with open(os.path.join(folder, "copyright"), "w", encoding="utf-8") as f:
        f.write(copyright_text(license_lines))
    with open(os.path.join(folder, "changelog"), "w", encoding="utf-8") as f:
        f.write(changelog_text(entries, version, maintainer))
    with open(readme_path, encoding="utf-8") as f:
        readme = packaged_readme(f.read())
    with open(os.path.join(folder, "README.md"), "w", encoding="utf-8") as f:
        f.write(readme)


main()
