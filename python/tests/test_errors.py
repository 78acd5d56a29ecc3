"""Every failure is a FormError with the library's parts of it."""

import pytest

import vellox
from conftest import sample
from test_convert import INTEGERS_AND_CHILD

CRLF_HINT = ("the file holds CR LF byte pairs, and a line-end conversion "
             "(git's core.autocrlf, an editor) is the commonest way binary "
             "forms are damaged")

# name, call, class, message, hint, line, column, str(e)
ERRORS = [
    ("a binary form cut short",
     lambda: vellox.to_text(sample("About.dfm")[:-1]),
     "EReadError", "Stream read error", "", None, None,
     "Stream read error (EReadError)"),
    ("the signature without the resource header",
     lambda: vellox.to_text(b"TPF0\x02TF\x01F\x00\x00"),
     "EInvalidImage", "Invalid stream format",
     "the file begins with the signature TPF0 without the resource header "
     "that binary forms start with", None, None,
     "Invalid stream format; the file begins with the signature TPF0 "
     "without the resource header that binary forms start with "
     "(EInvalidImage)"),
    # Each LF byte made CR LF, the type of the header (10) among them.
    ("a binary form after a line-end conversion",
     lambda: vellox.to_text(INTEGERS_AND_CHILD.replace(b"\n", b"\r\n")),
     "EInvalidImage", "Invalid stream format", CRLF_HINT, None, None,
     "Invalid stream format; " + CRLF_HINT + " (EInvalidImage)"),
    ("a property without '='",
     lambda: vellox.to_binary(b"object F: TF\r\n  Left 3\r\nend\r\n"),
     "EParserError", "expected '=' after the property name", "", 2, 8,
     "2:8: expected '=' after the property name"),
    ("a string left open",
     lambda: vellox.to_binary(b"object F: TF\r\n  Caption = 'abc\r\nend\r\n"),
     "EParserError", "expected a quote to end the string on its line", "",
     2, 13, "2:13: expected a quote to end the string on its line"),
    ("a text read as a tree, LF line ends",
     lambda: vellox.read(b"object F: TF\n  Left = 1\n  Top = ]\nend\n"),
     "EParserError", "expected a value", "", 3, 9, "3:9: expected a value"),
    ("a base of a merge without its end",
     lambda: vellox.merge(b"object F: TF\r\n", b"object F: TF\r\nend\r\n",
                          b"object F: TF\r\nend\r\n"),
     "EParserError", "expected 'end' before the end of the text", "", 2, 1,
     "2:1: expected 'end' before the end of the text"),
]


@pytest.mark.parametrize(
    "name,call,error_class,message,hint,line,column,text", ERRORS,
    ids=[e[0] for e in ERRORS])
def test_error(name, call, error_class, message, hint, line, column, text):
    with pytest.raises(vellox.FormError) as caught:
        call()
    e = caught.value
    assert (e.error_class, e.message, e.hint) == (error_class, message, hint)
    assert (e.line, e.column) == (line, column)
    assert str(e) == text


UNKNOWN_CODE_PAGE = ("unknown code page 437; known are 874, 932, 936, 949, "
                     "950, 1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, "
                     "1258")


def test_every_call_passes_the_code_page_on():
    text = b"object F: TF\r\nend\r\n"
    for call in (vellox.to_text, vellox.to_binary, vellox.read,
                 lambda data, **kw: vellox.merge(data, data, data, **kw)):
        with pytest.raises(vellox.FormError) as caught:
            call(text, code_page=437)
        e = caught.value
        assert (e.error_class, e.message, e.line) == (
            "EArgumentError", UNKNOWN_CODE_PAGE, None)


def test_text_is_refused_as_str():
    with pytest.raises(TypeError):
        vellox.to_binary("object F: TF\r\nend\r\n")
