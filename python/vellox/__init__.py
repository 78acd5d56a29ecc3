"""vellox: binary form files (.dfm) and their text notation, from Python.

The module is ctypes over libvellox, the C library; it needs nothing but
Python 3 and that library. It looks for the library, on the first call
that needs it, in this order:

1. the file that the environment variable VELLOX_LIBRARY names (and, when
   it is set, nowhere else);
2. beside this module, where a package bundles it;
3. where ``cmake --install`` put it: under the install prefix recorded when
   this package was built (``VELLOX_INSTALL_PREFIX=/opt/vellox pip install
   ./python``), then under sys.prefix, /usr/local and /usr, each in lib,
   lib/<multiarch> and lib64;
4. on the system's library path (ctypes.util.find_library("vellox")).

Bytes go in and come back as bytes: to_text(), to_binary(), merge() and
notation() take a form in either notation. svg() and svg_diff() give its
picture, an SVG document, as str. read() gives a form's tree as
Python objects, copied out of the library's tree before that is freed:

- an object (Object) has kind ("object", "inherited" or "inline"), name,
  class_name, position (None, or the child position "[2]" as an int),
  properties (a dict from name to value, in the stored order; a name stored
  twice keeps its first place and its last value) and children;
- names (of objects, classes, properties, identifiers and set members) are
  str: the library gives each in UTF-8, as stored where it is UTF-8, else
  through the form's code page (code_page, or the system's), as it decodes
  8-bit strings. Names within an error's or a conflict's text come as
  bytes from the library, and are decoded here as UTF-8 where they are,
  else with Python's codec of the page;
- a value is Python's own where Python has one: int (the integer tags),
  str (every string kind), bool, bytes (binary data), list, and a
  frozenset of names for a set. Where Python has none:
  Identifier (a str), Number (a float that keeps its text and kind),
  Collection (a list of Item, each a dict with .index), and the two empty
  values NIL (nil) and NULL (Null). None stands for neither.

Every failure the library reports raises FormError.
"""

import collections
import enum

from vellox import _capi

__all__ = [
    "Collection",
    "Conflict",
    "Form",
    "FormError",
    "Identifier",
    "Item",
    "MergeResult",
    "NIL",
    "NULL",
    "Notation",
    "Number",
    "Object",
    "merge",
    "notation",
    "read",
    "svg",
    "svg_diff",
    "to_binary",
    "to_text",
    "version",
]


class FormError(Exception):
    """What the library reported: str(e) is its one line ("3:7: expected
    '='", "Stream read error (EReadError)"); error_class ("EParserError"),
    message and hint ("" where there is none) are its parts, and line and
    column (from 1) name the place in a text, None for a binary form."""

    def __init__(self, text, error_class, message, hint, line, column):
        super().__init__(text)
        self.error_class = error_class
        self.message = message
        self.hint = hint
        self.line = line
        self.column = column


class Notation(enum.IntEnum):
    """How the programs tell a form's notation from its first bytes."""

    BINARY = 0  # a resource header of a form, then the form
    OTHER_RESOURCE = 1  # a resource header of another type: no form
    HEADERLESS_BINARY = 2  # "TPF0" without a resource header
    TEXT = 3  # anything else that may be a text form
    NEITHER = 4  # nothing at all


class Identifier(str):
    """An identifier value (alTop, clBtnFace, True spelled as a name)."""

    __slots__ = ()

    def __repr__(self):
        return "Identifier(%s)" % str.__repr__(self)


class Number(float):
    """A floating value (float(n) is it, rounded to a double) that keeps the
    text the conversion writes for it, without the kind's letter: str(n)
    is that text ("15000" for a currency value, "0.100000001490116" for a
    single one). kind is "extended", "single", "currency" or "date"."""

    __slots__ = ("text", "kind")

    def __new__(cls, value, text, kind):
        number = super().__new__(cls, value)
        number.text = text
        number.kind = kind
        return number

    def __str__(self):
        return self.text

    def __repr__(self):
        return "Number(%r, text=%r, kind=%r)" % (float(self), self.text,
                                                 self.kind)

    def __reduce__(self):
        return (Number, (float(self), self.text, self.kind))


class Collection(list):
    """A collection value ("<item ... end>"): a list of Item."""

    __slots__ = ()

    def __repr__(self):
        return "Collection(%s)" % list.__repr__(self)


class Item(dict):
    """An item of a collection: its properties, name to value in the stored
    order, and index, the "item [3]" of the text as an int, or None where
    the item stores none."""

    __slots__ = ("index",)

    def __init__(self, index=None):
        super().__init__()
        self.index = index

    def __repr__(self):
        return "Item(%s, index=%r)" % (dict.__repr__(self), self.index)


class _Empty:
    """One of the notation's two empty values: NIL (nil, tag 13: no object)
    and NULL (Null, tag 0: no value). Each is falsy, is only ever itself,
    and is not None."""

    __slots__ = ("_name",)

    def __init__(self, name):
        self._name = name

    def __repr__(self):
        return "vellox." + self._name

    def __bool__(self):
        return False

    def __reduce__(self):
        return self._name


NIL = _Empty("NIL")
NULL = _Empty("NULL")

Conflict = collections.namedtuple("Conflict", "object property text")
Conflict.__doc__ = """A conflict of a merge: object, the names of the objects
from the root joined by '.'; property, "" for a whole object; and text, the
line the program prints for it ("conflict in object F.A, property Left")."""


class MergeResult:
    """A merge: data, the merged form (its conflicts between markers), and
    conflicts, a list of Conflict in the order of the text, empty for a
    clean merge."""

    __slots__ = ("data", "conflicts")

    def __init__(self, data, conflicts):
        self.data = data
        self.conflicts = conflicts

    def __repr__(self):
        return "MergeResult(%d bytes, %d conflicts)" % (
            len(self.data), len(self.conflicts))


class Object:
    """An object of a form's tree; see the module's docstring."""

    __slots__ = ("kind", "name", "class_name", "position", "properties",
                 "children")

    def walk(self):
        """This object, then every object below it, in the order of the
        form's text."""
        stack = [self]
        while stack:
            obj = stack.pop()
            yield obj
            stack.extend(reversed(obj.children))

    def __repr__(self):
        return "<vellox.Object %s %s: %s>" % (self.kind, self.name,
                                              self.class_name)


class Form:
    """A form read by read(): root is its root Object."""

    __slots__ = ("root",)

    def __init__(self, root):
        self.root = root

    def __repr__(self):
        return "<vellox.Form %r>" % self.root


_OBJECT_KINDS = ("object", "inherited", "inline")

# vellox_value_kind, as include/vellox/vellox.h numbers it.
(_INTEGER, _EXTENDED, _SINGLE, _CURRENCY, _DATE, _STRING, _IDENTIFIER,
 _FALSE, _TRUE, _BINARY, _SET, _NIL, _NULL, _LIST, _COLLECTION) = range(15)
_NUMBER_KINDS = {
    _EXTENDED: "extended",
    _SINGLE: "single",
    _CURRENCY: "currency",
    _DATE: "date",
}


def version():
    """The version of the library that is loaded, "1.0.0"."""
    return _capi.lib().vellox_version().decode("ascii")


def _bytes(data, what):
    if isinstance(data, str):
        raise TypeError("%s must be bytes, not str" % what)
    return bytes(data)


def _options(code_page=None, utf8=False, lf=False, marker_size=None):
    lib = _capi.lib()
    options = _capi.Options()
    lib.vellox_options_init(options)
    options.code_page = code_page or 0
    options.utf8 = bool(utf8)
    options.lf = bool(lf)
    if marker_size is not None:
        options.marker_size = marker_size
    return options


class _Names:
    """Decodes the names of one call: UTF-8 where they are, else the code
    page's codec, looked up once it is needed."""

    def __init__(self, code_page):
        self._code_page = code_page
        self._codec = None

    def __call__(self, raw):
        try:
            return raw.decode("utf-8")
        except UnicodeDecodeError:
            pass
        if self._codec is None:
            page = self._code_page or _capi.lib().vellox_system_code_page()
            self._codec = "cp%d" % page
        return raw.decode(self._codec, "replace")


def _raise(error, names):
    """Raises the FormError of a vellox_error. A result or a form that the
    library found no memory for is NULL, whose error is EOutOfMemory."""
    lib = _capi.lib()
    line = lib.vellox_error_line(error) or None
    column = lib.vellox_error_column(error) or None
    raise FormError(
        names(lib.vellox_error_text(error)),
        lib.vellox_error_class(error).decode("ascii"),
        names(lib.vellox_error_message(error)),
        names(lib.vellox_error_hint(error)),
        line,
        column,
    )


def _take_result(result, names):
    """The bytes of a vellox_result, raising its error; frees it."""
    lib = _capi.lib()
    try:
        if not lib.vellox_result_ok(result):
            _raise(lib.vellox_result_get_error(result), names)
        conflicts = []
        for i in range(lib.vellox_result_conflict_count(result)):
            conflicts.append(Conflict(
                names(lib.vellox_result_conflict_object(result, i)),
                names(lib.vellox_result_conflict_property(result, i)),
                names(lib.vellox_result_conflict_text(result, i))))
        return _capi.sized(lib.vellox_result_data, result), conflicts
    finally:
        lib.vellox_result_free(result)


def to_text(data, *, utf8=False, code_page=None, lf=False):
    """The text of a binary form, as bytes. A text form comes back as it is.
    utf8: the text in UTF-8 with a byte-order mark; lf: lines end in LF, not
    CR LF; code_page: the ANSI code page of the form's 8-bit strings (874,
    932, 936, 949, 950, 1250 to 1258), None for the system's."""
    data = _bytes(data, "data")
    options = _options(code_page, utf8, lf)
    result = _capi.lib().vellox_to_text(data, len(data), options)
    return _take_result(result, _Names(code_page))[0]


def to_binary(text, *, code_page=None):
    """The binary form that a text denotes, as bytes; a binary form comes
    back as the programs write it."""
    text = _bytes(text, "text")
    options = _options(code_page)
    result = _capi.lib().vellox_to_binary(text, len(text), options)
    return _take_result(result, _Names(code_page))[0]


def merge(base, ours, theirs, *, code_page=None, marker_size=7):
    """The merge of ours and theirs, both descended from base, each binary or
    text, as a MergeResult. Conflicts are marked in its text the way git
    marks them, with markers of marker_size characters (1 to 1000)."""
    base = _bytes(base, "base")
    ours = _bytes(ours, "ours")
    theirs = _bytes(theirs, "theirs")
    options = _options(code_page, marker_size=marker_size)
    result = _capi.lib().vellox_merge(base, len(base), ours, len(ours),
                                      theirs, len(theirs), options)
    data, conflicts = _take_result(result, _Names(code_page))
    return MergeResult(data, conflicts)


def svg(data, *, code_page=None):
    """The picture of a form in either notation as its designer lays it out,
    an SVG document, as str; code_page: the ANSI code page of its 8-bit
    strings, None for the system's."""
    data = _bytes(data, "data")
    result = _capi.lib().vellox_svg(data, len(data), _options(code_page))
    return _take_result(result, _Names(code_page))[0].decode("utf-8")


def svg_diff(old, new, *, code_page=None):
    """The picture of the form new with what changed since old marked on
    it, as str; each form binary or text."""
    old = _bytes(old, "old")
    new = _bytes(new, "new")
    result = _capi.lib().vellox_svg_diff(old, len(old), new, len(new),
                                         _options(code_page))
    return _take_result(result, _Names(code_page))[0].decode("utf-8")


def notation(data):
    """The Notation of a form, told from its first bytes."""
    data = _bytes(data, "data")
    return Notation(_capi.lib().vellox_notation(data, len(data)))


def read(data, *, code_page=None):
    """The tree of a form in either notation, as a Form."""
    data = _bytes(data, "data")
    lib = _capi.lib()
    names = _Names(code_page)
    options = _options(code_page)
    options.names_utf8 = 1
    form = lib.vellox_form_read(data, len(data), options)
    try:
        if not lib.vellox_form_ok(form):
            _raise(lib.vellox_form_get_error(form), names)
        # The library gives the tree's names in UTF-8 (names_utf8).
        return Form(_copy_tree(lib, lib.vellox_form_root(form),
                               lambda raw: raw.decode("utf-8")))
    finally:
        lib.vellox_form_free(form)


def _copy_tree(lib, c_root, names):
    """Copies the tree below c_root into Objects. Each container is made
    with its slots in order and filled from a queue, not by recursion, so
    that a form nested deeper than Python's recursion limit is copied too;
    first in, first out, so that a name stored twice ends with its last
    value."""
    values = collections.deque()
    root = Object()
    objects = collections.deque([(c_root, root)])
    while objects:
        c_obj, obj = objects.popleft()
        obj.kind = _OBJECT_KINDS[lib.vellox_object_get_kind(c_obj)]
        obj.name = names(_capi.sized(lib.vellox_object_name, c_obj))
        obj.class_name = names(_capi.sized(lib.vellox_object_class, c_obj))
        obj.position = _capi.optional_int(lib.vellox_object_position, c_obj)
        obj.properties = {}
        for i in range(lib.vellox_object_property_count(c_obj)):
            name = names(_capi.sized(lib.vellox_object_property_name, c_obj,
                                     i))
            obj.properties[name] = None
            values.append((lib.vellox_object_property_value(c_obj, i),
                           obj.properties, name))
        obj.children = []
        for i in range(lib.vellox_object_child_count(c_obj)):
            child = Object()
            obj.children.append(child)
            objects.append((lib.vellox_object_child(c_obj, i), child))
    while values:
        c_value, container, key = values.popleft()
        container[key] = _copy_value(lib, c_value, names, values)
    return root


def _copy_value(lib, v, names, values):
    """The Python value of v; a list's or a collection's members are queued
    on values, to fill the slots made for them here."""
    kind = lib.vellox_value_get_kind(v)
    if kind == _INTEGER:
        return lib.vellox_value_integer(v)
    if kind in _NUMBER_KINDS:
        text = _capi.sized(lib.vellox_value_number_text, v).decode("ascii")
        return Number(lib.vellox_value_number(v), text, _NUMBER_KINDS[kind])
    if kind == _STRING:
        return _capi.sized(lib.vellox_value_string, v).decode("utf-8")
    if kind == _IDENTIFIER:
        return Identifier(names(_capi.sized(lib.vellox_value_identifier, v)))
    if kind == _FALSE:
        return False
    if kind == _TRUE:
        return True
    if kind == _BINARY:
        return _capi.sized(lib.vellox_value_bytes, v)
    if kind == _SET:
        return frozenset(
            names(_capi.sized(lib.vellox_value_set_member, v, i))
            for i in range(lib.vellox_value_count(v)))
    if kind == _NIL:
        return NIL
    if kind == _NULL:
        return NULL
    if kind == _LIST:
        items = [None] * lib.vellox_value_count(v)
        for i in range(len(items)):
            values.append((lib.vellox_value_list_item(v, i), items, i))
        return items
    if kind == _COLLECTION:
        collection = Collection()
        for i in range(lib.vellox_value_count(v)):
            c_item = lib.vellox_value_collection_item(v, i)
            item = Item(_capi.optional_int(lib.vellox_item_index, c_item))
            for j in range(lib.vellox_item_property_count(c_item)):
                name = names(_capi.sized(lib.vellox_item_property_name,
                                         c_item, j))
                item[name] = None
                values.append((lib.vellox_item_property_value(c_item, j),
                               item, name))
            collection.append(item)
        return collection
    raise ValueError("libvellox gave a value of unknown kind %d" % kind)
