#!/usr/bin/env python3
"""Every Caption and Hint of a tree of forms, as CSV for translators.

Usage: captions_csv.py DIR

Each *.dfm file below DIR, binary or text, gives one row per string
property named Caption or Hint, an item's of a collection included:
file (relative to DIR), object (the names from the root, joined by '.'),
property (an item's as "Columns[1].Caption"), text.
"""

import csv
import os
import sys

import vellox

WANTED = ("Caption", "Hint")


def forms(top):
    for folder, dirs, files in os.walk(top):
        dirs.sort()
        for name in sorted(files):
            if name.lower().endswith(".dfm"):
                yield os.path.join(folder, name)


def strings(obj):
    """(property, text) of the object's wanted string properties."""
    for name, value in obj.properties.items():
        if name in WANTED and isinstance(value, str):
            yield name, value
        if isinstance(value, vellox.Collection):
            for i, item in enumerate(value):
                for item_name, item_value in item.items():
                    if item_name in WANTED and isinstance(item_value, str):
                        yield "%s[%d].%s" % (name, i, item_name), item_value


def rows(form):
    paths = {id(form.root): form.root.name}
    for obj in form.root.walk():
        for child in obj.children:
            paths[id(child)] = paths[id(obj)] + "." + child.name
        for name, text in strings(obj):
            yield paths[id(obj)], name, text


def main(argv):
    if len(argv) != 2:
        sys.exit(__doc__.strip().splitlines()[2])
    top = argv[1]
    out = csv.writer(sys.stdout, lineterminator="\n")
    out.writerow(["file", "object", "property", "text"])
    failed = False
    for path in forms(top):
        shown = os.path.relpath(path, top).replace(os.sep, "/")
        try:
            with open(path, "rb") as f:
                form = vellox.read(f.read())
        except (OSError, vellox.FormError) as e:
            print("captions_csv: %s: %s" % (shown, e), file=sys.stderr)
            failed = True
            continue
        for row in rows(form):
            out.writerow([shown, *row])
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
