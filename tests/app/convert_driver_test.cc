/*
 * Runs RunConvert as a whole against a fake platform whose files and standard input are strings. A
 * test fills them, passes one argument list and compares the exit code with what reached the
 * console, standard error and the files. The builders at the top make the same small form in both
 * notations, so Form and Text have to change together. The fake also records events, which lets a
 * test prove that a file was never opened or replaced, or that steps came in a certain order.
 */
#include "app/convert_driver.h"

#include <gtest/gtest.h>

#include "tests/testing/fake_platform.h"
#include "tests/testing/form_builder.h"

namespace vellox {
namespace {

using testing::FakePlatform;
using testing::FormBuilder;

// The binary notation of Text(name). The first End closes the property list, the second the empty
// list of child objects. 192 is beyond a signed byte, which ends at 127, so the value is an Int16.
std::string Form(std::string_view name) {
  FormBuilder b;
  b.Header().Signature().Object("TForm1", name);
  b.Property("Left").Int16(192).End().End();
  return std::string(b.Bytes().begin(), b.Bytes().end());
}
// What Form(name) converts to: CR LF line ends, two blanks of indentation and no byte order mark.
// Changing the property in one of the two functions breaks the comparisons made with the other.
std::string Text(std::string_view name) {
  return "object " + std::string(name) + ": TForm1\r\n  Left = 192\r\nend\r\n";
}
// A form cut off inside its first property: 16 bytes of header, "TPF0",
// then the class and name strings, then 3 bytes of "Left".
std::string CutForm() { return Form("Bad").substr(0, 16 + 4 + 7 + 4 + 3); }

// Form(name) as the compiler writes it, with the exact data size in its
// header at offset 12 (after FF 0A 00, "TFORM1", its zero byte and the
// flags): "TPF0" 4, class 7, name 1 + n, "Left" 5, its value 3, two ends 2.
std::string BinaryForm(std::string_view name) {
  std::string form = Form(name);
  // The fixed parts add up to 4 + 7 + 1 + 5 + 3 + 2 = 22, so "A" gives 23 and "In" gives 24. Only
  // the lowest byte of the size is set, which is enough while the sum stays below 256, that is for
  // names of up to 233 bytes.
  form[12] = static_cast<char>(22 + name.size());
  return form;
}

// Events that change a file.
std::vector<std::string> Writes(const FakePlatform& p) {
  std::vector<std::string> out;
  for (const char* kind :
       {"open-output", "create", "setsize", "write", "replace"}) {
    // The result is grouped by kind and not by time: an "open-output" that came after a "replace"
    // is still listed before it. A test that depends on the order between kinds has to compare
    // p.events itself.
    for (const std::string& e : p.EventsStartingWith(kind)) out.push_back(e);
  }
  return out;
}

TEST(RunConvert, WritesEachTextInTurnAndCopiesTextFormsThrough) {
  FakePlatform p;
  p.files["A.dfm"].content = Form("A");
  // A text form as an editor may save it: mark, blank line, indentation.
  const std::string kept = "\xEF\xBB\xBF\r\n  object Kept: TForm1\r\nend\r\n";
  // Expected back byte for byte, which shows that a text form is passed on and not parsed and
  // written anew.
  p.files["Kept.dfm"].content = kept;
  p.standard_input = Form("In");
  EXPECT_EQ(RunConvert({"A.dfm", "Kept.dfm", "-"}, p), 0);
  EXPECT_EQ(p.console, Text("A") + kept + Text("In"));
  EXPECT_EQ(p.standard_error, "");
  // Conversion to standard output must not even open a file for writing.
  EXPECT_TRUE(Writes(p).empty());
}

TEST(RunConvert, NoFileReadsStandardInput) {
  FakePlatform p;
  p.standard_input = Form("In");
  // An empty argument list acts like a single "-", and the input is read in one go, as the one
  // event below shows.
  EXPECT_EQ(RunConvert({}, p), 0);
  EXPECT_EQ(p.console, Text("In"));
  EXPECT_EQ(p.EventsStartingWith("read-stdin").size(), 1u);
}

TEST(RunConvert, FailedFileLeavesNothingInTheOutputAndTheNextAreDone) {
  FakePlatform p;
  p.files["A.dfm"].content = Form("A");
  p.files["Bad.dfm"].content = CutForm();
  p.files["C.dfm"].content = Form("C");
  // Bad.dfm breaks off only after its class and name, when the line "object Bad: TForm1" could
  // already have been written. The console shows none of it, so a form's text has to be held back
  // until the whole form has converted. The two failures do not stop C.dfm, but they make the exit
  // code 1.
  EXPECT_EQ(RunConvert({"A.dfm", "Bad.dfm", "Missing.dfm", "C.dfm"}, p), 1);
  EXPECT_EQ(p.console, Text("A") + Text("C"));
  EXPECT_EQ(p.standard_error,
            "vellox-convert: Bad.dfm: Stream read error (EReadError)\n"
            "vellox-convert: Missing.dfm: Cannot open file Missing.dfm "
            "(EFOpenError)\n");
}

// A read the system fails after 100 bytes is an error of its file, in
// either direction and from standard input too: nothing of the file reaches
// the output.
TEST(RunConvert, FailedReadIsAnErrorNotTheEnd) {
  // The content has to be longer than the 100 bytes that can be read, or the failure would never
  // be met. Here 18 bytes, 21 lines of 14 and the closing 5 make 317; the binary form carries 300
  // bytes of data alone.
  std::string text = "object A: TForm1\r\n";
  while (text.size() < 300) text += "  Left = 192\r\n";
  text += "end\r\n";
  FormBuilder b;
  b.Header().Signature().Object("TForm1", "A");
  b.Property("Data").Binary(std::vector<std::uint8_t>(300, 7)).End().End();
  const std::string binary(b.Bytes().begin(), b.Bytes().end());
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string content;
    std::string error;
  } cases[] = {
      {"binary to text", {"F.dfm"}, binary,
       "vellox-convert: F.dfm: Stream read error (EReadError)\n"},
      {"text copied through", {"F.dfm"}, text,
       "vellox-convert: F.dfm: Stream read error (EReadError)\n"},
      {"text to binary", {"-b", "F.dfm"}, text,
       "vellox-convert: F.dfm: Stream read error (EReadError)\n"},
      {"binary kept", {"-b", "F.dfm"}, binary,
       "vellox-convert: F.dfm: Stream read error (EReadError)\n"},
      {"standard input", {"-"}, binary,
       "vellox-convert: -: Stream read error (EReadError)\n"},
      {"in place", {"-i", "F.dfm"}, binary,
       "vellox-convert: F.dfm: Stream read error (EReadError)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatform p;
    // The file and standard input get the same content and the same failure, so one loop body
    // serves every case whichever of the two its arguments select.
    p.files["F.dfm"].content = c.content;
    p.files["F.dfm"].read_failure_at = 100;
    p.standard_input = c.content;
    p.standard_input_read_failure_at = 100;
    EXPECT_EQ(RunConvert(c.args, p), 1);
    EXPECT_EQ(p.standard_error, c.error);
    // Only the in-place run prints a summary, and it does so even when its one file failed.
    EXPECT_EQ(p.console, c.args[0] == "-i"
                             ? "0 converted, 0 already text, 1 failed\n"
                             : "");
    EXPECT_EQ(p.files["F.dfm"].content, c.content);
    EXPECT_TRUE(p.EventsStartingWith("replace").empty());
    // An exclusive or: with "-" there must be a read-stdin event, and with a file name there must
    // be none.
    EXPECT_TRUE(p.EventsStartingWith("read-stdin").empty() !=
                (c.args[0] == "-"));
  }
}

// A form with a two-line caption, cut off inside the property after it.
std::string CaptionCutShort() {
  FormBuilder b;
  b.Header().Signature().Object("TForm1", "A");
  b.Property("Caption").String("a\r\nb").Property("Left").Int16(192);
  b.End().End();
  // The 4 bytes dropped are the two ends and the two data bytes of 192, which leaves the value's
  // type byte without its number.
  return std::string(b.Bytes().begin(), b.Bytes().end() - 4);
}

// Only a form that converts once each CR LF pair is LF again gets the hint
// that a line-end conversion damaged it.
TEST(RunConvert, DamagedFormWithCrLfPairsGetsTheLineEndHint) {
  // The header's CR LF-free bytes with LF bytes that a conversion turned
  // into CR LF: the first at offset 1, inside the resource type.
  std::string damaged = Form("A");
  // Turns the opening FF 0A 00 into FF 0D 0A 00, so everything after it moves up by one byte.
  damaged.replace(1, 1, "\r\n");
  struct Case {
    const char* name;
    std::string bytes;
    std::string error;
  } cases[] = {
      {"CR LF pair", damaged,
       "vellox-convert: F.dfm: Invalid stream format; the file holds CR LF "
       "byte pairs, and a line-end conversion (git's core.autocrlf, an "
       "editor) is the commonest way binary forms are damaged "
       "(EInvalidImage)\n"},
      {"CR alone", "\xFF\r\x00",
       "vellox-convert: F.dfm: Invalid stream "
       "format (EInvalidImage)\n"},
      {"no CR", CutForm(),
       "vellox-convert: F.dfm: Stream read error (EReadError)\n"},
      // The pair is part of the caption: with LF in its place the string's
      // length runs past its bytes, so the pair is no damage.
      {"CR LF pair of an intact caption, form cut short", CaptionCutShort(),
       "vellox-convert: F.dfm: Stream read error (EReadError)\n"},
      {"signature without header", "TPF0\x06TForm1\x01" "A\r\n\x00\x00",
       "vellox-convert: F.dfm: Invalid stream format; the file begins with "
       "the signature TPF0 without the resource header that binary forms "
       "start with (EInvalidImage)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatform p;
    p.files["F.dfm"].content = c.bytes;
    EXPECT_EQ(RunConvert({"F.dfm"}, p), 1);
    EXPECT_EQ(p.standard_error, c.error);
    // The hint belongs to the error message; a form that fails leaves standard output empty in
    // every case.
    EXPECT_EQ(p.console, "");
  }
}

// The text direction reads no signature without its resource header, so
// the binary direction takes such a file for binary neither: it is listed
// by --check and fails -i, with the same hint.
TEST(RunConvert, SignatureWithoutHeaderIsNeitherNotation) {
  // The length is passed because the string holds zero bytes, and a plain literal would end at the
  // first of them.
  const std::string headerless("TPF0\x06TForm1\x01" "A\x00\x00", 16);
  const std::string hint =
      "; the file begins with the signature TPF0 without the resource header "
      "that binary forms start with";
  {
    FakePlatform p;
    p.files["F.dfm"].content = headerless;
    EXPECT_EQ(RunConvert({"-b", "--check", "F.dfm"}, p), 1);
    // The check only lists the file, as one that is not binary yet.
    EXPECT_EQ(p.console, "F.dfm\n");
  }
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-b", "-i", "F.dfm"},
        std::vector<std::string>{"-b", "F.dfm"}}) {
    SCOPED_TRACE(args[1]);
    FakePlatform p;
    p.files["F.dfm"].content = headerless;
    EXPECT_EQ(RunConvert(args, p), 1);
    EXPECT_EQ(p.standard_error,
              "vellox-convert: F.dfm:1:1: expected 'object', 'inherited' or "
              "'inline'" + hint + "\n");
    EXPECT_EQ(p.files["F.dfm"].content, headerless);
  }
}

TEST(RunConvert, InPlaceReplacesBinaryFormsOnlyAndSumsUp) {
  FakePlatform p;
  p.files["A.dfm"].content = Form("A");
  p.files["T.dfm"].content = Text("T");
  p.files["Bad.dfm"].content = CutForm();
  p.files["RO.dfm"].content = Form("RO");
  p.files["RO.dfm"].read_only = true;
  EXPECT_EQ(RunConvert({"-i", "A.dfm", "T.dfm", "Bad.dfm", "RO.dfm"}, p), 1);
  // A failed file gets no console line of its own and appears only in the sum: 1 converted, 1
  // already text and 2 failed account for the 4 arguments.
  EXPECT_EQ(p.console,
            "A.dfm: converted\n"
            "T.dfm: already text\n"
            "1 converted, 1 already text, 2 failed\n");
  EXPECT_EQ(p.standard_error,
            "vellox-convert: Bad.dfm: Stream read error (EReadError)\n"
            "vellox-convert: RO.dfm: Cannot open file RO.dfm (EFOpenError)\n");
  EXPECT_EQ(p.files["A.dfm"].content, Text("A"));
  EXPECT_EQ(p.files["T.dfm"].content, Text("T"));
  EXPECT_EQ(p.files["Bad.dfm"].content, CutForm());
  EXPECT_EQ(p.files["RO.dfm"].content, Form("RO"));
  // The one replacement is the whole-file step; nothing is cut or written
  // in place. Each form that can be replaced is held exclusively from its
  // read on; the read-only one is only read.
  EXPECT_EQ(Writes(p), (std::vector<std::string>{
                           "open-output A.dfm", "open-output T.dfm",
                           "open-output Bad.dfm", "replace A.dfm"}));
  EXPECT_EQ(p.EventsStartingWith("open-input"),
            std::vector<std::string>{"open-input RO.dfm"});
}

// A save made between the read of a form and its replacement would be
// overwritten: the form opened for the read is the one replaced, and it is
// let go only after the replacement.
TEST(RunConvert, InPlaceHoldsTheFormFromItsReadToItsReplacement) {
  FakePlatform p;
  p.files["A.dfm"].content = Form("A");
  EXPECT_EQ(RunConvert({"-i", "A.dfm"}, p), 0);
  // The whole list is compared, so an extra step fails the test as well as a missing one. The file
  // is reported as converted only after it has been replaced and closed.
  EXPECT_EQ(p.events, (std::vector<std::string>{
                          "open-output A.dfm", "replace A.dfm", "close A.dfm",
                          "console A.dfm: converted\n",
                          "console 1 converted, 0 already text, 0 failed\n"}));
}

TEST(RunConvert, InPlaceQuietKeepsOnlyErrors) {
  FakePlatform p;
  p.files["A.dfm"].content = Form("A");
  p.files["Bad.dfm"].content = CutForm();
  // -q drops the line for each file and the summary, but neither the conversion of A.dfm nor the
  // error for Bad.dfm. --in-place is the long spelling of -i.
  EXPECT_EQ(RunConvert({"-q", "--in-place", "A.dfm", "Bad.dfm"}, p), 1);
  EXPECT_EQ(p.console, "");
  EXPECT_EQ(p.standard_error,
            "vellox-convert: Bad.dfm: Stream read error (EReadError)\n");
  EXPECT_EQ(p.files["A.dfm"].content, Text("A"));
}

TEST(RunConvert, FailedReplacementLeavesTheForm) {
  FakePlatform p;
  p.files["A.dfm"].content = Form("A");
  // The text for A has 37 bytes, more than the 10 allowed here, so the replacement ends in a write
  // error and the binary form must still be there afterwards.
  p.files["A.dfm"].write_capacity = 10;
  EXPECT_EQ(RunConvert({"-i", "A.dfm"}, p), 1);
  EXPECT_EQ(p.files["A.dfm"].content, Form("A"));
  EXPECT_EQ(p.console, "0 converted, 0 already text, 1 failed\n");
  EXPECT_EQ(p.standard_error,
            "vellox-convert: A.dfm: Stream write error (EWriteError)\n");
}

// A tree whose byte order differs from a walk's order ("sub.x" before
// "sub/", '.' being below '/'), with forms in both cases, other files, a
// link to a directory and a directory that cannot be read.
void MakeTree(FakePlatform& p) {
  // The files that a walk has to leave out hold valid forms too: notes.txt and x.dfm.bak are kept
  // out by their names alone, and link/e.dfm would show up in the output if the link were
  // followed.
  p.files["src/b.dfm"].content = Form("B");
  p.files["src/A.DFM"].content = Form("A");
  p.files["src/sub/c.dfm"].content = Form("C");
  p.files["src/sub.x/d.Dfm"].content = Text("D");
  p.files["src/notes.txt"].content = Form("Notes");
  p.files["src/x.dfm.bak"].content = Form("Bak");
  p.files["src/link"].directory = true;
  p.files["src/link"].link = true;
  p.files["src/link/e.dfm"].content = Form("E");
  p.files["src/locked"].directory = true;
  p.files["src/locked"].unreadable = true;
}

TEST(RunConvert, RecursiveWalkTakesFormsInByteOrderAndSkipsDirectoryLinks) {
  FakePlatform p;
  MakeTree(p);
  // Every form converts; the exit code is 1 because of the directory that cannot be read.
  EXPECT_EQ(RunConvert({"-r", "src"}, p), 1);
  // The order is that of the bytes of the whole path: 'A' (0x41) before 'b' (0x62), and "sub.x/"
  // before "sub/" because '.' is 0x2E and '/' is 0x2F. Sorting the names within each directory
  // would put sub before sub.x, and so C before D.
  EXPECT_EQ(p.console, Text("A") + Text("B") + Text("D") + Text("C"));
  EXPECT_EQ(p.standard_error,
            "vellox-convert: src/locked: Cannot open directory src/locked "
            "(EFOpenError)\n");
  EXPECT_TRUE(p.EventsStartingWith("list src/link").empty());
  EXPECT_TRUE(p.EventsStartingWith("open-input src/link").empty());
}

TEST(RunConvert, RecursiveInPlaceAndCheck) {
  FakePlatform p;
  MakeTree(p);
  // With this directory readable nothing in the tree fails, so the run can return 0.
  p.files["src/locked"].unreadable = false;
  // Two short options share one dash, and the slash after src must not be doubled in the paths
  // reported.
  EXPECT_EQ(RunConvert({"-ri", "src/"}, p), 0);
  EXPECT_EQ(p.console,
            "src/A.DFM: converted\n"
            "src/b.dfm: converted\n"
            "src/sub.x/d.Dfm: already text\n"
            "src/sub/c.dfm: converted\n"
            "3 converted, 1 already text, 0 failed\n");
  EXPECT_EQ(p.files["src/sub/c.dfm"].content, Text("C"));
  EXPECT_EQ(p.files["src/notes.txt"].content, Form("Notes"));
  EXPECT_EQ(p.files["src/link/e.dfm"].content, Form("E"));

  // Now that every form is text, the check passes.
  p.console.clear();
  EXPECT_EQ(RunConvert({"--check", "-r", "src"}, p), 0);
  EXPECT_EQ(p.console, "");
}

TEST(RunConvert, CheckListsFormsStillBinaryAndWritesNothing) {
  FakePlatform p;
  MakeTree(p);
  p.files["T.dfm"].content = Text("T");
  p.files["Bad.dfm"].content = CutForm();
  p.standard_input = Text("In");
  // -r stands between the files and still applies to the directory after it. "-" and T.dfm are
  // text and therefore not listed.
  EXPECT_EQ(RunConvert({"--check", "T.dfm", "-r", "src", "Bad.dfm", "-"}, p),
            1);
  // Names come in the order of the arguments, with the forms of src in walk order at its place.
  // Bad.dfm is listed although it could not be converted: the check asks which notation a file is
  // in, not whether it is complete.
  EXPECT_EQ(p.console,
            "src/A.DFM\n"
            "src/b.dfm\n"
            "src/sub/c.dfm\n"
            "Bad.dfm\n");
  EXPECT_TRUE(Writes(p).empty());

  // With nothing to list, the check prints nothing at all and returns 0.
  FakePlatform all_text;
  all_text.files["T.dfm"].content = Text("T");
  EXPECT_EQ(RunConvert({"--check", "T.dfm"}, all_text), 0);
  EXPECT_EQ(all_text.console, "");

  // Under -q the exit code alone carries the answer.
  FakePlatform quiet;
  quiet.files["A.dfm"].content = Form("A");
  EXPECT_EQ(RunConvert({"--check", "-q", "A.dfm"}, quiet), 1);
  EXPECT_EQ(quiet.console, "");
}

TEST(RunConvert, DirectoryWithoutRecursiveIsAnErrorOfItsOwn) {
  FakePlatform p;
  MakeTree(p);
  p.files["A.dfm"].content = Form("A");
  // The directory counts as one failed argument and A.dfm after it is still converted. No "list"
  // event may appear: without -r the directory is not looked into.
  EXPECT_EQ(RunConvert({"src", "A.dfm"}, p), 1);
  EXPECT_EQ(p.console, Text("A"));
  EXPECT_EQ(p.standard_error,
            "vellox-convert: src: Is a directory; -r walks it "
            "(EFOpenError)\n");
  EXPECT_TRUE(p.EventsStartingWith("list").empty());
}

TEST(RunConvert, LfEndsLinesOfConvertedAndCopiedText) {
  FakePlatform p;
  p.files["A.dfm"].content = Form("A");
  // Only CR LF pairs change: the lone CR inside the quoted string stays, and the last line already
  // ends in LF. --lf also holds for A.dfm, which comes before it on the command line.
  p.files["T.dfm"].content = "object T: TForm1\r\n  Caption = 'a\rb'\r\nend\n";
  EXPECT_EQ(RunConvert({"A.dfm", "--lf", "T.dfm"}, p), 0);
  EXPECT_EQ(p.console,
            "object A: TForm1\n  Left = 192\nend\n"
            "object T: TForm1\n  Caption = 'a\rb'\nend\n");
}

TEST(RunConvert, HelpVersionAndUsageErrors) {
  const std::string usage = "usage: vellox-convert [OPTION]... [FILE|DIR]...\n";
  // Arguments are read from left to right, and the first one that settles the run ends the
  // reading: "-h --bogus" gives the help with code 0, while "-rx --help" fails at x with code 2.
  // Options that exclude each other give code 2 in either order, as the two --lf cases with -i and
  // --check show.
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    // Only the start of the console text is compared, so whatever follows the usage line in the
    // help is not fixed here.
    std::string console_start;
    std::string error;
  } cases[] = {
      {{"--help"}, 0, usage, ""},
      {{"-h", "--bogus"}, 0, usage, ""},
      {{"A.dfm", "-rh"}, 0, usage, ""},
      {{"--version"}, 0, "vellox-convert 1.0.0\n", ""},
      {{"-x"}, 2, "", "vellox-convert: unknown option -x\n" + usage},
      {{"-rx", "--help"}, 2, "", "vellox-convert: unknown option -x\n" + usage},
      {{"--in-place=yes"},
       2,
       "",
       "vellox-convert: unknown option --in-place=yes\n" + usage},
      {{"-i"},
       2,
       "",
       "vellox-convert: -i needs FILE or DIR arguments: standard input "
       "cannot be replaced\n" +
           usage},
      {{"-i", "A.dfm", "-"},
       2,
       "",
       "vellox-convert: -i needs FILE or DIR arguments: standard input "
       "cannot be replaced\n" +
           usage},
      {{"-i", "--check", "A.dfm"},
       2,
       "",
       "vellox-convert: -i and --check exclude each other\n" + usage},
      {{"--lf", "-i", "A.dfm"},
       2,
       "",
       "vellox-convert: --lf applies only to text on standard output\n" +
           usage},
      {{"--check", "--lf", "A.dfm"},
       2,
       "",
       "vellox-convert: --lf applies only to text on standard output\n" +
           usage},
      {{"--lf", "-b", "A.dfm"}, 2, "",
       "vellox-convert: --lf applies only to text on standard output\n" +
           usage},
      {{"--utf8", "-b", "A.dfm"}, 2, "",
       "vellox-convert: --utf8 goes only with text written to standard "
       "output or in place\n" +
           usage},
      {{"--check", "--utf8", "A.dfm"}, 2, "",
       "vellox-convert: --utf8 goes only with text written to standard "
       "output or in place\n" +
           usage},
      {{"--code-page", "1200", "A.dfm"}, 2, "",
       "vellox-convert: unknown code page 1200; known are 874, 932, 936, "
       "949, 950, 1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258\n" +
           usage},
      {{"--code-page=65001", "A.dfm"}, 2, "",
       "vellox-convert: unknown code page 65001; known are 874, 932, 936, "
       "949, 950, 1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258\n" +
           usage},
      {{"A.dfm", "--code-page"}, 2, "",
       "vellox-convert: --code-page needs a code page number\n" + usage},
      // Digits alone, as for --marker-size: no sign, no blank.
      {{"--code-page", "+1251", "A.dfm"}, 2, "",
       "vellox-convert: unknown code page +1251; known are 874, 932, 936, "
       "949, 950, 1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258\n" +
           usage},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : ""));
    FakePlatform p;
    // The file exists, so a run that went on past its arguments would leave an "open" event
    // behind.
    p.files["A.dfm"].content = Form("A");
    EXPECT_EQ(RunConvert(c.args, p), c.exit_code);
    EXPECT_EQ(p.console.substr(0, c.console_start.size()), c.console_start);
    // Every text starts with an empty string, so the comparison above proves nothing for these
    // cases.
    if (c.console_start.empty()) {
      EXPECT_EQ(p.console, "");
    }
    EXPECT_EQ(p.standard_error, c.error);
    // Neither help nor a usage error reads or touches any file.
    EXPECT_TRUE(p.EventsStartingWith("open").empty());
    EXPECT_TRUE(p.EventsStartingWith("read-stdin").empty());
  }
}

// A form whose caption is the 8-bit string of bytes caption.
std::string CaptionForm(const std::string& caption) {
  FormBuilder b;
  b.Header().Signature().Object("TForm1", "F");
  b.Property("Caption").String(caption).End().End();
  return std::string(b.Bytes().begin(), b.Bytes().end());
}
// caption goes in exactly as the text notation has it: quotes, + signs, # items and line breaks
// have to be part of the argument.
std::string CaptionText(const std::string& caption) {
  return "object F: TForm1\r\n  Caption = " + caption + "\r\nend\r\n";
}
// The UTF-8 byte order mark that --utf8 puts before each text it converts. It is a char array, so
// in a concatenation it needs a std::string beside it.
const char kBom[] = "\xEF\xBB\xBF";

TEST(RunConvert, CodePageTakesThePlaceOfTheSystems) {
  // At the limit, 82 A0 is one character in 932 and two in the system's
  // page (the fake platform's is single-byte).
  const std::string caption = std::string(63, 'a') + "\x82\xA0";
  FakePlatform p;
  p.files["A.dfm"].content = CaptionForm(caption);
  EXPECT_EQ(RunConvert({"--code-page", "932", "A.dfm", "--code-page=1252",
                        "A.dfm"},
                       p),
            0);
  EXPECT_EQ(p.standard_error, "");
  // The last --code-page holds for the run.
  EXPECT_EQ(p.console, CaptionText("\r\n    '" + std::string(63, 'a') +
                                   "\x82' +\r\n    '\xA0'") +
                           CaptionText("\r\n    '" + std::string(63, 'a') +
                                       "\x82' +\r\n    '\xA0'"));
  FakePlatform q;
  q.files["A.dfm"].content = CaptionForm(caption);
  EXPECT_EQ(RunConvert({"--code-page", "932", "A.dfm"}, q), 0);
  // The 63 letters and the two bytes make 65, one more than the 64 that fill a line. Under 932 the
  // character is not split and moves whole to the second line; under 1252 above, 82 still fits on
  // the first line and A0 goes to the second.
  EXPECT_EQ(q.console, CaptionText("\r\n    '" + std::string(63, 'a') +
                                   "' +\r\n    '\x82\xA0'"));
}

TEST(RunConvert, Utf8WritesBinaryAndTextFormsAlike) {
  // "Основ" in 1251, and in UTF-8.
  const std::string cp1251 = "\xCE\xF1\xED\xEE\xE2";
  // The quotes are included because CaptionText adds none; between them each of the five letters
  // takes two bytes.
  const std::string utf8 =
      "'\xD0\x9E\xD1\x81\xD0\xBD\xD0\xBE\xD0\xB2'";
  FakePlatform p;
  p.files["Binary.dfm"].content = CaptionForm(cp1251);
  p.files["Text.dfm"].content = CaptionText("'" + cp1251 + "'");
  p.files["Utf8.dfm"].content = kBom + CaptionText(utf8);
  // A UTF-8 text from a designer: LF lines, a # item for a character.
  p.files["Designer.dfm"].content =
      std::string(kBom) + "object F: TForm1\n  Caption = #1054'\xD1\x81'\nend\n";
  EXPECT_EQ(RunConvert({"--utf8", "--code-page", "1251", "Binary.dfm",
                        "Text.dfm", "Utf8.dfm", "Designer.dfm"},
                       p),
            0);
  EXPECT_EQ(p.standard_error, "");
  // The first three files come out identical, whichever notation or encoding they started from. In
  // the fourth, #1054 is U+041E, so it becomes D0 9E and joins the quoted letter after it, and the
  // LF line ends become CR LF. Each form gets its own mark, even in the middle of the output.
  EXPECT_EQ(p.console, kBom + CaptionText(utf8) + kBom + CaptionText(utf8) +
                           kBom + CaptionText(utf8) + kBom +
                           CaptionText("'\xD0\x9E\xD1\x81'"));
}

TEST(RunConvert, Utf8CopiesATextThatDoesNotCompileAndGoesOn) {
  FakePlatform p;
  const std::string bad = "object F: TForm1\r\n  Caption 'x'\r\nend\r\n";
  p.files["Bad.dfm"].content = bad;
  p.files["A.dfm"].content = Form("A");
  // Towards standard output a text that does not compile is still copied, unchanged and without a
  // mark, so the run returns 0 in spite of the message.
  EXPECT_EQ(RunConvert({"--utf8", "Bad.dfm", "A.dfm"}, p), 0);
  EXPECT_EQ(p.console, bad + kBom + Text("A"));
  // Column 11 is the opening quote, found where '=' should be: two blanks, the seven letters of
  // Caption and one more blank come before it.
  EXPECT_EQ(p.standard_error,
            "vellox-convert: Bad.dfm:2:11: expected '=' after the property "
            "name\n");
  // In place it is a failure, and the file stays as it is.
  EXPECT_EQ(RunConvert({"--utf8", "-i", "Bad.dfm"}, p), 1);
  EXPECT_EQ(p.files["Bad.dfm"].content, bad);
}

TEST(RunConvert, Utf8InPlaceMovesTextAndBinaryFormsAndLeavesUtf8Ones) {
  FakePlatform p;
  p.files["Binary.dfm"].content = CaptionForm("\xE9");
  p.files["Text.dfm"].content = CaptionText("'\xE9'");
  // E9 in 1252 is U+00E9, which UTF-8 writes as C3 A9, so both converted files must end up equal
  // to the one that was UTF-8 from the start.
  const std::string done = kBom + CaptionText("'\xC3\xA9'");
  p.files["Done.dfm"].content = done;
  EXPECT_EQ(RunConvert({"--utf8", "-i", "--code-page", "1252", "Binary.dfm",
                        "Text.dfm", "Done.dfm"},
                       p),
            0);
  EXPECT_EQ(p.console,
            "Binary.dfm: converted\nText.dfm: converted\n"
            "Done.dfm: already text\n2 converted, 1 already text, 0 failed\n");
  EXPECT_EQ(p.files["Binary.dfm"].content, done);
  EXPECT_EQ(p.files["Text.dfm"].content, done);
  // Done.dfm must not be replaced at all, not even by the same bytes.
  EXPECT_EQ(p.EventsStartingWith("replace"),
            (std::vector<std::string>{"replace Binary.dfm", "replace Text.dfm"}));
}

TEST(RunConvert, Utf8InPlaceLeavesAFormWhoseNameWouldNotReadBack) {
  // "\xC4\xE0" is a name in 1251 and no UTF-8; "\xD0\x94" is UTF-8.
  FakePlatform p;
  // Names keep their bytes and are not translated as captions are. C4 opens a two-byte sequence in
  // UTF-8, but E0 is no continuation byte (80 to BF), so this name cannot stand in a UTF-8 text,
  // whereas D0 94 is a complete character.
  p.files["Binary.dfm"].content = Form("\xC4\xE0");
  p.files["Text.dfm"].content = Text("\xC4\xE0");
  p.files["Utf8.dfm"].content = Form("\xD0\x94");
  EXPECT_EQ(RunConvert({"--utf8", "-i", "--code-page", "1251", "Binary.dfm",
                        "Text.dfm", "Utf8.dfm"},
                       p),
            1);
  const std::string error =
      ": a name that is not UTF-8 would not read back from a UTF-8 text "
      "form; convert this form without --utf8 (EWriteError)\n";
  EXPECT_EQ(p.standard_error, "vellox-convert: Binary.dfm" + error +
                                  "vellox-convert: Text.dfm" + error);
  EXPECT_EQ(p.console,
            "Utf8.dfm: converted\n1 converted, 0 already text, 2 failed\n");
  // Both refused files keep their content, the binary one as well as the text one.
  EXPECT_EQ(p.files["Binary.dfm"].content, Form("\xC4\xE0"));
  EXPECT_EQ(p.files["Text.dfm"].content, Text("\xC4\xE0"));
  EXPECT_EQ(p.files["Utf8.dfm"].content, kBom + Text("\xD0\x94"));
  EXPECT_EQ(p.EventsStartingWith("replace"),
            (std::vector<std::string>{"replace Utf8.dfm"}));
  // On standard output the text is a view: the name goes out as its bytes.
  FakePlatform q;
  q.files["Binary.dfm"].content = Form("\xC4\xE0");
  EXPECT_EQ(RunConvert({"--utf8", "--code-page", "1251", "Binary.dfm"}, q), 0);
  EXPECT_EQ(q.console, kBom + Text("\xC4\xE0"));
}

TEST(RunConvert, DoubleDashEndsOptionsAndToTextIsTheDefault) {
  FakePlatform p;
  // Both files are named like options. Without the "--" before them, -x would be a usage error and
  // --lf would be taken as the option.
  p.files["-x"].content = Form("X");
  p.files["--lf"].content = Form("Lf");
  EXPECT_EQ(RunConvert({"-t", "--to-text", "--", "-x", "--lf"}, p), 0);
  EXPECT_EQ(p.console, Text("X") + Text("Lf"));
}

TEST(RunConvert, ToBinaryWritesEachFormAndCopiesBinaryFormsThrough) {
  FakePlatform p;
  p.files["A.dfm"].content = Text("A");
  p.files["B.dfm"].content = Form("B");
  // LF line ends and a trailing Ctrl-Z, as older editors leave them.
  p.standard_input = "object In: TForm1\n  Left = 192\nend\n\x1A";
  EXPECT_EQ(RunConvert({"-b", "A.dfm", "B.dfm", "-"}, p), 0);
  // B.dfm is expected as Form and not as BinaryForm: a form that is already binary keeps the
  // header it came with. The other two are written from text and get the exact data size.
  EXPECT_EQ(p.console, BinaryForm("A") + Form("B") + BinaryForm("In"));
  EXPECT_EQ(p.standard_error, "");
  EXPECT_TRUE(Writes(p).empty());
}

TEST(RunConvert, ToBinaryErrorNamesLineAndColumnAndTheNextAreDone) {
  FakePlatform p;
  p.files["A.dfm"].content = Text("A");
  // The missing '=' is reported where the parser meets 192 in its place: two blanks, the four
  // letters of Left and a blank put it at column 8.
  p.files["Bad.dfm"].content = "object Bad: TForm1\r\n  Left 192\r\nend\r\n";
  // Both lines are complete, so the text ends at the start of a third one, which gives the
  // position 3:1.
  p.files["Open.dfm"].content = "object Open: TForm1\r\n  Left = 1\r\n";
  p.files["C.dfm"].content = Text("C");
  EXPECT_EQ(RunConvert({"--to-binary", "A.dfm", "Bad.dfm", "Open.dfm",
                        "Missing.dfm", "C.dfm"},
                       p),
            1);
  // Nothing of the three failed files gets between the two good forms, which matters more here
  // because binary output has no place for a message.
  EXPECT_EQ(p.console, BinaryForm("A") + BinaryForm("C"));
  EXPECT_EQ(p.standard_error,
            "vellox-convert: Bad.dfm:2:8: expected '=' after the property "
            "name\n"
            "vellox-convert: Open.dfm:3:1: expected 'end' before the end of "
            "the text\n"
            "vellox-convert: Missing.dfm: Cannot open file Missing.dfm "
            "(EFOpenError)\n");
}

TEST(RunConvert, ToBinaryInPlaceAndCheck) {
  FakePlatform p;
  p.files["A.dfm"].content = Text("A");
  p.files["B.dfm"].content = Form("B");
  p.files["Bad.dfm"].content = "object Bad: TForm1\r\n  Caption = 'x\r\nend";
  p.files["Junk.dfm"].content = "not a form";
  EXPECT_EQ(RunConvert({"--check", "-b", "A.dfm", "B.dfm", "Bad.dfm",
                        "Junk.dfm"},
                       p),
            1);
  // With -b the check lists whatever is not binary, so a text that would not compile and a file
  // that is no form at all appear beside the good text.
  EXPECT_EQ(p.console, "A.dfm\nBad.dfm\nJunk.dfm\n");
  EXPECT_TRUE(Writes(p).empty());

  p.console.clear();
  EXPECT_EQ(RunConvert({"-bi", "A.dfm", "B.dfm", "Bad.dfm"}, p), 1);
  EXPECT_EQ(p.console,
            "A.dfm: converted\n"
            "B.dfm: already binary\n"
            "1 converted, 1 already binary, 1 failed\n");
  // The position is that of the opening quote at column 13, not of the line end where the closing
  // one was missed.
  EXPECT_EQ(p.standard_error,
            "vellox-convert: Bad.dfm:2:13: expected a quote to end the "
            "string on its line\n");
  EXPECT_EQ(p.files["A.dfm"].content, BinaryForm("A"));
  EXPECT_EQ(p.files["B.dfm"].content, Form("B"));
  EXPECT_EQ(p.files["Bad.dfm"].content,
            "object Bad: TForm1\r\n  Caption = 'x\r\nend");

  // And back: the text direction gives the text that was there.
  p.console.clear();
  // Without -b the same -i converts to text.
  EXPECT_EQ(RunConvert({"-i", "A.dfm"}, p), 0);
  EXPECT_EQ(p.files["A.dfm"].content, Text("A"));
}

TEST(RunConvert, ReaderThatGoesAwayEndsTheRunQuietly) {
  FakePlatform p;
  p.files["A.dfm"].content = Form("A");
  p.files["B.dfm"].content = Form("B");
  p.files["C.dfm"].content = Form("C");
  // Room for the text of A and one byte more, so A goes out whole and the write for B is the one
  // that fails.
  p.console_capacity = Text("A").size() + 1;
  EXPECT_EQ(RunConvert({"A.dfm", "B.dfm", "C.dfm"}, p), 1);
  EXPECT_EQ(p.console, Text("A"));
  // A reader that has gone away is no error to report; only the exit code 1 tells of it.
  EXPECT_EQ(p.standard_error, "");
  // Nothing after the failed write is read.
  EXPECT_TRUE(p.EventsStartingWith("open-input C.dfm").empty());
}

TEST(RunConvert, OtherFailureOfStandardOutputIsOneErrorLine) {
  FakePlatform p;
  p.files["A.dfm"].content = Form("A");
  p.files["B.dfm"].content = Form("B");
  p.console_capacity = Text("A").size() + 1;
  // The capacity is the same as in the test before, but with this flag the failure no longer
  // counts as a departed reader. It is reported once, under "standard output" and not under the
  // name of B.dfm, whose content is fine.
  p.console_disk_full = true;
  EXPECT_EQ(RunConvert({"A.dfm", "B.dfm"}, p), 1);
  EXPECT_EQ(p.standard_error,
            "vellox-convert: standard output: Disk full (EInOutError)\n");
}

}  // namespace
}  // namespace vellox
