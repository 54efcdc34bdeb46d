#!/usr/bin/env python3
"""check_links.py: every relative link and picture in README.md, CONTRIBUTING.md and docs/*.md
points at a file that exists, and every #anchor into a Markdown page at one of its headings.
Links to other sites (http, https, mailto) are not followed.

    python3 tests/docs/check_links.py [ROOT]      (ROOT: the checkout, by default this one's)
"""
import glob
import os
import re
import sys
from urllib.parse import unquote

LINK = re.compile(r"!?\[(?:[^\]\[]|\[[^\]]*\])*\]\(\s*<?([^)\s>]+)>?(?:\s+\"[^\"]*\")?\s*\)")
HTML = re.compile(r"<(?:img|a)\s[^>]*?(?:src|href)\s*=\s*\"([^\"]+)\"", re.IGNORECASE)
FENCE = re.compile(r"^(```|~~~)")


def prose_lines(path):
    """(line number, text) of a page outside fenced and indented code, inline code removed."""
    fenced = False
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            if FENCE.match(line.lstrip()):
                fenced = not fenced
                continue
            if fenced or line.startswith("    ") or line.startswith("\t"):
                continue
            yield number, re.sub(r"`[^`]*`", "", line)


def slug(heading):
    """The anchor GitHub gives a heading."""
    text = re.sub(r"`", "", heading.strip().lower())
    text = re.sub(r"[^\w\- ]", "", text)
    return text.replace(" ", "-")


def anchors(path):
    found, seen = set(), {}
    fenced = False
    with open(path, encoding="utf-8") as f:
        for line in f:
            if FENCE.match(line.lstrip()):
                fenced = not fenced
                continue
            m = None if fenced else re.match(r"^#{1,6}\s+(.*?)\s*#*\s*$", line)
            if m:
                base = slug(m.group(1))
                n = seen.get(base, 0)
                seen[base] = n + 1
                found.add(base if n == 0 else f"{base}-{n}")
    return found


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else
                           os.path.join(os.path.dirname(__file__), "..", ".."))
    pages = [os.path.join(root, p) for p in ("README.md", "CONTRIBUTING.md")]
    pages += sorted(glob.glob(os.path.join(root, "docs", "*.md")))
    faults = checked = 0
    for page in pages:
        if not os.path.exists(page):
            print(f"{os.path.relpath(page, root)}: missing")
            faults += 1
            continue
        for number, text in prose_lines(page):
            for target in LINK.findall(text) + HTML.findall(text):
                if re.match(r"^[a-z][a-z0-9+.-]*:", target, re.IGNORECASE):
                    continue  # another site, or mail
                checked += 1
                where = f"{os.path.relpath(page, root)}:{number}: {target}"
                path, _, anchor = target.partition("#")
                file = os.path.normpath(os.path.join(os.path.dirname(page), unquote(path))) if path else page
                if not os.path.exists(file):
                    print(f"{where}: no such file")
                    faults += 1
                elif anchor and file.endswith(".md") and anchor not in anchors(file):
                    print(f"{where}: no heading with that anchor")
                    faults += 1
    print(f"check_links: {checked} links checked in {len(pages)} pages, {faults} broken")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
