#!/usr/bin/env python3
"""Writes the Debian package's copyright (machine-readable, from LICENSE),
changelog (Debian's format, from CHANGELOG.md) and documents into a folder.
The documents, named by their paths in the tree from the tree's top, are
installed side by side under their own names, to be compressed: so their
links to each other lead to the installed names, links to files the
package does not hold become plain text, and pictures go. A link to a
heading that is not there stops the build.

Usage: debian_docs.py LICENSE CHANGELOG.md VERSION MAINTAINER FOLDER DOCUMENT...
run in the tree's top folder. The changelog is dated from SOURCE_DATE_EPOCH,
so that the package's bytes depend on the commit alone."""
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


def anchors(markdown):
    """The fragments by which links reach the headings of a document, as
    GitHub makes them."""
    found = set()
    for heading in re.findall(r"^#+ +(.*)$", markdown, re.M):
        found.add(re.sub(r"[^\w\- ]", "", heading.strip().lower()).replace(" ", "-"))
    return found


def installed_text(source, markdown, installed):
    """A document as installed: each link to another installed document leads
    to its installed name, a link to a file the package does not hold is
    plain text, and pictures go. installed maps the documents' paths in the
    tree to their installed names and texts."""
    markdown = re.sub(r"\n!\[[^\]]*\]\([^)]*\)\n", "", markdown)

    def relink(match):
        text, target = match.group(1), match.group(2)
        if re.match(r"[a-z]+:", target):
            return match.group(0)
        path, _, fragment = target.partition("#")
        tree_path = os.path.normpath(os.path.join(os.path.dirname(source), path)) if path else source
        if tree_path not in installed:
            return text
        name, content = installed[tree_path]
        if fragment and fragment not in anchors(content):
            sys.exit(f"debian_docs.py: {source}: no heading of {tree_path} makes #{fragment}")
        if text.strip("`") in (path, os.path.basename(path)):
            text = name
        return f"[{text}]({name if path else ''}{'#' + fragment if fragment else ''})"

    return re.sub(r"\[([^\]]*)\]\(([^)]*)\)", relink, markdown)


def main():
    license_path, changelog_path, version, maintainer, folder = sys.argv[1:6]
    documents = sys.argv[6:]
    with open(license_path, encoding="utf-8") as f:
        license_lines = f.read().split("\n")
    with open(changelog_path, encoding="utf-8") as f:
        entries = release_entries(f.read())
    with open(os.path.join(folder, "copyright"), "w", encoding="utf-8") as f:
        f.write(copyright_text(license_lines))
    with open(os.path.join(folder, "changelog"), "w", encoding="utf-8") as f:
        f.write(changelog_text(entries, version, maintainer))
    # Installed side by side under their own names, each compressed.
    installed = {}
    for document in documents:
        with open(document, encoding="utf-8") as f:
            installed[os.path.normpath(document)] = (os.path.basename(document) + ".gz", f.read())
    for source, (name, content) in installed.items():
        with open(os.path.join(folder, name[: -len(".gz")]), "w", encoding="utf-8") as f:
            f.write(installed_text(source, content, installed))


main()
