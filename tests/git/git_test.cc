// git with vellox-convert as the diff driver of forms, set up the way the
// README tells a newcomer to, in real repositories in temporary folders.
// VELLOX_CONVERT_EXE names the program under test; its folder goes first on
// the PATH, so that git finds it by the bare name the README configures.
// Everything git would take from the machine (system and user settings,
// identity, dates, time zone, colours, pager) is fixed, so its output is the
// same everywhere.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "formtext/to_binary/form_compiler.h"
#include "tests/testing/form_builder.h"
#include "tests/testing/scoped_temp_dir.h"

namespace vellox::testing {
namespace {

struct GitResult {
  std::string out;
  std::string err;
  int exit_code = -1;
};

// A repository with the README's attributes and driver settings, committed
// to by one author with dates given per commit.
class GitRepo {
 public:
  GitRepo() {
    mkdir(home().c_str(), 0700);
    mkdir(tmp().c_str(), 0700);
    Git({"init", "-q", "-b", "main", repo()});
    Write(".gitattributes", "*.dfm -text diff=form\n*.DFM -text diff=form\n");
    Git({"config", "diff.form.textconv", "vellox-convert"});
    Git({"config", "diff.form.cachetextconv", "true"});
  }

  std::string repo() const { return root_ / "repo"; }
  std::string tmp() const { return root_ / "tmp"; }

  void Write(const std::string& name, const std::string& bytes) {
    WriteFileBytes(repo() + "/" + name, bytes);
  }

  // Stages everything and commits it at date (ISO 8601).
  void Commit(const std::string& message, const std::string& date) {
    Git({"add", "-A"});
    date_ = date;
    GitResult r = Git({"commit", "-q", "-m", message});
    ASSERT_EQ(r.exit_code, 0) << r.err;
  }

  // Runs git in the repository without pager or colours.
  GitResult Git(std::vector<std::string> args) const {
    args.insert(args.begin(), {"git", "--no-pager", "-c", "color.ui=never"});
    return Run(args);
  }
  // Runs vellox-convert in the repository.
  GitResult Convert(std::vector<std::string> args) const {
    args.insert(args.begin(), ConvertExe());
    return Run(args);
  }

  // The abbreviated name git prints for an object.
  std::string Short(const std::string& object) const {
    return Trimmed(Git({"rev-parse", "--short", object}).out);
  }
  std::string Full(const std::string& object) const {
    return Trimmed(Git({"rev-parse", object}).out);
  }

 private:
  std::string home() const { return root_ / "home"; }

  static std::string Trimmed(std::string s) {
    while (!s.empty() && s.back() == '\n') s.pop_back();
    return s;
  }

  static std::string ConvertExe() {
    const char* exe = std::getenv("VELLOX_CONVERT_EXE");
    return exe ? exe : "";
  }

  GitResult Run(const std::vector<std::string>& args) const {
    const std::string program = ConvertExe();
    std::string path = program.substr(0, program.rfind('/') + 1) + ":" +
                       (std::getenv("PATH") ? std::getenv("PATH") : "");
    std::vector<std::string> env_strings = {
        "PATH=" + path,
        "HOME=" + home(),
        "TMPDIR=" + tmp(),
        "GIT_CONFIG_NOSYSTEM=1",
        "LC_ALL=C",
        "TZ=UTC",
        "GIT_AUTHOR_NAME=Form Designer",
        "GIT_AUTHOR_EMAIL=designer@example.com",
        "GIT_AUTHOR_DATE=" + date_,
        "GIT_COMMITTER_NAME=Form Designer",
        "GIT_COMMITTER_EMAIL=designer@example.com",
        "GIT_COMMITTER_DATE=" + date_};
    // A sanitizer build keeps the settings its test run gave it.
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS"}) {
      if (const char* value = std::getenv(name)) {
        env_strings.push_back(std::string(name) + "=" + value);
      }
    }
    std::vector<char*> argv, envp;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const auto& e : env_strings) {
      envp.push_back(const_cast<char*>(e.c_str()));
    }
    envp.push_back(nullptr);

    const std::string out_file = root_ / "git.out";
    const std::string err_file = root_ / "git.err";
    const std::string cwd =
        access(repo().c_str(), F_OK) == 0 ? repo() : root_.path();
    pid_t pid = fork();
    if (pid == 0) {
      int out = open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      int err = open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      int in = open("/dev/null", O_RDONLY);
      if (out < 0 || err < 0 || in < 0 || chdir(cwd.c_str()) != 0) _exit(127);
      dup2(in, 0);
      dup2(out, 1);
      dup2(err, 2);
      execvpe(argv[0], argv.data(), envp.data());
      _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    GitResult r;
    r.out = ReadFileBytes(out_file);
    r.err = ReadFileBytes(err_file);
    r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
  }

  ScopedTempDir root_;
  std::string date_ = "2026-03-01T10:00:00+0000";
};

std::string Bytes(const FormBuilder& b) {
  return std::string(b.Bytes().begin(), b.Bytes().end());
}

// A binary form whose text is, line by line:
//   1 object OrderForm: TOrderForm      7   object SaveButton: TButton
//   2   Left = 200                      8     Left = 300
//   3   Top = 120                       9     Top = 260
//   4   Caption = 'Orders'             10     Caption = 'Save'
//   5   ClientHeight = 300             11   end
//   6   ClientWidth = WIDTH            12 end
// Its bytes hold no CR LF pair.
std::string OrderForm(std::int16_t width) {
  FormBuilder b;
  b.Header("TORDERFORM").Signature().Object("TOrderForm", "OrderForm");
  b.Property("Left").Int16(200);
  b.Property("Top").Int8(120);
  b.Property("Caption").String("Orders");
  b.Property("ClientHeight").Int16(300);
  b.Property("ClientWidth").Int16(width);
  b.End();
  b.Object("TButton", "SaveButton");
  b.Property("Left").Int16(300);
  b.Property("Top").Int16(260);
  b.Property("Caption").String("Save");
  b.End().End();
  b.End();
  return Bytes(b);
}

// The lines git writes before the hunks of a file changed in place, and of
// a file new in its commit.
std::string ChangedFile(const std::string& name, const std::string& old_blob,
                        const std::string& new_blob) {
  return "diff --git a/" + name + " b/" + name + "\nindex " + old_blob + ".." +
         new_blob + " 100644\n--- a/" + name + "\n+++ b/" + name + "\n";
}
std::string NewFile(const std::string& name, const std::string& blob) {
  return "diff --git a/" + name + " b/" + name +
         "\nnew file mode 100644\nindex 0000000.." + blob +
         "\n--- /dev/null\n+++ b/" + name + "\n";
}

// The hunk of OrderForm(400) -> OrderForm(480): three lines of context
// around line 6, under the hunk's function line, which is the last line
// before the hunk that starts with a letter (git drops its CR).
constexpr char kWidenHunk[] =
    "@@ -3,7 +3,7 @@ object OrderForm: TOrderForm\n"
    "   Top = 120\r\n"
    "   Caption = 'Orders'\r\n"
    "   ClientHeight = 300\r\n"
    "-  ClientWidth = 400\r\n"
    "+  ClientWidth = 480\r\n"
    "   object SaveButton: TButton\r\n"
    "     Left = 300\r\n"
    "     Top = 260\r\n";

std::string CommitHeader(const std::string& commit, const std::string& date,
                         const std::string& message) {
  return "commit " + commit +
         "\nAuthor: Form Designer <designer@example.com>\nDate:   " + date +
         "\n\n    " + message + "\n\n";
}

TEST(GitDriver, ChangedPropertyShowsInDiffLogAndShow) {
  GitRepo git;
  git.Write("Orders.dfm", OrderForm(400));
  git.Commit("Order form", "2026-03-01T10:00:00+0000");
  git.Write("Orders.dfm", OrderForm(480));
  git.Commit("Widen the order form", "2026-03-02T11:30:00+0000");

  const std::string patch =
      ChangedFile("Orders.dfm", git.Short("HEAD~1:Orders.dfm"),
                  git.Short("HEAD:Orders.dfm")) +
      kWidenHunk;
  const std::string second =
      CommitHeader(git.Full("HEAD"), "Mon Mar 2 11:30:00 2026 +0000",
                   "Widen the order form");
  // The first commit adds the attributes and the whole text of the form.
  const std::string first =
      CommitHeader(git.Full("HEAD~1"), "Sun Mar 1 10:00:00 2026 +0000",
                   "Order form") +
      NewFile(".gitattributes", git.Short("HEAD~1:.gitattributes")) +
      "@@ -0,0 +1,2 @@\n"
      "+*.dfm -text diff=form\n"
      "+*.DFM -text diff=form\n" +
      NewFile("Orders.dfm", git.Short("HEAD~1:Orders.dfm")) +
      "@@ -0,0 +1,12 @@\n"
      "+object OrderForm: TOrderForm\r\n"
      "+  Left = 200\r\n"
      "+  Top = 120\r\n"
      "+  Caption = 'Orders'\r\n"
      "+  ClientHeight = 300\r\n"
      "+  ClientWidth = 400\r\n"
      "+  object SaveButton: TButton\r\n"
      "+    Left = 300\r\n"
      "+    Top = 260\r\n"
      "+    Caption = 'Save'\r\n"
      "+  end\r\n"
      "+end\r\n";

  struct Case {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {{"diff", "HEAD~1"}, patch},
      {{"show"}, second + patch},
      // Commits are separated by one empty line.
      {{"log", "-p"}, second + patch + "\n" + first},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0]);
    // A second run is answered from the cached texts.
    for (int run = 0; run < 2; ++run) {
      GitResult r = git.Git(c.args);
      EXPECT_EQ(r.out, c.out);
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(r.exit_code, 0);
    }
  }
}

TEST(GitDriver, BinaryAndTextFormsShowThroughTheOneDriver) {
  GitRepo git;
  // The upper-case name goes through the attributes' second line; a text
  // form is passed through unchanged, a binary one converted.
  const std::string text_form =
      "object Settings: TSettings\r\n"
      "  Caption = 'Settings'\r\n"
      "end\r\n";
  git.Write("ORDERS.DFM", OrderForm(400));
  git.Write("Settings.dfm", text_form);
  git.Commit("Forms", "2026-03-01T10:00:00+0000");
  git.Write("ORDERS.DFM", OrderForm(480));
  git.Write("Settings.dfm",
            "object Settings: TSettings\r\n"
            "  Caption = 'Options'\r\n"
            "end\r\n");
  git.Commit("Change both", "2026-03-02T11:30:00+0000");

  GitResult r = git.Git({"diff", "HEAD~1"});
  EXPECT_EQ(r.out,
            ChangedFile("ORDERS.DFM", git.Short("HEAD~1:ORDERS.DFM"),
                        git.Short("HEAD:ORDERS.DFM")) +
                kWidenHunk +
                ChangedFile("Settings.dfm", git.Short("HEAD~1:Settings.dfm"),
                            git.Short("HEAD:Settings.dfm")) +
                "@@ -1,3 +1,3 @@\n"
                " object Settings: TSettings\r\n"
                "-  Caption = 'Settings'\r\n"
                "+  Caption = 'Options'\r\n"
                " end\r\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.exit_code, 0);
}

// A main form whose caption is caption, bytes of code page 1251.
std::string CyrillicForm(const std::string& caption) {
  FormBuilder b;
  b.Header("TMAINFORM").Signature().Object("TMainForm", "MainForm");
  b.Property("Left").Int16(200);
  b.Property("Caption").String(caption);
  b.End().End();
  return std::string(b.Bytes().begin(), b.Bytes().end());
}

TEST(GitDriver, Utf8DriverShowsChangedCyrillicCaptionsReadably) {
  GitRepo git;
  // The team's forms are in code page 1251, whatever the reader's locale.
  git.Git({"config", "diff.form.textconv",
           "vellox-convert --utf8 --code-page 1251"});
  // "Основной", then "Главный", in 1251.
  git.Write("Main.dfm", CyrillicForm("\xCE\xF1\xED\xEE\xE2\xED\xEE\xE9"));
  git.Commit("Main form", "2026-03-01T10:00:00+0000");
  git.Write("Main.dfm", CyrillicForm("\xC3\xEB\xE0\xE2\xED\xFB\xE9"));
  git.Commit("Rename the main form", "2026-03-02T11:30:00+0000");
  GitResult r = git.Git({"diff", "HEAD~1"});
  EXPECT_EQ(r.out, ChangedFile("Main.dfm", git.Short("HEAD~1:Main.dfm"),
                               git.Short("HEAD:Main.dfm")) +
                       "@@ -1,4 +1,4 @@\n"
                       " \xEF\xBB\xBFobject MainForm: TMainForm\r\n"
                       "   Left = 200\r\n"
                       "-  Caption = 'Основной'\r\n"
                       "+  Caption = 'Главный'\r\n"
                       " end\r\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.exit_code, 0);
}

// git hands the driver each version of a file from its history as a
// temporary file, TMPDIR/git-blob-XXXXXX/NAME; the random part is masked.
std::string MaskBlobFolder(std::string err, const std::string& tmp) {
  const std::string folder = tmp + "/git-blob-";
  const std::size_t at = err.find(folder);
  if (at != std::string::npos) err.replace(at + folder.size(), 6, "XXXXXX");
  return err;
}

TEST(GitDriver, DamagedFormInHistoryStopsTheLogWithTheProgramsErrorLine) {
  const std::string good = OrderForm(400);
  std::string crlf;  // what a line-end conversion makes of the form
  for (char c : good) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  struct Case {
    const char* name;
    std::string damaged;
    std::string message;
  } cases[] = {
      // The last three bytes end the button's properties, its children and
      // the form's children.
      {"cut short", good.substr(0, good.size() - 3),
       "Stream read error (EReadError)"},
      // The header's resource type 10 (bytes 1 and 2) becomes 0x0A0D.
      {"line ends converted", crlf,
       "Invalid stream format; the file holds CR LF byte pairs, and a "
       "line-end conversion (git's core.autocrlf, an editor) is the "
       "commonest way binary forms are damaged (EInvalidImage)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GitRepo git;
    git.Write("Orders.dfm", good);
    git.Commit("Order form", "2026-03-01T10:00:00+0000");
    git.Write("Orders.dfm", c.damaged);
    git.Commit("Damage", "2026-03-02T11:30:00+0000");
    git.Write("Orders.dfm", OrderForm(480));
    git.Commit("Repair and widen", "2026-03-03T09:15:00+0000");

    // The newest commit's diff needs the damaged version: git prints the
    // commit's header, the one error line, its own, and stops.
    GitResult r = git.Git({"log", "-p"});
    EXPECT_EQ(r.out,
              CommitHeader(git.Full("HEAD"), "Tue Mar 3 09:15:00 2026 +0000",
                           "Repair and widen"));
    EXPECT_EQ(MaskBlobFolder(r.err, git.tmp()),
              "vellox-convert: " + git.tmp() + "/git-blob-XXXXXX/Orders.dfm: " +
                  c.message + "\nfatal: unable to read files to diff\n");
    EXPECT_EQ(r.exit_code, 128);
  }
}

// The README's path for a tree of binary forms: find them, convert them in
// place, see that the text did not change, commit, and check again.
TEST(GitDriver, MigratedTreeShowsNoTextChangeAndPassesTheCheck) {
  GitRepo git;
  FormBuilder find;
  find.Header("TFINDDIALOG").Signature().Object("TFindDialog", "FindDialog");
  find.Property("Caption").String("Find").End().End();
  const std::string settings =
      "object Settings: TSettings\r\n"
      "  Caption = 'Settings'\r\n"
      "end\r\n";
  mkdir((git.repo() + "/dialogs").c_str(), 0755);
  git.Write("Orders.dfm", OrderForm(400));
  git.Write("Settings.dfm", settings);
  git.Write("dialogs/Find.DFM", Bytes(find));
  git.Commit("Forms", "2026-03-01T10:00:00+0000");

  GitResult check = git.Convert({"-r", "--check", "."});
  EXPECT_EQ(check.out, "./Orders.dfm\n./dialogs/Find.DFM\n");
  EXPECT_EQ(check.exit_code, 1);

  GitResult migrate = git.Convert({"-r", "-i", "."});
  EXPECT_EQ(migrate.out,
            "./Orders.dfm: converted\n"
            "./Settings.dfm: already text\n"
            "./dialogs/Find.DFM: converted\n"
            "2 converted, 1 already text, 0 failed\n");
  EXPECT_EQ(migrate.err, "");
  EXPECT_EQ(migrate.exit_code, 0);
  const std::string orders_text =
      "object OrderForm: TOrderForm\r\n"
      "  Left = 200\r\n"
      "  Top = 120\r\n"
      "  Caption = 'Orders'\r\n"
      "  ClientHeight = 300\r\n"
      "  ClientWidth = 400\r\n"
      "  object SaveButton: TButton\r\n"
      "    Left = 300\r\n"
      "    Top = 260\r\n"
      "    Caption = 'Save'\r\n"
      "  end\r\n"
      "end\r\n";
  const std::string find_text =
      "object FindDialog: TFindDialog\r\n"
      "  Caption = 'Find'\r\n"
      "end\r\n";
  EXPECT_EQ(ReadFileBytes(git.repo() + "/Orders.dfm"), orders_text);
  EXPECT_EQ(ReadFileBytes(git.repo() + "/dialogs/Find.DFM"), find_text);

  // Through the driver both versions have the same text: no diff at all,
  // while git itself sees the files changed.
  GitResult diff = git.Git({"diff"});
  EXPECT_EQ(diff.out, "");
  EXPECT_EQ(diff.exit_code, 0);
  EXPECT_EQ(git.Git({"status", "--short"}).out,
            " M Orders.dfm\n M dialogs/Find.DFM\n");

  git.Commit("Forms as text", "2026-03-02T11:30:00+0000");
  EXPECT_EQ(git.Git({"show", "HEAD:Orders.dfm"}).out, orders_text);
  GitResult recheck = git.Convert({"-r", "--check", "."});
  EXPECT_EQ(recheck.out, "");
  EXPECT_EQ(recheck.exit_code, 0);
}


// The README's set-up of the merge driver beside the diff driver.
void UseMergeDriver(GitRepo& git) {
  git.Write(".gitattributes",
            "*.dfm -text diff=form merge=form\n"
            "*.DFM -text diff=form merge=form\n");
  git.Git({"config", "merge.form.name", "merge of forms"});
  git.Git({"config", "merge.form.driver",
           "vellox-convert --merge %O %A %B --name %P --marker-size %L"});
}

std::string CompiledForm(const std::string& text) {
  formtext::OutputBuffer out;
  formtext::CompileFormText(
      reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), out);
  return std::string(out.Data(), out.Length());
}

// How the three versions of Orders.dfm are stored.
enum class Stored {
  kBinary,    // binary throughout
  kText,      // text throughout
  kMigrated,  // the base binary; main moved it to text, the branch kept it
};

struct GitMerge {
  GitResult merge;
  std::string result;  // Orders.dfm after the merge
  std::string status;  // git status --short
};

// Commits base on main, theirs on a branch from there and ours on main, then
// merges the branch into main.
GitMerge MergeInGit(Stored stored, const std::string& base,
                    const std::string& ours, const std::string& theirs) {
  GitRepo git;
  UseMergeDriver(git);
  const auto form = [&](const std::string& text, bool main_side) {
    if (stored == Stored::kText) return text;
    if (stored == Stored::kMigrated && main_side) return text;
    return CompiledForm(text);
  };
  git.Write("Orders.dfm", form(base, false));
  git.Commit("Orders", "2026-03-01T10:00:00+0000");
  git.Git({"checkout", "-q", "-b", "theirs"});
  git.Write("Orders.dfm", form(theirs, false));
  git.Commit("Their change", "2026-03-02T10:00:00+0000");
  git.Git({"checkout", "-q", "main"});
  git.Write("Orders.dfm", form(ours, true));
  git.Commit("Our change", "2026-03-03T10:00:00+0000");
  GitMerge m;
  m.merge = git.Git({"merge", "--no-edit", "theirs"});
  m.result = ReadFileBytes(git.repo() + "/Orders.dfm");
  m.status = git.Git({"status", "--short"}).out;
  return m;
}

// The OrderForm of the diff tests, as text, with its button's Left and Top
// (line 8 and 9) and a tail of lines before the button's end.
std::string OrderText(const std::string& form_lines,
                      const std::string& button_lines) {
  return "object OrderForm: TOrderForm\r\n"
         "  Left = 200\r\n"
         "  Top = 120\r\n"
         "  Caption = 'Orders'\r\n" +
         form_lines +
         "  object SaveButton: TButton\r\n"
         "    Left = 300\r\n"
         "    Top = 260\r\n" +
         button_lines +
         "  end\r\n"
         "end\r\n";
}

const char* StoredName(Stored s) {
  return s == Stored::kBinary ? "binary"
         : s == Stored::kText ? "text"
                              : "migrated on main";
}

// A merge that git and the driver make cleanly, in each way a repository
// can store the form (Stored).
struct CleanMerge {
  const char* name;
  std::string ours, theirs, expected;
};

template <std::size_t N>
void ExpectCleanMergesInGit(const std::string& base,
                            const CleanMerge (&cases)[N]) {
  for (const Stored stored :
       {Stored::kBinary, Stored::kText, Stored::kMigrated}) {
    for (const CleanMerge& c : cases) {
      SCOPED_TRACE(std::string(c.name) + ", " + StoredName(stored));
      const GitMerge m = MergeInGit(stored, base, c.ours, c.theirs);
      EXPECT_EQ(m.merge.exit_code, 0) << m.merge.out << m.merge.err;
      EXPECT_EQ(m.merge.err, "");
      EXPECT_EQ(m.status, "");
      EXPECT_EQ(m.result, stored == Stored::kBinary ? CompiledForm(c.expected)
                                                    : c.expected);
    }
  }
}

TEST(GitMergeDriver, CleanMergesInEveryNotation) {
  const std::string base = OrderText("", "    Caption = 'Save'\r\n");
  const CleanMerge cases[] = {
      {"moving against resizing the same control",
       "object OrderForm: TOrderForm\r\n"
       "  Left = 200\r\n"
       "  Top = 120\r\n"
       "  Caption = 'Orders'\r\n"
       "  object SaveButton: TButton\r\n"
       "    Left = 310\r\n"
       "    Top = 270\r\n"
       "    Caption = 'Save'\r\n"
       "  end\r\n"
       "end\r\n",
       OrderText("",
                 "    Caption = 'Save'\r\n"
                 "    Width = 90\r\n"
                 "    Height = 30\r\n"),
       "object OrderForm: TOrderForm\r\n"
       "  Left = 200\r\n"
       "  Top = 120\r\n"
       "  Caption = 'Orders'\r\n"
       "  object SaveButton: TButton\r\n"
       "    Left = 310\r\n"
       "    Top = 270\r\n"
       "    Caption = 'Save'\r\n"
       "    Width = 90\r\n"
       "    Height = 30\r\n"
       "  end\r\n"
       "end\r\n"},
      {"additions to the same parent on both sides",
       OrderText("  object OkButton: TButton\r\n"
                 "    Caption = 'OK'\r\n"
                 "  end\r\n",
                 "    Caption = 'Save'\r\n"),
       OrderText("  object HelpButton: TButton\r\n"
                 "    Caption = 'Help'\r\n"
                 "  end\r\n",
                 "    Caption = 'Save'\r\n"),
       "object OrderForm: TOrderForm\r\n"
       "  Left = 200\r\n"
       "  Top = 120\r\n"
       "  Caption = 'Orders'\r\n"
       "  object OkButton: TButton\r\n"
       "    Caption = 'OK'\r\n"
       "  end\r\n"
       "  object HelpButton: TButton\r\n"
       "    Caption = 'Help'\r\n"
       "  end\r\n"
       "  object SaveButton: TButton\r\n"
       "    Left = 300\r\n"
       "    Top = 260\r\n"
       "    Caption = 'Save'\r\n"
       "  end\r\n"
       "end\r\n"},
  };
  ExpectCleanMergesInGit(base, cases);
}

TEST(GitMergeDriver, ConflictsAreMarkedAndLeaveTheFormUnmerged) {
  const std::string base = OrderText("", "    Caption = 'Save'\r\n");
  struct Case {
    const char* name;
    std::string ours, theirs, expected, error;
  } cases[] = {
      {"different values for one property",
       OrderText("", "    Caption = 'Store'\r\n"),
       OrderText("", "    Caption = 'Keep'\r\n"),
       "object OrderForm: TOrderForm\r\n"
       "  Left = 200\r\n"
       "  Top = 120\r\n"
       "  Caption = 'Orders'\r\n"
       "  object SaveButton: TButton\r\n"
       "    Left = 300\r\n"
       "    Top = 260\r\n"
       "<<<<<<< ours\r\n"
       "    Caption = 'Store'\r\n"
       "||||||| base\r\n"
       "    Caption = 'Save'\r\n"
       "=======\r\n"
       "    Caption = 'Keep'\r\n"
       ">>>>>>> theirs\r\n"
       "  end\r\n"
       "end\r\n",
       "vellox-convert: Orders.dfm: conflict in object "
       "OrderForm.SaveButton, property Caption\n"},
      {"a deletion against a change",
       "object OrderForm: TOrderForm\r\n"
       "  Left = 200\r\n"
       "  Top = 120\r\n"
       "  Caption = 'Orders'\r\n"
       "end\r\n",
       OrderText("", "    Caption = 'Keep'\r\n"),
       "object OrderForm: TOrderForm\r\n"
       "  Left = 200\r\n"
       "  Top = 120\r\n"
       "  Caption = 'Orders'\r\n"
       "<<<<<<< ours\r\n"
       "||||||| base\r\n"
       "  object SaveButton: TButton\r\n"
       "    Left = 300\r\n"
       "    Top = 260\r\n"
       "    Caption = 'Save'\r\n"
       "  end\r\n"
       "=======\r\n"
       "  object SaveButton: TButton\r\n"
       "    Left = 300\r\n"
       "    Top = 260\r\n"
       "    Caption = 'Keep'\r\n"
       "  end\r\n"
       ">>>>>>> theirs\r\n"
       "end\r\n",
       "vellox-convert: Orders.dfm: conflict in object "
       "OrderForm.SaveButton\n"},
  };
  for (const Stored stored :
       {Stored::kBinary, Stored::kText, Stored::kMigrated}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + ", " + StoredName(stored));
      const GitMerge m = MergeInGit(stored, base, c.ours, c.theirs);
      EXPECT_EQ(m.merge.exit_code, 1);
      EXPECT_EQ(m.merge.err, c.error);
      EXPECT_NE(m.merge.out.find("CONFLICT (content): Merge conflict in "
                                 "Orders.dfm"),
                std::string::npos)
          << m.merge.out;
      EXPECT_EQ(m.status, "UU Orders.dfm\n");
      EXPECT_EQ(m.result, c.expected);
    }
  }
}

// An order form of a query and two panels, the upper one holding the save
// button, and what the root holds after them.
std::string PanelsText(const std::vector<std::string>& sql,
                       const std::string& anchors, const std::string& upper,
                       const std::string& lower,
                       const std::string& after = "") {
  std::string text =
      "object OrderForm: TOrderForm\r\n"
      "  Caption = 'Orders'\r\n"
      "  Anchors = " +
      anchors +
      "\r\n"
      "  object Query: TQuery\r\n"
      "    SQL.Strings = (";
  for (const std::string& line : sql) text += "\r\n      '" + line + "'";
  return text +
         ")\r\n"
         "  end\r\n"
         "  object Upper: TPanel\r\n"
         "    Left = 8\r\n" +
         upper +
         "  end\r\n"
         "  object Lower: TPanel\r\n"
         "    Left = 100\r\n" +
         lower + "  end\r\n" + after + "end\r\n";
}

// The save button, in a panel, with lines of its own after its caption.
std::string SaveButton(const std::string& name, const std::string& more = "") {
  return "    object " + name +
         ": TButton\r\n"
         "      Left = 300\r\n"
         "      Top = 260\r\n"
         "      Caption = 'Save'\r\n" +
         more + "    end\r\n";
}

const std::vector<std::string> kSql = {"select *", "from orders",
                                       "where id = 1"};
constexpr char kAnchors[] = "[akLeft, akTop]";

// The merges that follow objects by name, renames, lists and sets, made by
// git with the driver, as binary forms, as texts and migrated on main.
TEST(GitMergeDriver, MovesRenamesListsAndSetsMergeCleanly) {
  const std::string base =
      PanelsText(kSql, kAnchors, SaveButton("SaveButton"), "");
  const CleanMerge cases[] = {
      {"a move into another panel against a resize",
       PanelsText(kSql, kAnchors, "", SaveButton("SaveButton")),
       PanelsText(kSql, kAnchors,
                  SaveButton("SaveButton", "      Width = 90\r\n"), ""),
       PanelsText(kSql, kAnchors, "",
                  SaveButton("SaveButton", "      Width = 90\r\n"))},
      {"a rename against a move",
       PanelsText(kSql, kAnchors, SaveButton("StoreButton"), ""),
       PanelsText(kSql, kAnchors, "", SaveButton("SaveButton")),
       PanelsText(kSql, kAnchors, "", SaveButton("StoreButton"))},
      {"a list's first line changed against a line appended",
       PanelsText({"select id", "from orders", "where id = 1"}, kAnchors,
                  SaveButton("SaveButton"), ""),
       PanelsText({"select *", "from orders", "where id = 1", "order by id"},
                  kAnchors, SaveButton("SaveButton"), ""),
       PanelsText({"select id", "from orders", "where id = 1", "order by id"},
                  kAnchors, SaveButton("SaveButton"), "")},
      {"set members added on both sides",
       PanelsText(kSql, "[akLeft, akTop, akRight]", SaveButton("SaveButton"),
                  ""),
       PanelsText(kSql, "[akLeft, akTop, akBottom]", SaveButton("SaveButton"),
                  ""),
       PanelsText(kSql, "[akLeft, akTop, akRight, akBottom]",
                  SaveButton("SaveButton"), "")},
  };
  ExpectCleanMergesInGit(base, cases);
}

TEST(GitMergeDriver, MovesIntoTwoParentsAndTouchingListEditsConflict) {
  const std::string base =
      PanelsText(kSql, kAnchors, SaveButton("SaveButton"), "");
  struct Case {
    const char* name;
    std::string ours, theirs, expected, error;
  } cases[] = {
      {"moves into two parents",
       PanelsText(kSql, kAnchors, "", SaveButton("SaveButton")),
       PanelsText(kSql, kAnchors, "", "",
                  "  object SaveButton: TButton\r\n"
                  "    Left = 300\r\n"
                  "    Top = 260\r\n"
                  "    Caption = 'Save'\r\n"
                  "  end\r\n"),
       PanelsText(kSql, kAnchors, "",
                  "<<<<<<< ours\r\n" + SaveButton("SaveButton") +
                      "||||||| base\r\n"
                      "=======\r\n"
                      ">>>>>>> theirs\r\n",
                  "<<<<<<< ours\r\n"
                  "||||||| base\r\n"
                  "=======\r\n"
                  "  object SaveButton: TButton\r\n"
                  "    Left = 300\r\n"
                  "    Top = 260\r\n"
                  "    Caption = 'Save'\r\n"
                  "  end\r\n"
                  ">>>>>>> theirs\r\n"),
       "vellox-convert: Orders.dfm: conflict in object "
       "OrderForm.Lower.SaveButton: moved into Lower and into OrderForm\n"},
      {"edits of a list's lines that touch",
       PanelsText({"select *", "from old_orders", "where id = 1"}, kAnchors,
                  SaveButton("SaveButton"), ""),
       PanelsText({"select *", "from orders", "where id = 2"}, kAnchors,
                  SaveButton("SaveButton"), ""),
       "object OrderForm: TOrderForm\r\n"
       "  Caption = 'Orders'\r\n"
       "  Anchors = [akLeft, akTop]\r\n"
       "  object Query: TQuery\r\n"
       "    SQL.Strings = (\r\n"
       "      'select *'\r\n"
       "<<<<<<< ours\r\n"
       "      'from old_orders'\r\n"
       "      'where id = 1'\r\n"
       "||||||| base\r\n"
       "      'from orders'\r\n"
       "      'where id = 1'\r\n"
       "=======\r\n"
       "      'from orders'\r\n"
       "      'where id = 2'\r\n"
       ">>>>>>> theirs\r\n"
       "    )\r\n"
       "  end\r\n"
       "  object Upper: TPanel\r\n"
       "    Left = 8\r\n" +
           SaveButton("SaveButton") +
           "  end\r\n"
           "  object Lower: TPanel\r\n"
           "    Left = 100\r\n"
           "  end\r\n"
           "end\r\n",
       "vellox-convert: Orders.dfm: conflict in object OrderForm.Query, "
       "property SQL.Strings, items 2 to 3\n"},
  };
  for (const Stored stored :
       {Stored::kBinary, Stored::kText, Stored::kMigrated}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + ", " + StoredName(stored));
      const GitMerge m = MergeInGit(stored, base, c.ours, c.theirs);
      EXPECT_EQ(m.merge.exit_code, 1);
      EXPECT_EQ(m.merge.err, c.error);
      EXPECT_EQ(m.status, "UU Orders.dfm\n");
      EXPECT_EQ(m.result, c.expected);
    }
  }
}

// A text form as a designer writes it, in spellings of its own: a quote
// doubled, a string split elsewhere, a hex character item, a keyword in
// upper case, LF line ends. A clean merge keeps every line theirs did not
// change as it was, and theirs' change is theirs' own line.
TEST(GitMergeDriver, CleanMergeKeepsADesignersLinesByteForByte) {
  const std::string base =
      "object OrderForm: TOrderForm\n"
      "  Caption = 'It''s ' +\n"
      "    'ours'\n"
      "  Hint = 'a'#$0D'b'\n"
      "  Visible = TRUE\n"
      "\n"
      "  OBJECT SaveButton: TButton\n"
      "    Left = 300\n"
      "    Caption = 'Save'\n"
      "  END\n"
      "end\n";
  std::string ours = base;
  ours.replace(ours.find("Left = 300"), 10, "Left = 320");
  std::string theirs = base;
  theirs.replace(theirs.find("'Save'"), 6, "'Store''s'");
  std::string expected = base;
  expected.replace(expected.find("Left = 300"), 10, "Left = 320");
  expected.replace(expected.find("    Caption = 'Save'\n"), 21,
                   "    Caption = 'Store''s'\n");
  const GitMerge m = MergeInGit(Stored::kText, base, ours, theirs);
  EXPECT_EQ(m.merge.exit_code, 0) << m.merge.err;
  EXPECT_EQ(m.status, "");
  EXPECT_EQ(m.result, expected);
}

TEST(GitMergeDriver, AFormWithMarkersLeftFailsToCompileNamingTheLine) {
  GitRepo git;
  git.Write("Marked.dfm",
            "object Form1: TForm1\r\n"
            "<<<<<<< ours\r\n"
            "  Left = 1\r\n"
            "=======\r\n"
            "  Left = 2\r\n"
            ">>>>>>> theirs\r\n"
            "end\r\n");
  const GitResult r = git.Convert({"-b", "Marked.dfm"});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "vellox-convert: Marked.dfm:2:1: unresolved conflict marker\n");
  EXPECT_EQ(r.exit_code, 1);
}
}  // namespace
}  // namespace vellox::testing
