"""The example scripts, run on the sample forms and on a tree that holds a
text form, a collection with captions and a damaged form."""

import os
import shutil
import subprocess
import sys

from conftest import PYTHON_DIR, SAMPLES, expected_text, sample

EXAMPLES = os.path.join(PYTHON_DIR, "examples")


def run(script, *args):
    env = dict(os.environ, PYTHONPATH=PYTHON_DIR)
    return subprocess.run(
        [sys.executable, os.path.join(EXAMPLES, script), *args],
        capture_output=True, env=env, check=False)


def test_captions_csv_on_the_samples():
    done = run("captions_csv.py", SAMPLES)
    assert (done.returncode, done.stderr) == (0, b"")
    assert done.stdout == (
        b"file,object,property,text\n"
        b"About.dfm,AboutBox,Caption,About\n"
        b"About.dfm,AboutBox.ProductName,Caption,"
        b'"vellox\r\nform converter"\n'
        b"About.dfm,AboutBox.OKButton,Caption,OK\n"
        b"Panels.dfm,MainForm,Caption,Main\n"
        b"Panels.dfm,MainForm,Hint,A hint long enough to be split: "
        b"it holds sixty-seven characters!!!!\n"
        b"Panels.dfm,MainForm.TopPanel.InnerPanel,Caption,It's inside\n")


def tree(tmp_path):
    shutil.copy(os.path.join(SAMPLES, "About.dfm"), tmp_path)
    (tmp_path / "text").mkdir()
    (tmp_path / "text" / "About.dfm").write_bytes(expected_text("About.dfm"))
    (tmp_path / "text" / "Columns.dfm").write_bytes(
        b"object ListForm: TListForm\r\n"
        b"  object List: TListView\r\n"
        b"    Columns = <\r\n"
        b"      item\r\n"
        b"        Width = 80\r\n"
        b"      end\r\n"
        b"      item\r\n"
        b"        Caption = 'Name'\r\n"
        b"        Width = 120\r\n"
        b"      end>\r\n"
        b"  end\r\n"
        b"end\r\n")
    (tmp_path / "broken.dfm").write_bytes(sample("About.dfm")[:-1])
    return str(tmp_path)


def test_captions_csv_reads_text_forms_and_goes_on_after_a_damaged_one(
        tmp_path):
    done = run("captions_csv.py", tree(tmp_path))
    assert done.returncode == 1
    assert done.stderr == (
        b"captions_csv: broken.dfm: Stream read error (EReadError)\n")
    about = (
        b"About.dfm,AboutBox,Caption,About\n"
        b"About.dfm,AboutBox.ProductName,Caption,"
        b'"vellox\r\nform converter"\n'
        b"About.dfm,AboutBox.OKButton,Caption,OK\n")
    assert done.stdout == (
        b"file,object,property,text\n" + about
        + about.replace(b"About.dfm,", b"text/About.dfm,")
        + b"text/Columns.dfm,ListForm.List,Columns[1].Caption,Name\n")


def test_find_property_on_the_samples():
    done = run("find_property.py", "Caption", SAMPLES)
    assert (done.returncode, done.stderr) == (0, b"")
    assert done.stdout.decode().splitlines() == [
        "About.dfm: AboutBox: Caption = 'About'",
        "About.dfm: AboutBox.ProductName: Caption = "
        "'vellox\\r\\nform converter'",
        "About.dfm: AboutBox.OKButton: Caption = 'OK'",
        "Panels.dfm: MainForm: Caption = 'Main'",
        "Panels.dfm: MainForm.TopPanel.InnerPanel: Caption = \"It's inside\""]
    for name, lines in [
            ("Width", [
                "Status.dfm: StatusForm.StatusBar1: Panels[0].Width = 100",
                "Status.dfm: StatusForm.StatusBar1: Panels[1].Width = 50"]),
            ("Opacity", ["Panels.dfm: MainForm: Opacity = 0.100000001490116"]),
            ("Align", ["Panels.dfm: MainForm.TopPanel: Align = alTop"]),
            ("Font.Style", ["About.dfm: AboutBox: Font.Style = frozenset()",
                            "About.dfm: AboutBox.ProductName: Font.Style = "
                            "frozenset({'fsBold'})"]),
            ("ConnectionString", [])]:
        done = run("find_property.py", name, SAMPLES)
        assert done.stdout.decode().splitlines() == lines, name


def test_find_property_in_a_tree_with_a_text_form(tmp_path):
    done = run("find_property.py", "Width", tree(tmp_path))
    assert done.returncode == 1
    assert done.stdout.decode().splitlines() == [
        "text/Columns.dfm: ListForm.List: Columns[0].Width = 80",
        "text/Columns.dfm: ListForm.List: Columns[1].Width = 120"]
