#!/usr/bin/env python3
"""include_map.py: which folder of the game's code includes which, from the #include lines.

    python3 tools/includemap/include_map.py            # each folder and the folders it includes
    python3 tools/includemap/include_map.py --files    # every include across folders, by file
    python3 tools/includemap/include_map.py --check docs/architecture.md

--check reads the table "Which folder may include which" of that page (rows of backquoted
folders or files, then the backquoted folders they may include, or "nothing") and names every
include the table does not allow; it exits 1 if there is one. A file's own row wins over its
folder's; rows without a backquoted folder in the second column are not checked.
"""
import os
import re
import sys

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
FOLDERS = ["platform", "game", "screens", "world", "sea", "gfx", "assets", "runner", "web",
           "board", "tools", "tests"]
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def cross_folder_includes():
    """(source file, folder of the source, included path, folder of the include) for every
    include whose target is another listed folder."""
    found = []
    for folder in FOLDERS:
        for dirpath, dirnames, files in os.walk(os.path.join(ROOT, folder)):
            dirnames.sort()
            for name in sorted(files):
                if not name.endswith((".cpp", ".h")):
                    continue
                src = os.path.relpath(os.path.join(dirpath, name), ROOT)
                with open(os.path.join(ROOT, src), encoding="utf-8", errors="replace") as f:
                    for line in f:
                        m = INCLUDE.match(line)
                        if not m:
                            continue
                        inc = m.group(1)
                        # "folder/file.h" is from the root; a bare name is beside the source.
                        top = inc.split("/", 1)[0] if "/" in inc else folder
                        if top in FOLDERS and top != folder:
                            found.append((src, folder, inc, top))
    return found


def read_rules(page):
    """{folder or file: set of folders it may include} from the page's table."""
    rules = {}
    in_table = False
    with open(page, encoding="utf-8") as f:
        for line in f:
            if line.startswith("## "):
                in_table = "may include" in line.lower()
                continue
            if not in_table or not line.startswith("|") or line.startswith("|---"):
                continue
            cells = [c.strip() for c in line.strip().strip("|").split("|")]
            if len(cells) < 2:
                continue
            keys = [k.rstrip("/") for k in re.findall(r"`([^`]+)`", cells[0])]
            allowed = {a.rstrip("/") for a in re.findall(r"`([^`]+)`", cells[1])}
            if not allowed and cells[1].lower() != "nothing":
                continue  # header row or an unchecked row
            for key in keys:
                rules[key] = allowed
    return rules


def check(page):
    rules = read_rules(page)
    if not rules:
        print(f"include_map: no table of allowed includes in {page}")
        return 1
    faults = 0
    for src, folder, inc, top in cross_folder_includes():
        allowed = rules.get(src, rules.get(folder))
        if allowed is not None and top not in allowed:
            print(f"{src} includes {inc}, but {page} lets {src if src in rules else folder + '/'} "
                  f"include only: {', '.join(sorted(allowed)) or 'nothing'}")
            faults += 1
    print(f"include_map: {faults} include(s) outside the table of {page}")
    return 1 if faults else 0


def main():
    args = sys.argv[1:]
    if args[:1] == ["--check"] and len(args) == 2:
        return check(args[1])
    found = cross_folder_includes()
    if args == ["--files"]:
        for src, _, inc, _ in found:
            print(f"{src} -> {inc}")
        return 0
    if args:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    edges = {}
    for _, folder, _, top in found:
        edges.setdefault(folder, {}).setdefault(top, 0)
        edges[folder][top] += 1
    for folder in FOLDERS:
        if folder in edges:
            deps = ", ".join(f"{t} ({n})" for t, n in sorted(edges[folder].items()))
            print(f"{folder}: {deps}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
