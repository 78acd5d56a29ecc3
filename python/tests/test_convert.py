"""to_text, to_binary, merge, notation and version: bytes in, bytes out,
checked against texts written out by hand."""

import pytest

import vellox
from conftest import expected_text, sample

# A resource header of a form (0xFF, type 10, the name TFORM1 and its zero
# byte, memory flags 0x1030, a data size of 0, which no reader checks), then
# the signature.
HEADER = b"\xff\x0a\x00TFORM1\x00\x30\x10\x00\x00\x00\x00TPF0"

INTEGERS_AND_CHILD = (
    HEADER + b"\x06TForm1\x05Form1"
    b"\x04Left\x02\x80"  # tag 2: -128
    b"\x05Width\x03\xe8\x03"  # tag 3: 1000
    b"\x03Tag\x04\x60\x79\xfe\xff"  # tag 4: -100000
    b"\x03Big\x13\x00\x00\x00\x00\x00\x01\x00\x00"  # tag 19: 2**40
    b"\x07Caption\x06\x02Hi"
    b"\x07Enabled\x09"
    b"\x0aFont.Style\x0b\x06fsBold\x08fsItalic\x00"
    b"\x05Lines\x01\x06\x01a\x06\x01b\x00"
    b"\x00"  # the root's properties end
    b"\xf3\x02\x02"  # prefix: inherited, a position follows (tag 2: 2)
    b"\x06TPanel\x06Panel1\x00\x00"
    b"\x00"  # the root's children end
)
INTEGERS_AND_CHILD_TEXT = (
    b"object Form1: TForm1\r\n"
    b"  Left = -128\r\n"
    b"  Width = 1000\r\n"
    b"  Tag = -100000\r\n"
    b"  Big = 1099511627776\r\n"
    b"  Caption = 'Hi'\r\n"
    b"  Enabled = True\r\n"
    b"  Font.Style = [fsBold, fsItalic]\r\n"
    b"  Lines = (\r\n"
    b"    'a'\r\n"
    b"    'b')\r\n"
    b"  inherited Panel1: TPanel [2]\r\n"
    b"  end\r\n"
    b"end\r\n"
)

STRINGS = (
    HEADER + b"\x02TF\x01F"
    b"\x05Empty\x06\x00"
    b"\x05Quote\x06\x04It's"
    b"\x05Omega\x12\x01\x00\x00\x00\xa9\x03"  # tag 18: U+03A9
    b"\x04Ansi\x06\x01\xc0"  # one byte of the code page
    b"\x00\x00"
)
STRINGS_TEXT = (
    b"object F: TF\r\n"
    b"  Empty = ''\r\n"
    b"  Quote = 'It'#39's'\r\n"
    b"  Omega = #937\r\n"
    b"  Ansi = '\xc0'\r\n"
    b"end\r\n"
)
BOM = b"\xef\xbb\xbf"


def utf8_strings(ansi):
    return BOM + STRINGS_TEXT.replace(b"#937", "'\u03a9'".encode()).replace(
        b"'\xc0'", ("'%s'" % ansi).encode())


CONVERSIONS = [
    ("integers, a set, a list and an inherited child", INTEGERS_AND_CHILD,
     {}, INTEGERS_AND_CHILD_TEXT),
    ("strings", STRINGS, {"code_page": 1252}, STRINGS_TEXT),
    ("LF line ends", STRINGS, {"code_page": 1252, "lf": True},
     STRINGS_TEXT.replace(b"\r\n", b"\n")),
    # The byte C0 is a different letter in each code page.
    ("UTF-8 through 1251", STRINGS, {"utf8": True, "code_page": 1251},
     utf8_strings("\u0410")),
    ("UTF-8 through 1252", STRINGS, {"utf8": True, "code_page": 1252},
     utf8_strings("\u00c0")),
    ("a text comes back as it is", STRINGS_TEXT, {"code_page": 1252},
     STRINGS_TEXT),
] + [
    ("sample " + name, sample(name), {"code_page": 1252},
     expected_text(name))
    for name in ("About.dfm", "Panels.dfm", "Picture.dfm", "Status.dfm")
] + [
    ("sample Panels.dfm in UTF-8", sample("Panels.dfm"),
     {"code_page": 1252, "utf8": True},
     BOM + expected_text("Panels.dfm").replace(
         b"'Caf\xe9 '#8364", "'Caf\u00e9 \u20ac'".encode())),
]


@pytest.mark.parametrize("name,data,options,text", CONVERSIONS,
                         ids=[c[0] for c in CONVERSIONS])
def test_to_text(name, data, options, text):
    assert vellox.to_text(data, **options) == text


def test_to_text_takes_any_bytes_like_object():
    for data in (bytearray(STRINGS), memoryview(STRINGS)):
        assert vellox.to_text(data, code_page=1252) == STRINGS_TEXT


def test_to_binary_writes_header_with_exact_size():
    assert vellox.to_binary(b"object F: TF\r\nend\r\n") == (
        b"\xff\x0a\x00TF\x00\x30\x10"
        b"\x0b\x00\x00\x00"  # the size of what follows
        b"TPF0\x02TF\x01F\x00\x00")


def test_to_binary_passes_binary_through():
    assert vellox.to_binary(INTEGERS_AND_CHILD) == INTEGERS_AND_CHILD


@pytest.mark.parametrize("name", ["About.dfm", "Panels.dfm", "Picture.dfm",
                                  "Status.dfm"])
def test_sample_texts_compile_back_to_the_same_text(name):
    text = expected_text(name)
    binary = vellox.to_binary(text, code_page=1252)
    assert vellox.notation(binary) == vellox.Notation.BINARY
    assert vellox.to_text(binary, code_page=1252) == text


NOTATIONS = [
    (b"", vellox.Notation.NEITHER),
    (HEADER, vellox.Notation.BINARY),
    # Type 10 turned into 0D 0A by a line-end conversion.
    (b"\xff\x0d\x0a\x00TFORM1\x00", vellox.Notation.OTHER_RESOURCE),
    (b"TPF0\x02TF\x01F\x00\x00", vellox.Notation.HEADERLESS_BINARY),
    (b"object F: TF\r\nend\r\n", vellox.Notation.TEXT),
    (BOM + b" \r\n\tINHERITED F: TF\r\nend\r\n", vellox.Notation.TEXT),
    (b"objectF: TF", vellox.Notation.NEITHER),
    (b"hello", vellox.Notation.NEITHER),
]


@pytest.mark.parametrize("data,kind", NOTATIONS)
def test_notation(data, kind):
    assert vellox.notation(data) is kind


def test_version():
    assert vellox.version() == "1.0.0"


def text_form(left, top):
    return b"object F: TF\r\n  Left = %d\r\n  Top = %d\r\nend\r\n" % (left,
                                                                     top)


def test_merge_of_different_properties_takes_both():
    result = vellox.merge(text_form(1, 2), text_form(5, 2), text_form(1, 7))
    assert result.data == text_form(5, 7)
    assert result.conflicts == []


def test_merge_conflict_is_marked_and_listed():
    result = vellox.merge(text_form(1, 2), text_form(5, 2), text_form(9, 2))
    assert result.data == (
        b"object F: TF\r\n"
        b"<<<<<<< ours\r\n"
        b"  Left = 5\r\n"
        b"||||||| base\r\n"
        b"  Left = 1\r\n"
        b"=======\r\n"
        b"  Left = 9\r\n"
        b">>>>>>> theirs\r\n"
        b"  Top = 2\r\n"
        b"end\r\n")
    assert result.conflicts == [
        vellox.Conflict("F", "Left", "conflict in object F, property Left")]
    conflict = result.conflicts[0]
    assert (conflict.object, conflict.property) == ("F", "Left")


def test_merge_marker_size():
    result = vellox.merge(text_form(1, 2), text_form(5, 2), text_form(9, 2),
                          marker_size=3)
    assert result.data == (
        b"object F: TF\r\n"
        b"<<< ours\r\n  Left = 5\r\n"
        b"||| base\r\n  Left = 1\r\n"
        b"===\r\n  Left = 9\r\n"
        b">>> theirs\r\n  Top = 2\r\nend\r\n")


def test_merge_of_binary_forms_keeps_ours_byte_for_byte():
    about = sample("About.dfm")
    assert vellox.merge(about, about, about).data == about
