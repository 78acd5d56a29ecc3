#!/usr/bin/env python3
"""Every property of a given name across a tree of forms.

Usage: find_property.py NAME DIR

Prints one line for each property NAME (an item's of a collection
included) of every *.dfm file below DIR, binary or text:
    FILE: OBJECT: NAME = VALUE
with the object's names from the root joined by '.', an item's property
as "Panels[1].Width", and the value as Python writes it, but for a number
that keeps its text and an identifier, which are their text.
"""

import os
import sys

import vellox


def forms(top):
    for folder, dirs, files in os.walk(top):
        dirs.sort()
        for name in sorted(files):
            if name.lower().endswith(".dfm"):
                yield os.path.join(folder, name)


def shown(value):
    if isinstance(value, (vellox.Number, vellox.Identifier)):
        return str(value)
    return repr(value)


def found(form, wanted):
    paths = {id(form.root): form.root.name}
    for obj in form.root.walk():
        for child in obj.children:
            paths[id(child)] = paths[id(obj)] + "." + child.name
        for name, value in obj.properties.items():
            if name == wanted:
                yield paths[id(obj)], name, value
            if isinstance(value, vellox.Collection):
                for i, item in enumerate(value):
                    if wanted in item:
                        yield (paths[id(obj)], "%s[%d].%s" % (name, i, wanted),
                               item[wanted])


def main(argv):
    if len(argv) != 3:
        sys.exit(__doc__.strip().splitlines()[2])
    wanted, top = argv[1], argv[2]
    failed = False
    for path in forms(top):
        name = os.path.relpath(path, top).replace(os.sep, "/")
        try:
            with open(path, "rb") as f:
                form = vellox.read(f.read())
        except (OSError, vellox.FormError) as e:
            print("find_property: %s: %s" % (name, e), file=sys.stderr)
            failed = True
            continue
        for obj, prop, value in found(form, wanted):
            print("%s: %s: %s = %s" % (name, obj, prop, shown(value)))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
