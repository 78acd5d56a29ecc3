"""read(): the tree of the sample forms, checked against their texts in
samples/expected, and the Python type each value kind becomes."""

import struct

import vellox
from conftest import expected_text, sample
from test_convert import HEADER, INTEGERS_AND_CHILD
from vellox import NIL, NULL, Collection, Identifier, Item, Number


def read_sample(name):
    return vellox.read(sample(name), code_page=1252)


def test_about_box():
    root = read_sample("About.dfm").root
    assert (root.kind, root.name, root.class_name, root.position) == (
        "object", "AboutBox", "TAboutBox", None)
    assert list(root.properties) == [
        "Left", "Top", "BorderStyle", "Caption", "ClientHeight",
        "ClientWidth", "Font.Charset", "Font.Height", "Font.Name",
        "Font.Style", "Position", "PixelsPerInch", "TextHeight"]
    assert root.properties == {
        "Left": 200, "Top": 120, "BorderStyle": "bsDialog",
        "Caption": "About", "ClientHeight": 160, "ClientWidth": 300,
        "Font.Charset": "DEFAULT_CHARSET", "Font.Height": -11,
        "Font.Name": "Tahoma", "Font.Style": frozenset(),
        "Position": "poScreenCenter", "PixelsPerInch": 96, "TextHeight": 13}
    p = root.properties
    assert type(p["Left"]) is int
    assert type(p["BorderStyle"]) is Identifier
    assert type(p["Caption"]) is str
    assert type(p["Font.Style"]) is frozenset
    label, button = root.children
    assert (label.kind, label.name, label.class_name) == (
        "object", "ProductName", "TLabel")
    assert label.properties == {
        "Left": 16, "Top": 16, "Caption": "vellox\r\nform converter",
        "Font.Style": frozenset({"fsBold"})}
    assert button.properties["Default"] is True
    assert (button.properties["ModalResult"], button.children) == (1, [])


def test_panels_hold_every_other_value_kind():
    root = read_sample("Panels.dfm").root
    assert (root.kind, root.name, root.class_name) == (
        "inherited", "MainForm", "TMainForm")
    p = root.properties
    numbers = {n: (type(p[n]), p[n].kind, p[n].text, float(p[n]))
               for n in ("Scale", "Opacity", "Created", "Price")}
    nearest_single_to_tenth = struct.unpack("<f", b"\xcd\xcc\xcc\x3d")[0]
    assert numbers == {
        "Scale": (Number, "extended", "1.5", 1.5),
        "Opacity": (Number, "single", "0.100000001490116",
                    nearest_single_to_tenth),
        "Created": (Number, "date", "45000.5", 45000.5),
        "Price": (Number, "currency", "15000", 15000.0)}
    assert str(p["Opacity"]) == "0.100000001490116"
    assert p["Serial"] == 1234567890123 and p["Tag"] == -1
    assert p["Items.Strings"] == ["One", "Two"]
    assert type(p["Items.Strings"]) is list
    assert p["Hint"] == ("A hint long enough to be split: it holds "
                         "sixty-seven characters!!!!")
    assert p["Title"] == "Caf\u00e9 \u20ac"
    assert p["DataSource"] is NIL and p["Value"] is NULL
    assert NIL is not NULL and not NIL and not NULL
    assert p["Visible"] is False

    top, frame = root.children
    assert (top.kind, top.name, top.position) == ("object", "TopPanel", None)
    assert top.properties == {"Align": "alTop"}
    assert type(top.properties["Align"]) is Identifier
    (inner,) = top.children
    assert (inner.name, inner.class_name, inner.position) == (
        "InnerPanel", "TPanel", 0)
    assert inner.properties == {"Caption": "It's inside"}
    assert (frame.kind, frame.name, frame.class_name) == (
        "inline", "ToolFrame1", "TToolFrame")
    assert (frame.properties, frame.children) == ({}, [])
    assert [o.name for o in root.walk()] == [
        "MainForm", "TopPanel", "InnerPanel", "ToolFrame1"]
    assert [o.name for o in top.walk()] == ["TopPanel", "InnerPanel"]


def test_status_bar_collections():
    (bar,) = read_sample("Status.dfm").root.children
    panels = bar.properties["Panels"]
    assert type(panels) is Collection
    assert [(type(i), i.index, list(i.items())) for i in panels] == [
        (Item, None, [("Width", 100)]),
        (Item, 1, [("Text", "Ready"), ("Width", 50)])]
    assert bar.properties["Columns"] == Collection()
    assert type(bar.properties["Columns"]) is Collection


def test_picture_data_is_bytes():
    (logo,) = read_sample("Picture.dfm").root.children
    assert logo.properties == {
        "Picture.Data": bytes(i * 7 % 256 for i in range(40)),
        "Glyph.Data": b"BM\x00\xff"}


def test_integers_and_an_inherited_child_with_a_position():
    root = vellox.read(INTEGERS_AND_CHILD).root
    assert root.properties == {
        "Left": -128, "Width": 1000, "Tag": -100000, "Big": 2**40,
        "Caption": "Hi", "Enabled": True,
        "Font.Style": frozenset({"fsBold", "fsItalic"}), "Lines": ["a", "b"]}
    (panel,) = root.children
    assert (panel.kind, panel.name, panel.position) == ("inherited",
                                                        "Panel1", 2)


def shape(form):
    return [(o.kind, o.name, o.class_name, o.position,
             [(name, type(v), v) for name, v in o.properties.items()])
            for o in form.root.walk()]


def test_text_gives_the_tree_of_its_binary():
    for name in ("About.dfm", "Panels.dfm", "Picture.dfm", "Status.dfm"):
        text = vellox.read(expected_text(name), code_page=1252)
        assert shape(text) == shape(read_sample(name)), name


# The object's name is no UTF-8 (E9 alone), its class is (C3 A9, an e with
# an acute accent); the property's name, the identifier and the set member
# are bytes of the code page.
NAMES = (HEADER + b"\x03T\xc3\xa9\x04Caf\xe9"
         b"\x01\xc0\x07\x02\xe9\xe9"
         b"\x01S\x0b\x01\xc0\x00"
         b"\x00\x00")


def test_names_are_utf8_where_they_are_else_of_the_code_page():
    for code_page, e_acute, a_grave in ((1252, "\u00e9", "\u00c0"),
                                        (1251, "\u0439", "\u0410")):
        root = vellox.read(NAMES, code_page=code_page).root
        assert (root.name, root.class_name) == ("Caf" + e_acute, "T\u00e9")
        assert root.properties == {a_grave: e_acute * 2,
                                   "S": frozenset({a_grave})}


def test_name_stored_twice_keeps_first_place_and_last_value():
    data = (HEADER + b"\x02TF\x01F"
            b"\x04Left\x02\x01\x03Top\x02\x02\x04Left\x02\x03\x00\x00")
    properties = vellox.read(data).root.properties
    assert list(properties.items()) == [("Left", 3), ("Top", 2)]


def test_nesting_deeper_than_pythons_recursion_limit():
    depth = 5000
    lists = (HEADER + b"\x02TF\x01F\x01L" + b"\x01" * depth + b"\x00" * depth
             + b"\x00\x00")
    value = vellox.read(lists).root.properties["L"]
    for _ in range(depth - 1):
        assert len(value) == 1
        value = value[0]
    assert value == []

    objects = HEADER + b"\x02TA\x01A\x00" * depth + b"\x00" * depth
    assert sum(1 for _ in vellox.read(objects).root.walk()) == depth
