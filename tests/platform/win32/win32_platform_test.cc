// The Win32 platform layer against the real API (under Wine on our
// machines): search filter, sharing modes, stream sizes, the EWin32Error
// text, names and the double-byte code page.
//
// The Win32Japanese tests need the process to run under code page 932 (Wine:
// LC_ALL=ja_JP.UTF-8); the others run under any code page.

#include <windows.h>
// <windows.h> maps these names onto their A/W variants; Platform uses them as
// method names of its own.
#undef GetFileAttributes
#undef ReplaceFile
#undef WriteConsole

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/errors.h"
#include "platform/platform.h"
#include "platform/process.h"
#include "tests/testing/expect_throw.h"

namespace vellox {
namespace {

namespace fs = std::filesystem;

// A fresh folder under the system's temporary folder, removed with all it
// holds, attributes notwithstanding.
class TempDir {
 public:
  // The process id keeps runs at the same time apart, and the serial keeps apart the folders of
  // one process. The count is raised before use, so the first folder ends in "-1".
  TempDir() {
    static int serial = 0;
    path_ = (fs::temp_directory_path() /
             ("vellox-" + std::to_string(::GetCurrentProcessId()) + "-" +
              std::to_string(++serial)))
                .string();
    fs::create_directories(path_);
  }
  ~TempDir() {
    // With an error code these calls report a failure instead of throwing, since an exception
    // leaving a destructor ends the process.
    std::error_code ec;
    // Windows can refuse to delete a read-only file, and some tests leave one, so the attributes
    // are cleared before the removal.
    for (const auto& e : fs::recursive_directory_iterator(path_, ec)) {
      ::SetFileAttributesA(e.path().string().c_str(), FILE_ATTRIBUTE_NORMAL);
    }
    fs::remove_all(path_, ec);
  }
  // A copy would remove the folder while the other object still uses it.
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // An empty name gives the folder with a final backslash, the form the directory listings below
  // pass on.
  std::string operator/(const std::string& name) const {
    return path_ + "\\" + name;
  }

 private:
  std::string path_;
};

// The stream closes on return, so its handle is gone before a test opens the file with a narrower
// sharing mode. A failed ASSERT leaves only this helper; the test itself goes on.
void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
  ASSERT_TRUE(out.good()) << path;
}

std::vector<std::string> Sorted(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  return names;
}

// Of the attributes set here, only hidden and system keep a file out of the result; read-only and
// archive do not. folder.dfm fits the mask and is dropped as a directory, while other.txt fails
// the mask itself.
TEST(Win32Search, SkipsHiddenSystemAndDirectoryEntries) {
  TempDir dir;
  for (const char* name : {"a.dfm", "hidden.dfm", "system.dfm", "ro.dfm",
                           "archive.dfm", "other.txt"}) {
    WriteFile(dir / name, "x");
  }
  ASSERT_TRUE(::SetFileAttributesA((dir / "hidden.dfm").c_str(),
                                   FILE_ATTRIBUTE_HIDDEN));
  ASSERT_TRUE(::SetFileAttributesA((dir / "system.dfm").c_str(),
                                   FILE_ATTRIBUTE_SYSTEM));
  ASSERT_TRUE(::SetFileAttributesA((dir / "ro.dfm").c_str(),
                                   FILE_ATTRIBUTE_READONLY));
  ASSERT_TRUE(::SetFileAttributesA((dir / "archive.dfm").c_str(),
                                   FILE_ATTRIBUTE_ARCHIVE));
  fs::create_directory(dir / "folder.dfm");
  auto platform = MakePlatform();
  EXPECT_EQ(Sorted(platform->FindFiles(dir / "*.dfm")),
            (std::vector<std::string>{"a.dfm", "archive.dfm", "ro.dfm"}));
  // Giving the full name instead of a wildcard does not get a hidden file past the filter.
  EXPECT_EQ(platform->FindFiles(dir / "hidden.dfm"),
            std::vector<std::string>{});
  // A missing folder and an empty mask give an empty list, not an exception.
  EXPECT_EQ(platform->FindFiles(dir / "missing\\*.dfm"),
            std::vector<std::string>{});
  EXPECT_EQ(platform->FindFiles(""), std::vector<std::string>{});
}

// Unlike FindFiles, the listing keeps hidden files and directories and tells them apart by kind.
TEST(Win32ListDirectory, ListsHiddenEntriesWithTheirKinds) {
  TempDir dir;
  WriteFile(dir / "a.dfm", "x");
  WriteFile(dir / "hidden.dfm", "x");
  ASSERT_TRUE(::SetFileAttributesA((dir / "hidden.dfm").c_str(),
                                   FILE_ATTRIBUTE_HIDDEN));
  fs::create_directory(dir / "sub");
  auto platform = MakePlatform();
  std::vector<Platform::DirectoryEntry> entries =
      platform->ListDirectory(dir / "");
  // The listing's order is not part of what is checked, so the entries are sorted before they are
  // compared by index.
  std::sort(entries.begin(), entries.end(),
            [](const auto& a, const auto& b) { return a.name < b.name; });
  // The indexing below needs three entries, so a wrong count stops the test here. It also shows
  // that "." and ".." are left out.
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].name, "a.dfm");
  EXPECT_EQ(entries[0].kind, Platform::EntryKind::kFile);
  EXPECT_EQ(entries[1].name, "hidden.dfm");
  EXPECT_EQ(entries[1].kind, Platform::EntryKind::kFile);
  EXPECT_EQ(entries[2].name, "sub");
  EXPECT_EQ(entries[2].kind, Platform::EntryKind::kDirectory);
  // Without its final delimiter the name means the same directory.
  std::string bare = dir / "sub";
  // sub is empty, so a count of 0 means that its contents were listed and not the entry sub
  // itself.
  EXPECT_EQ(platform->ListDirectory(bare).size(), 0u);
  EXPECT_RAISES(EFOpenError, [&] { platform->ListDirectory(dir / "none"); },
                "Cannot open directory " + (dir / "none"));
}

TEST(Win32ReplaceFile, ReplacesWholeKeepingAttributesAndLeavesNoTemporary) {
  TempDir dir;
  const std::string name = dir / "Form.dfm";
  WriteFile(name, "binary form");
  // Neither attribute is what a newly made file has by itself in full, so a replacement has to
  // carry them over from the old file.
  ASSERT_TRUE(::SetFileAttributesA(name.c_str(), FILE_ATTRIBUTE_HIDDEN |
                                                     FILE_ATTRIBUTE_ARCHIVE));
  auto platform = MakePlatform();
  std::unique_ptr<TFileStream> file = platform->OpenOutput(name);
  // The length is given apart from the text, so the literal's final zero byte is not written.
  platform->ReplaceFile(file, "text", 4);
  file.reset();
  std::ifstream in(name, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "text");
  // Only the two attributes set above are compared; others the file system may add do not matter.
  EXPECT_EQ(::GetFileAttributesA(name.c_str()) &
                (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE),
            static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
  std::vector<std::string> names;
  // Any temporary used for the replacement would show up as a second name.
  for (const auto& e : fs::directory_iterator(dir / "")) {
    names.push_back(e.path().filename().string());
  }
  EXPECT_EQ(names, std::vector<std::string>{"Form.dfm"});
}

// A form held for replacement admits nobody else from its read to its
// replacement, which takes place while it is still held.
TEST(Win32ReplaceFile, HeldFormAdmitsNobodyAndIsReplacedWhileHeld) {
  TempDir dir;
  const std::string name = dir / "Form.dfm";
  WriteFile(name, "binary form");
  auto platform = MakePlatform();
  std::unique_ptr<TFileStream> file = platform->OpenOutput(name);
  // "binary form" is 11 bytes and the array has no room for a zero byte, so the string below is
  // built with an explicit size.
  char bytes[11];
  file->ReadBuffer(bytes, sizeof bytes);
  EXPECT_EQ(std::string(bytes, sizeof bytes), "binary form");
  // This request shares everything, so a refusal must come from the way the platform opened the
  // file.
  const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  EXPECT_EQ(::CreateFileA(name.c_str(), GENERIC_READ, share,
                          /*security=*/nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, /*template_file=*/nullptr),
            INVALID_HANDLE_VALUE);
  // The code tells a sharing refusal from other failures, such as a missing file, which return the
  // same invalid handle.
  EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  platform->ReplaceFile(file, "text", 4);
  // ReplaceFile takes the pointer by reference and leaves it empty. With the hold gone, the plain
  // stream below can open the file.
  EXPECT_EQ(file, nullptr);
  std::ifstream in(name, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "text");
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir / "")) {
    names.push_back(e.path().filename().string());
  }
  EXPECT_EQ(names, std::vector<std::string>{"Form.dfm"});
}

// Backslash, slash and colon all end a directory part, and the last of them counts:
// "C:\a\b/c.x.dfm" splits after the slash. A dot before that delimiter starts no extension, so
// "C:.d:x" has none, while a final dot is an extension by itself.
TEST(Win32Names, DirectoryPartAndExtension) {
  auto platform = MakePlatform();
  struct Case {
    std::string name, path, ext;
  } cases[] = {
      {"Main.dfm", "", ".dfm"},
      {"forms\\Main.dfm", "forms\\", ".dfm"},
      {"forms/Main.dfm", "forms/", ".dfm"},
      {"C:Main.dfm", "C:", ".dfm"},
      {"C:\\a\\b/c.x.dfm", "C:\\a\\b/", ".dfm"},
      {"dir.d\\name", "dir.d\\", ""},
      {"dir.d/name", "dir.d/", ""},
      {"C:.d:x", "C:.d:", ""},
      {"Main.dfm.bak", "", ".bak"},
      {"Main.", "", "."},
      {".dfm", "", ".dfm"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(platform->ExtractFilePath(c.name), c.path);
    EXPECT_EQ(platform->ExtractFileExt(c.name), c.ext);
  }
}

// By byte values 'B' (0x42) would come before 'a' (0x61), so the first two checks fail for a
// comparison that heeds case.
TEST(Win32Names, ListOrderIgnoresCase) {
  auto platform = MakePlatform();
  EXPECT_LT(platform->CompareFileNames("a.dfm", "B.dfm"), 0);
  EXPECT_GT(platform->CompareFileNames("B.dfm", "a.dfm"), 0);
  EXPECT_EQ(platform->CompareFileNames("MAIN.DFM", "main.dfm"), 0);
  EXPECT_LT(platform->CompareFileNames("a", "ab"), 0);
  EXPECT_EQ(platform->CompareFileNames("", ""), 0);
}

// Each block's streams close at its end, so that one block's holds do not cause the refusals of
// the next.
TEST(Win32Files, SharingModes) {
  TempDir dir;
  const std::string form = dir / "Main.dfm";
  const std::string text = dir / "Main.dfm.txt";
  WriteFile(form, "form");
  WriteFile(text, "text");
  auto platform = MakePlatform();
  {
    // Readers share the input.
    auto first = platform->OpenInput(form);
    auto second = platform->OpenInput(form);
    // Both readers are still open here, and they keep out opening for output as well as creating.
    EXPECT_RAISES(EFOpenError, [&] { platform->OpenOutput(form); },
                  "Cannot open file " + form);
    EXPECT_RAISES(EFCreateError, [&] { platform->CreateOutput(form); },
                  "Cannot create file " + form);
  }
  {
    // A text file open for the tool admits nobody else.
    auto output = platform->OpenOutput(text);
    EXPECT_RAISES(EFOpenError, [&] { platform->OpenInput(text); },
                  "Cannot open file " + text);
    EXPECT_RAISES(EFOpenError, [&] { platform->OpenOutput(text); },
                  "Cannot open file " + text);
  }
  {
    // A newly created file is held in the same way, even against readers.
    auto created = platform->CreateOutput(dir / "New.txt");
    EXPECT_RAISES(EFOpenError,
                  [&] { platform->OpenInput(dir / "New.txt"); },
                  "Cannot open file " + (dir / "New.txt"));
  }
  EXPECT_RAISES(EFOpenError, [&] { platform->OpenInput(dir / "missing"); },
                "Cannot open file " + (dir / "missing"));
  // OpenOutput takes existing files only; making one is left to CreateOutput.
  EXPECT_RAISES(EFOpenError, [&] { platform->OpenOutput(dir / "missing"); },
                "Cannot open file " + (dir / "missing"));
  fs::create_directory(dir / "folder");
  EXPECT_RAISES(EFCreateError,
                [&] { platform->CreateOutput(dir / "folder"); },
                "Cannot create file " + (dir / "folder"));
}

TEST(Win32Files, CreateEmptiesAnExistingFile) {
  TempDir dir;
  WriteFile(dir / "t.txt", "old content");
  auto platform = MakePlatform();
  auto stream = platform->CreateOutput(dir / "t.txt");
  EXPECT_EQ(stream->Size(), 0);
  EXPECT_EQ(stream->Position(), 0);
}

// The position moves only when it would lie past the new end. After ten bytes it is 10, and a cut
// to 4 pulls it to 4; from 2, a cut to 3 leaves it at 2.
TEST(Win32Files, SetSizeCutsTheFileAndPullsBackThePosition) {
  TempDir dir;
  auto platform = MakePlatform();
  auto stream = platform->CreateOutput(dir / "t.txt");
  stream->WriteBuffer("0123456789", 10);
  stream->SetSize(4);
  EXPECT_EQ(stream->Size(), 4);
  EXPECT_EQ(stream->Position(), 4);
  stream->SetPosition(2);
  stream->SetSize(3);
  EXPECT_EQ(stream->Position(), 2);
  stream->SetPosition(0);
  char bytes[3];
  stream->ReadBuffer(bytes, 3);
  EXPECT_EQ(std::string(bytes, 3), "012");
  // The three bytes just read put the position at the end, so even one byte more raises instead of
  // coming back short.
  EXPECT_RAISES(EReadError, [&] { stream->ReadBuffer(bytes, 1); },
                "Stream read error");
  stream->SetSize(0);
  EXPECT_EQ(stream->Size(), 0);
  EXPECT_EQ(stream->Position(), 0);
}

TEST(Win32Files, RefusedSetSizeRaisesWin32ErrorWithTheSystemText) {
  TempDir dir;
  WriteFile(dir / "Main.dfm", "form");
  auto platform = MakePlatform();
  // Opened for reading only, so the system refuses to cut it.
  auto input = platform->OpenInput(dir / "Main.dfm");
  // The code and its text differ between systems, so the message is taken apart by hand instead of
  // being compared whole.
  try {
    input->SetSize(0);
    ADD_FAILURE() << "SetSize on a read-only handle raised nothing";
  } catch (const EWin32Error& e) {
    // Windows answers ERROR_ACCESS_DENIED, Wine ERROR_INVALID_PARAMETER.
    const std::string& message = e.Message();
    const std::string head = "Win32 Error.  Code: ";
    ASSERT_EQ(message.substr(0, head.size()), head);
    // The head is 20 characters long, so for code 5 the digit stands at index 20 and digits_end is
    // 21. The system's text then starts at 23, after the dot and the newline.
    const std::size_t digits_end =
        message.find_first_not_of("0123456789", head.size());
    // Equality would mean that no digit follows the head.
    ASSERT_NE(digits_end, head.size()) << message;
    ASSERT_EQ(message.substr(digits_end, 2), ".\n") << message;
    // The system's text for the code, without its line end.
    const std::string text = message.substr(digits_end + 2);
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
    EXPECT_STREQ(e.ClassName(), "EWin32Error");
  }
  // The refused cut leaves the four bytes of "form" in place.
  EXPECT_EQ(input->Size(), 4);
}

TEST(Win32Attributes, ReportsWhatTheSystemHas) {
  TempDir dir;
  WriteFile(dir / "ro.txt", "x");
  ASSERT_TRUE(::SetFileAttributesA((dir / "ro.txt").c_str(),
                                   FILE_ATTRIBUTE_READONLY));
  fs::create_directory(dir / "folder");
  auto platform = MakePlatform();
  // Other attribute bits may be set as well, so only the one in question is tested.
  EXPECT_NE(platform->GetFileAttributes(dir / "ro.txt") &
                FILE_ATTRIBUTE_READONLY,
            0u);
  EXPECT_NE(platform->GetFileAttributes(dir / "folder") &
                kFileAttributeDirectory,
            0u);
  EXPECT_EQ(platform->GetFileAttributes(dir / "missing"),
            kInvalidFileAttributes);

  // The error mode belongs to the whole process, so the old value is kept and set again below for
  // the tests that follow.
  const std::uint32_t before = platform->SetErrorMode(kSemFailCriticalErrors);
  EXPECT_EQ(::GetErrorMode() & SEM_FAILCRITICALERRORS,
            static_cast<UINT>(SEM_FAILCRITICALERRORS));
  EXPECT_EQ(platform->SetErrorMode(before), kSemFailCriticalErrors);
  EXPECT_EQ(::GetErrorMode(), before);
}

// This ties the test to the name of its own executable; renaming the build target means changing
// it here too.
TEST(Win32Process, ModuleNameIsTheFileNameAlone) {
  EXPECT_EQ(ModuleName(), "win32_platform_tests.exe");
}

TEST(Win32Japanese, TrailBytesAreNoDelimiters) {
  // Under another code page the bytes below would mean other characters, so the test stops here.
  ASSERT_EQ(::GetACP(), 932u) << "run with LC_ALL=ja_JP.UTF-8 under Wine";
  auto platform = MakePlatform();
  const CodePage& page = platform->AnsiCodePage();
  ASSERT_TRUE(page.IsDoubleByte());
  EXPECT_TRUE(page.IsLeadByte(0x83));
  EXPECT_FALSE(page.IsLeadByte('a'));
  // One byte above 0x7F can be a whole character in this page, so the high bit alone does not mark
  // a lead byte.
  EXPECT_FALSE(page.IsLeadByte(0xB1));  // a half-width katakana
  // U+30BD is 0x83 0x5C: its second byte has the value of '\'.
  struct Case {
    std::string name, path, ext;
  } cases[] = {
      {"\x83\x5C.dfm", "", ".dfm"},
      {"\x83\x5C\\a.dfm", "\x83\x5C\\", ".dfm"},
      {"d\\\x83\x5C", "d\\", ""},
      {"a.\x83\x5C", "", ".\x83\x5C"},
      {"a.b\\\x83\x5C", "a.b\\", ""},
      // A lead byte at the very end has no second byte to take.
      {"d\\\x83", "d\\", ""},
  };
  // In "a.b\" followed by 0x83 0x5C, the delimiter is the backslash at index 3. A scan by single
  // bytes would take the 0x5C at index 5 and return the whole name as the path.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(platform->ExtractFilePath(c.name), c.path);
    EXPECT_EQ(platform->ExtractFileExt(c.name), c.ext);
  }
  const std::uint16_t wide[] = {0x3042, 'a', 0x00A7};
  // The literal is split because a hex escape takes every hex digit after it, and the 'a' would
  // become part of \xA0. The units give 82 A0, 61 and 81 98, so one to two bytes each.
  EXPECT_EQ(page.FromWide(wide, 3), "\x82\xA0" "a\x81\x98");
}

}  // namespace
}  // namespace vellox
