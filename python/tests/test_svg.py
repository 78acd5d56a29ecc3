"""svg and svg_diff: pictures as str, and their errors."""

import xml.dom.minidom

import pytest

import vellox
from conftest import expected_text, sample


def groups(picture):
    """Each object's group: its data-name, data-box and data-change."""
    document = xml.dom.minidom.parseString(picture.encode("utf-8"))
    return {
        g.getAttribute("data-name"): (g.getAttribute("data-box"),
                                      g.getAttribute("data-change"))
        for g in document.getElementsByTagName("g")
        if g.hasAttribute("data-name")
    }


def test_svg_draws_a_form_of_either_notation():
    picture = vellox.svg(sample("About.dfm"), code_page=1252)
    assert isinstance(picture, str)
    assert picture.startswith('<?xml version="1.0" encoding="UTF-8"?>\n<svg ')
    assert picture == vellox.svg(expected_text("About.dfm"), code_page=1252)
    # The sample's client area, its label at 16, 16 sized to its two lines
    # (14 bold characters of 7 pixels, lines of 13), and its button of the
    # default size.
    assert groups(picture) == {
        "AboutBox": ("0 0 300 160", ""),
        "ProductName": ("16 16 98 26", ""),
        "OKButton": ("112 120 75 25", ""),
    }


def test_svg_diff_marks_what_changed():
    old = expected_text("About.dfm")
    new = old.replace(b"    Left = 112\r\n", b"    Left = 120\r\n")
    marked = groups(vellox.svg_diff(sample("About.dfm"), new))
    assert marked["OKButton"] == ("120 120 75 25", "moved")
    assert marked["ProductName"] == ("16 16 98 26", "")


def test_errors_raise_form_error():
    with pytest.raises(vellox.FormError) as e:
        vellox.svg(sample("About.dfm")[:40])
    assert e.value.error_class == "EReadError"
    with pytest.raises(vellox.FormError) as e:
        vellox.svg_diff(sample("About.dfm"), b"object F: TF\r\n  Left 1\r\nend\r\n")
    assert (e.value.line, e.value.column) == (2, 8)
    with pytest.raises(TypeError):
        vellox.svg("object F: TF\r\nend\r\n")
