/*
 * Writes the text of each form file found by the argument patterns into a file beside it, whose
 * name is the form's plus ".txt", and rewrites that file only when its bytes differ. RunTool
 * expands one pattern at a time, drops backups, sorts the names and hands them to ConvertFile,
 * which converts the whole form in memory before WriteIfChanged opens the text file. Nothing here
 * catches exceptions, so a failing file ends the run with its console line unfinished.
 */
#include "app/driver.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "common/file_helpers.h"
#include "formtext/to_text/convert.h"
#include "platform/string_list.h"

namespace vellox {

namespace {

constexpr std::size_t kComparePass = 4096;

// The extension is expected with its dot, and only ASCII letters are folded: ".Bak" matches,
// ".bak1" fails on its length.
bool IsBackupExtension(const std::string& ext) {
  static const char kBak[] = ".BAK";
  if (ext.size() != 4) return false;
  for (std::size_t i = 0; i < 4; ++i) {
    char c = ext[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != kBak[i]) return false;
  }
  return true;
}

void WriteLine(Platform& platform, std::string_view text) {
  std::string line(text);
  line += platform.ConsoleLineEnd();
  platform.WriteConsole(line);
}

}  // namespace

// Equal sizes are settled first, so no read asks for more than the file holds. For 10000 bytes the
// passes are 4096, 4096 and 1808; two empty inputs match without a read.
bool StreamsMatch(std::string_view form_text, TStream& text_file) {
  if (text_file.Size() != static_cast<std::int64_t>(form_text.size())) {
    return false;
  }
  text_file.SetPosition(0);
  char file_buffer[kComparePass];
  for (std::size_t done = 0; done < form_text.size();) {
    const std::size_t len = std::min(kComparePass, form_text.size() - done);
    text_file.ReadBuffer(file_buffer, len);
    if (std::memcmp(form_text.data() + done, file_buffer, len) != 0) {
      return false;
    }
    done += len;
  }
  return true;
}

void ConvertFile(Platform& platform, const std::string& name) {
  platform.WriteConsole("- " + name + ": ");
  const std::string text_file_name = name + ".txt";
  {
    // Declared in the order acquired, so they are released output stream
    // first, then the text, then the input.
    std::unique_ptr<TFileStream> input = platform.OpenInput(name);
    formtext::OutputBuffer form_text;
    formtext::ConvertFormResource(*input, form_text, platform.AnsiCodePage());

    std::unique_ptr<TFileStream> output;
    if (!WriteIfChanged(platform, text_file_name, form_text.View(), output)) {
      WriteLine(platform, "not modified");
      return;
    }
  }
  WriteLine(platform, "OK");
}

// The stream is left open in output whichever result is returned, so the caller decides when it is
// released.
bool WriteIfChanged(Platform& platform, const std::string& name,
                    std::string_view bytes,
                    std::unique_ptr<TFileStream>& output) {
  if (IsExistingFile(platform, name)) {
    output = platform.OpenOutput(name);
    if (StreamsMatch(bytes, *output)) return false;
    // The comparison may have moved the position, so it goes back to the start before the rewrite.
    output->SetPosition(0);
  } else {
    output = platform.CreateOutput(name);
  }
  platform.RewriteOutput(output, bytes.data(), bytes.size());
  return true;
}

int RunTool(const std::vector<std::string>& args, Platform& platform) {
  WriteLine(platform, kBanner);
  if (args.empty() || args[0] == "/?") {
    WriteLine(platform, kUsage);
    return 1;
  }
  std::int32_t matched_pattern_count = 0;
  for (const std::string& pattern : args) {
    // The list lives for one pattern, so a file that two patterns match is processed twice.
    TStringList files([&platform](std::string_view a, std::string_view b) {
      return platform.CompareFileNames(a, b);
    });
    std::vector<std::string> entries = platform.FindFiles(pattern);
    if (entries.empty()) {
      WriteLine(platform, "No files matching \"" + pattern + "\" found.");
      continue;
    }
    const std::string dir = platform.ExtractFilePath(pattern);
    std::vector<std::string> names;
    names.reserve(entries.size());
    for (const std::string& entry : entries) {
      if (IsBackupExtension(platform.ExtractFileExt(entry))) continue;
      names.push_back(dir + entry);
    }
    // Added in their final order, each name goes to the end of the list
    // instead of moving half of it. The sort is stable, so of names the list
    // takes for one, the first the search yielded still comes first and is
    // the one kept.
    std::stable_sort(names.begin(), names.end(),
                     [&platform](const std::string& a, const std::string& b) {
                       return platform.CompareFileNames(a, b) < 0;
                     });
    for (std::string& name : names) files.Add(std::move(name));
    for (const std::string& file : files) ConvertFile(platform, file);
    // Patterns are counted, not files: one that finds only backups still counts, and the exit code
    // is then 0, not 2.
    ++matched_pattern_count;
  }
  return matched_pattern_count == 0 ? 2 : 0;
}

}  // namespace vellox
