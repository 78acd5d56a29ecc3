#include "app/convert_driver.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "app/driver.h"
#include "app/merge_driver.h"
#include "base/errors.h"
#include "formtext/failure_report.h"
#include "formtext/notation.h"
#include "formtext/picture/picture.h"
#include "formtext/to_binary/form_compiler.h"
#include "formtext/to_text/convert.h"
#include "formtext/utf8.h"

namespace vellox {

namespace {

// Status, list and error lines end in LF on every platform, so that both
// builds give the same bytes; only the text forms keep their CR LF.
constexpr char kLineEnd = '\n';

constexpr char kHelpText[] =
    "usage: vellox-convert [OPTION]... [FILE|DIR]...\n"
    "Writes the text form of each binary form FILE to standard output, one\n"
    "after the other; a FILE already in text is copied through unchanged.\n"
    "No FILE, or -, reads standard input.\n"
    "\n"
    "  -t, --to-text     binary forms to text (the default)\n"
    "  -b, --to-binary   text forms to binary; binary forms are left as they\n"
    "                    are, and --check lists each file still in text\n"
    "  -i, --in-place    replace each binary form by its text form\n"
    "  -r, --recursive   walk each DIR for files ending in .dfm (any case)\n"
    "      --check       write nothing; list each file still binary\n"
    "      --lf          LF line ends instead of CR LF on standard output\n"
    "      --utf8        text forms in UTF-8, every character readable; text\n"
    "                    forms given are written again that way\n"
    "      --code-page N\n"
    "                    the ANSI code page of the strings instead of the\n"
    "                    system's: 874, 932, 936, 949, 950, 1250 to 1258\n"
    "      --merge BASE OURS THEIRS\n"
    "                    merge two versions of a form descended from BASE\n"
    "                    into OURS, by objects and properties, as git's\n"
    "                    merge driver; exit code 1 when conflicts are marked\n"
    "      --name PATH   with --merge, the form's name in its messages\n"
    "      --marker-size N  with --merge, conflict markers of N characters\n"
    "      --svg         a picture of the form FILE (standard input without\n"
    "                    one) as its designer lays it out, SVG on standard\n"
    "                    output; with -r, FORM.svg beside each form of DIR,\n"
    "                    written only when it changed\n"
    "      --svg-diff OLD NEW\n"
    "                    a picture of NEW with what changed since OLD marked\n"
    "  -q, --quiet       with -i or --check, print nothing but errors\n"
    "  -h, --help        print this help\n"
    "      --version     print the version\n"
    "      --            end of the options\n"
    "\n"
    "Exit code: 0 all done, 1 a file failed or --check found one to convert,\n"
    "2 a usage error.\n";

enum class Mode { kStdout, kInPlace, kCheck, kPicture };

struct Options {
  const Direction* direction = &ToText();
  Mode mode = Mode::kStdout;
  bool check = false;
  bool in_place = false;
  bool recursive = false;
  bool lf = false;
  bool quiet = false;
  bool direction_given = false;
  bool merge = false;
  std::string merge_name;
  std::size_t marker_size = kDefaultMarkerSize;
  bool merge_option_given = false;
  bool utf8 = false;
  bool svg = false;
  bool svg_diff = false;
  const CodePage* code_page = nullptr;  // the system's when not given
  std::vector<std::string> inputs;
};

// A number of one to max_digits decimal digits, without a sign or a blank,
// which is how the numbers of the options are written.
bool ParseDigits(const std::string& text, std::size_t max_digits,
                 std::size_t& value) {
  if (text.empty() || text.size() > max_digits) return false;
  std::size_t v = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<std::size_t>(c - '0');
  }
  value = v;
  return true;
}

// A count from 1 to kMaxMarkerSize.
bool ParseMarkerSize(const std::string& text, std::size_t& size) {
  std::size_t v = 0;
  if (!ParseDigits(text, 4, v) || v == 0 || v > kMaxMarkerSize) return false;
  size = v;
  return true;
}

enum class Action { kRun, kHelp, kVersion, kUsageError };

struct Parsed {
  Action action = Action::kRun;
  std::string error;  // for kUsageError
  Options options;
};

Parsed UsageError(std::string message) {
  Parsed p;
  p.action = Action::kUsageError;
  p.error = std::move(message);
  return p;
}

// The page of --code-page N, or nullptr for an N that names none of the
// tables' pages.
const CodePage* CodePageOption(const std::string& n) {
  std::size_t number = 0;
  if (!ParseDigits(n, 5, number)) return nullptr;
  return TableCodePage(static_cast<std::uint32_t>(number));
}

// GNU conventions: options may come anywhere before "--", short ones may be
// bundled ("-ri"), and "-" alone is standard input.
Parsed ParseArguments(const std::vector<std::string>& args) {
  Parsed parsed;
  Options& o = parsed.options;
  bool options_ended = false;
  for (std::size_t a = 0; a < args.size(); ++a) {
    const std::string& arg = args[a];
    if (options_ended || arg == "-" || arg.empty() || arg[0] != '-') {
      o.inputs.push_back(arg);
    } else if (arg == "--") {
      options_ended = true;
    } else if (arg.compare(0, 2, "--") == 0) {
      // --code-page N or --code-page=N; --name and --marker-size likewise.
      const std::size_t equals = arg.find('=');
      const std::string option = arg.substr(0, equals);
      const bool code_page = option == "--code-page";
      if (code_page || option == "--name" || option == "--marker-size") {
        std::string value;
        if (equals != std::string::npos) {
          value = arg.substr(equals + 1);
        } else if (a + 1 < args.size()) {
          value = args[++a];
        } else {
          return UsageError(code_page ? "--code-page needs a code page number"
                                      : option + " needs a value");
        }
        if (code_page) {
          o.code_page = CodePageOption(value);
          if (o.code_page == nullptr) {
            return UsageError(UnknownCodePage(value));
          }
        } else if (option == "--name") {
          o.merge_name = value;
          o.merge_option_given = true;
        } else if (ParseMarkerSize(value, o.marker_size)) {
          o.merge_option_given = true;
        } else {
          return UsageError("--marker-size needs a number from 1 to " +
                            std::to_string(kMaxMarkerSize));
        }
      } else if (arg == "--merge") {
        o.merge = true;
      } else if (arg == "--svg") {
        o.svg = true;
      } else if (arg == "--svg-diff") {
        o.svg_diff = true;
      } else if (arg == "--to-text") {
        o.direction = &ToText();
        o.direction_given = true;
      } else if (arg == "--to-binary") {
        o.direction = &ToBinary();
        o.direction_given = true;
      } else if (arg == "--in-place") {
        o.in_place = true;
      } else if (arg == "--recursive") {
        o.recursive = true;
      } else if (arg == "--check") {
        o.check = true;
      } else if (arg == "--lf") {
        o.lf = true;
      } else if (arg == "--utf8") {
        o.utf8 = true;
      } else if (arg == "--quiet") {
        o.quiet = true;
      } else if (arg == "--help") {
        parsed.action = Action::kHelp;
        return parsed;
      } else if (arg == "--version") {
        parsed.action = Action::kVersion;
        return parsed;
      } else {
        return UsageError("unknown option " + arg);
      }
    } else {
      for (std::size_t i = 1; i < arg.size(); ++i) {
        switch (arg[i]) {
          case 't':
            o.direction = &ToText();
            o.direction_given = true;
            break;
          case 'b':
            o.direction = &ToBinary();
            o.direction_given = true;
            break;
          case 'i':
            o.in_place = true;
            break;
          case 'r':
            o.recursive = true;
            break;
          case 'q':
            o.quiet = true;
            break;
          case 'h':
            parsed.action = Action::kHelp;
            return parsed;
          default:
            return UsageError("unknown option -" + arg.substr(i, 1));
        }
      }
    }
  }
  const bool other_options = o.direction_given || o.in_place || o.check ||
                             o.lf || o.utf8 || o.quiet || o.merge ||
                             o.merge_option_given;
  if (o.svg_diff) {
    if (other_options || o.svg || o.recursive) {
      return UsageError("--svg-diff takes no other option but --code-page");
    }
    if (o.inputs.size() != 2 || (o.inputs[0] == "-" && o.inputs[1] == "-")) {
      return UsageError(
          "--svg-diff needs two files, OLD NEW, of which one may be -");
    }
    return parsed;
  }
  if (o.svg) {
    if (other_options) {
      return UsageError("--svg takes no other option but --code-page and -r");
    }
    if (o.recursive) {
      if (o.inputs.empty() ||
          std::find(o.inputs.begin(), o.inputs.end(), "-") != o.inputs.end()) {
        return UsageError(
            "--svg -r needs DIR arguments: a picture of standard input "
            "goes to standard output");
      }
      o.mode = Mode::kPicture;
    } else if (o.inputs.size() > 1) {
      return UsageError("--svg draws one FILE; -r draws the forms of a DIR");
    }
    if (o.inputs.empty()) o.inputs.push_back("-");
    return parsed;
  }
  if (o.merge) {
    if (o.direction_given || o.in_place || o.check || o.recursive || o.lf ||
        o.utf8) {
      return UsageError(
          "--merge takes none of -t, -b, -i, -r, --check, --lf, --utf8");
    }
    if (o.inputs.size() != 3 ||
        std::find(o.inputs.begin(), o.inputs.end(), "-") != o.inputs.end()) {
      return UsageError("--merge needs three files: BASE OURS THEIRS");
    }
    return parsed;
  }
  if (o.merge_option_given) {
    return UsageError("--name and --marker-size go with --merge");
  }
  if (o.in_place && o.check) {
    return UsageError("-i and --check exclude each other");
  }
  if (o.lf && (o.in_place || o.check || o.direction == &ToBinary())) {
    return UsageError("--lf applies only to text on standard output");
  }
  if (o.utf8 && (o.check || o.direction == &ToBinary())) {
    return UsageError(
        "--utf8 goes only with text written to standard output or in place");
  }
  if (o.in_place) {
    if (o.inputs.empty() ||
        std::find(o.inputs.begin(), o.inputs.end(), "-") != o.inputs.end()) {
      return UsageError(
          "-i needs FILE or DIR arguments: standard input "
          "cannot be replaced");
    }
    o.mode = Mode::kInPlace;
  } else if (o.check) {
    o.mode = Mode::kCheck;
  }
  if (o.inputs.empty()) o.inputs.push_back("-");
  return parsed;
}

bool HasFormExtension(std::string_view name) {
  static constexpr std::string_view kExtension = ".dfm";
  if (name.size() < kExtension.size()) return false;
  name.remove_prefix(name.size() - kExtension.size());
  for (std::size_t i = 0; i < kExtension.size(); ++i) {
    char c = name[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kExtension[i]) return false;
  }
  return true;
}

std::string ErrorLine(const std::string& name, const char* class_name,
                      std::string_view message) {
  std::string line = kConvertProgram;
  line += ": ";
  line += name;
  line += ": ";
  line += formtext::OneLine(message);
  line += " (";
  line += class_name;
  line += ')';
  line += kLineEnd;
  return line;
}

std::string Decimal(std::size_t value) { return std::to_string(value); }

}  // namespace

void ReadWholeFile(Platform& platform, const std::string& name,
                   formtext::OutputBuffer& bytes) {
  // Read the way the converter reads a stream, so that files beyond its
  // limit fail alike, before any large block is asked for.
  std::unique_ptr<TStream> input = platform.OpenNamedInput(name);
  formtext::ReadWholeStream(*input, bytes);
}

std::string FailureLine(const std::string& name, const Exception& e,
                        const std::string& hint) {
  // A text's report starts with its line and column, which follow the name
  // as compilers write them: NAME:LINE:COLUMN.
  const bool at_place = dynamic_cast<const EParserError*>(&e) != nullptr;
  return std::string(kConvertProgram) + ": " + name + (at_place ? ":" : ": ") +
         formtext::FailureReport(e, hint) + kLineEnd;
}

namespace {

// The picture of input, a form in either notation, into svg.
void DrawPicture(std::string_view input, formtext::OutputBuffer& compiled,
                 const CodePage& code_page, formtext::OutputBuffer& svg) {
  const std::string_view binary = formtext::BinaryFormOf(input, compiled);
  const formtext::PictureForm form(
      reinterpret_cast<const std::uint8_t*>(binary.data()), binary.size(),
      code_page);
  formtext::WritePicture(form, svg);
}

// --svg-diff OLD NEW: the picture of NEW with what changed since OLD
// marked, on standard output; 1 when either form cannot be read.
int RunPictureDiff(const std::string& old_name, const std::string& new_name,
                   const CodePage& code_page, Platform& platform) {
  formtext::OutputBuffer old_bytes;
  formtext::OutputBuffer new_bytes;
  formtext::OutputBuffer old_compiled;
  formtext::OutputBuffer new_compiled;
  formtext::OutputBuffer svg;
  // The file that failed, for its error line, and the bytes it holds once
  // they are read.
  const std::string* failing = nullptr;
  const formtext::OutputBuffer* failing_bytes = nullptr;
  // Each form is read whole before anything is drawn, so that the failure
  // of either is told of the file that holds it.
  const auto read = [&](const std::string& name, formtext::OutputBuffer& bytes,
                        formtext::OutputBuffer& compiled) {
    failing = &name;
    failing_bytes = nullptr;
    if (name == "-") {
      formtext::ReadWholeStream(*platform.OpenStandardInput(), bytes);
    } else {
      ReadWholeFile(platform, name, bytes);
    }
    failing_bytes = &bytes;
    const std::string_view binary =
        formtext::BinaryFormOf(bytes.View(), compiled);
    return std::make_unique<formtext::PictureForm>(
        reinterpret_cast<const std::uint8_t*>(binary.data()), binary.size(),
        code_page);
  };
  try {
    const std::unique_ptr<formtext::PictureForm> old_form =
        read(old_name, old_bytes, old_compiled);
    const std::unique_ptr<formtext::PictureForm> new_form =
        read(new_name, new_bytes, new_compiled);
    failing_bytes = nullptr;
    formtext::WritePictureDiff(*old_form, *new_form, svg);
  } catch (const Exception& e) {
    platform.WriteStandardError(
        FailureLine(*failing, e,
                    failing_bytes != nullptr
                        ? formtext::EitherHint(failing_bytes->View(), code_page)
                        : ""));
    return 1;
  } catch (const std::bad_alloc&) {
    platform.WriteStandardError(
        FailureLine(*failing, EOutOfMemory(kOutOfMemory)));
    return 1;
  }
  platform.WriteConsole(svg.View());
  return 0;
}

class ConvertRun {
 public:
  ConvertRun(const Options& options, Platform& platform)
      : o_(options), platform_(platform) {}

  void Argument(const std::string& arg) {
    if (arg == "-") {
      File(arg);
      return;
    }
    const std::uint32_t attributes = platform_.GetFileAttributes(arg);
    if (attributes == kInvalidFileAttributes ||
        (attributes & kFileAttributeDirectory) == 0) {
      File(arg);
    } else if (o_.recursive) {
      Walk(arg);
    } else {
      Fail(arg, EFOpenError(kIsADirectory));
    }
  }

  int Finish() {
    if (o_.mode == Mode::kInPlace && !o_.quiet) {
      WriteLine(Decimal(converted_) + " converted, " + Decimal(already_) + " " +
                o_.direction->already_there + ", " + Decimal(failed_) +
                " failed");
    }
    if (o_.mode == Mode::kPicture) {
      WriteLine(Decimal(converted_) + " written, " + Decimal(already_) +
                " not modified, " + Decimal(failed_) + " failed");
    }
    return failed_ > 0 || listed_ > 0 ? 1 : 0;
  }

 private:
  // Every file ending in .dfm under dir, in byte order of the whole path, so
  // that both platforms and every file system give the same order.
  // Directories are visited in name order, so the lines of those that
  // cannot be read come in a fixed order too.
  void Walk(const std::string& dir) {
    std::vector<std::string> found;
    std::vector<std::string> pending{dir};
    while (!pending.empty()) {
      const std::string current = std::move(pending.back());
      pending.pop_back();
      std::vector<Platform::DirectoryEntry> entries;
      try {
        entries = platform_.ListDirectory(current);
      } catch (const Exception& e) {
        Fail(current, e);
        continue;
      }
      std::sort(entries.begin(), entries.end(),
                [](const auto& a, const auto& b) { return a.name > b.name; });
      const std::string prefix = DirectoryPrefix(current);
      for (const Platform::DirectoryEntry& entry : entries) {
        if (entry.kind == Platform::EntryKind::kDirectory) {
          pending.push_back(prefix + entry.name);
        } else if (entry.kind == Platform::EntryKind::kFile &&
                   HasFormExtension(entry.name)) {
          found.push_back(prefix + entry.name);
        }
      }
    }
    std::sort(found.begin(), found.end());
    for (const std::string& name : found) File(name);
  }

  // dir with the delimiter a file name in it needs: none when dir already
  // ends in one of the platform's ("src/", "C:"), else '/', which both
  // platforms take.
  std::string DirectoryPrefix(const std::string& dir) const {
    if (!dir.empty() && platform_.ExtractFilePath(dir) == dir) return dir;
    return dir + '/';
  }

  // In place, a form that can be replaced is opened with the exclusive
  // sharing it is replaced under and held from its read to its replacement,
  // so that a save made meanwhile is neither overwritten nor lost. A
  // read-only form is only read: it may already be in the notation wanted,
  // and it is refused only when it would have to be replaced.
  bool OpensToReplace(const std::string& name) {
    return o_.mode == Mode::kInPlace &&
           (platform_.GetFileAttributes(name) & kFileAttributeReadOnly) == 0;
  }

  // The picture of a form: on standard output, or with -r as NAME.svg
  // beside it, written only when it changed.
  void Picture(const std::string& name) {
    std::unique_ptr<TStream> form;
    formtext::OutputBuffer bytes;
    formtext::OutputBuffer compiled;
    formtext::OutputBuffer svg;
    const std::string picture_name = name + ".svg";
    bool drawing = false;
    bool written = false;
    try {
      form = name == "-" ? platform_.OpenStandardInput()
                         : platform_.OpenNamedInput(name);
      formtext::ReadWholeStream(*form, bytes);
      drawing = true;
      DrawPicture(bytes.View(), compiled, RunCodePage(), svg);
      drawing = false;
      if (o_.mode == Mode::kPicture) {
        std::unique_ptr<TFileStream> output;
        written = WriteIfChanged(platform_, picture_name, svg.View(), output);
      }
    } catch (const Exception& e) {
      Fail(name, e,
           drawing ? formtext::EitherHint(bytes.View(), RunCodePage()) : "");
      return;
    } catch (const std::bad_alloc&) {
      Fail(name, EOutOfMemory(kOutOfMemory));
      return;
    }
    if (o_.mode != Mode::kPicture) {
      platform_.WriteConsole(svg.View());
      return;
    }
    ++(written ? converted_ : already_);
    WriteLine(picture_name + (written ? ": written" : ": not modified"));
  }

  const CodePage& RunCodePage() const {
    return o_.code_page != nullptr ? *o_.code_page : platform_.AnsiCodePage();
  }

  void File(const std::string& name) {
    if (o_.svg) {
      Picture(name);
      return;
    }
    // Declared in the order acquired, so that the form is let go last: a
    // form only read (standard input, too), or one held to be replaced.
    std::unique_ptr<TStream> read_only;
    std::unique_ptr<TFileStream> form;
    formtext::OutputBuffer bytes;
    formtext::OutputBuffer compiled;
    formtext::OutputBuffer converted;
    std::string_view input;
    std::string_view output;
    bool converting = false;
    bool respelling = false;
    bool already = false;
    const CodePage& code_page = RunCodePage();
    const formtext::Spelling spelling =
        o_.utf8 ? formtext::Spelling::kUtf8 : formtext::Spelling::kCodePage;
    // A file's failure is its own: it gets its error line and the run goes
    // on with the next file, so this is the one place below the entry that
    // catches.
    try {
      const bool replaceable = name != "-" && OpensToReplace(name);
      if (replaceable) {
        form = platform_.OpenOutput(name);
        formtext::ReadWholeStream(*form, bytes);
      } else {
        read_only = name == "-" ? platform_.OpenStandardInput()
                                : platform_.OpenNamedInput(name);
        formtext::ReadWholeStream(*read_only, bytes);
      }
      input = bytes.View();
      already = o_.direction->is_target(input);
      if (already && o_.utf8) {
        // A text form is compiled and written again, so that texts of
        // either spelling read alike.
        respelling = true;
        ToBinary().convert(input, compiled, code_page, spelling);
        ToText().convert(compiled.View(), converted, code_page, spelling);
        respelling = false;
        already = converted.View() == input;
      } else if (!already && o_.mode != Mode::kCheck) {
        converting = true;
        o_.direction->convert(input, converted, code_page, spelling);
        converting = false;
      }
      output = already ? input : converted.View();
      if (!already && o_.mode == Mode::kInPlace) {
        if (!replaceable) throw EFOpenError(CannotOpenFile(name));
        if (o_.utf8) CheckReadsBack(converted.View());
        platform_.ReplaceFile(form, converted.Data(), converted.Length());
      }
    } catch (const Exception& e) {
      if (!respelling || o_.mode != Mode::kStdout) {
        Fail(name, e,
             converting ? o_.direction->failure_hint(input, code_page) : "");
        return;
      }
      // On standard output the text is a view, which one text that does not
      // compile must not stop: it goes through as it is.
      Report(name, e);
      output = input;
    } catch (const std::bad_alloc&) {
      Fail(name, EOutOfMemory(kOutOfMemory));
      return;
    }
    // Console failures are outside the file's own: they end the run.
    switch (o_.mode) {
      case Mode::kStdout:
        WriteText(output);
        break;
      case Mode::kInPlace:
        ++(already ? already_ : converted_);
        if (!o_.quiet) {
          WriteLine(name + ": " +
                    (already ? o_.direction->already_there : "converted"));
        }
        break;
      case Mode::kCheck:
        if (!already) {
          ++listed_;
          if (!o_.quiet) WriteLine(name);
        }
        break;
      case Mode::kPicture:
        // Pictures take Picture() instead.
        break;
    }
  }

  // Names are written as the bytes they are stored as, and after the
  // byte-order mark the compiler reads only UTF-8: a name of an older
  // form's code page would leave a file in place that no longer compiles.
  // On standard output the text is a view and goes out as it is.
  static void CheckReadsBack(std::string_view text) {
    const auto* begin = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto* end = begin + text.size();
    if (formtext::FindMalformedUtf8(begin, end) != end) {
      throw EWriteError(kNameNotUtf8InPlace);
    }
  }

  void WriteText(std::string_view text) {
    if (!o_.lf) {
      platform_.WriteConsole(text);
      return;
    }
    // Every CR LF pair becomes LF; a CR on its own stays.
    std::string lf;
    lf.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
        continue;
      }
      lf += text[i];
    }
    platform_.WriteConsole(lf);
  }

  void WriteLine(std::string line) {
    line += kLineEnd;
    platform_.WriteConsole(line);
  }

  void Fail(const std::string& name, const Exception& e,
            const std::string& hint = std::string()) {
    ++failed_;
    Report(name, e, hint);
  }

  // The error line of a file on standard error.
  void Report(const std::string& name, const Exception& e,
              const std::string& hint = std::string()) {
    platform_.WriteStandardError(FailureLine(name, e, hint));
  }

  const Options& o_;
  Platform& platform_;
  std::size_t converted_ = 0;
  std::size_t already_ = 0;
  std::size_t failed_ = 0;
  std::size_t listed_ = 0;
};

int RunParsed(const Parsed& parsed, Platform& platform) {
  switch (parsed.action) {
    case Action::kHelp:
      platform.WriteConsole(kHelpText);
      return 0;
    case Action::kVersion:
      platform.WriteConsole(std::string(kConvertVersion) + kLineEnd);
      return 0;
    case Action::kUsageError:
      platform.WriteStandardError(std::string(kConvertProgram) + ": " +
                                  parsed.error + kLineEnd + kConvertUsage +
                                  kLineEnd);
      return 2;
    case Action::kRun:
      break;
  }
  const Options& o = parsed.options;
  if (o.svg_diff) {
    return RunPictureDiff(
        o.inputs[0], o.inputs[1],
        o.code_page != nullptr ? *o.code_page : platform.AnsiCodePage(),
        platform);
  }
  if (o.merge) {
    return RunMerge({o.inputs[0], o.inputs[1], o.inputs[2],
                     o.merge_name.empty() ? o.inputs[1] : o.merge_name,
                     o.marker_size, o.quiet, o.code_page},
                    platform);
  }
  ConvertRun run(parsed.options, platform);
  for (const std::string& input : parsed.options.inputs) run.Argument(input);
  return run.Finish();
}

bool IsText(std::string_view input) {
  return formtext::NotationOf(input) == formtext::Notation::kText;
}

void BinaryToText(std::string_view input, formtext::OutputBuffer& out,
                  const CodePage& code_page, formtext::Spelling spelling) {
  out.Bound(formtext::TextBound(input.size()), kTextPastBound);
  formtext::ConvertFormBytes(
      reinterpret_cast<const std::uint8_t*>(input.data()), input.size(), out,
      code_page, spelling);
}

// A signature without the resource header before it is no form that the
// text direction reads, so neither direction takes it for binary.
std::string HeaderlessTextHint(std::string_view input,
                               const CodePage& /*code_page*/) {
  return formtext::HeaderlessHint(input);
}

bool IsBinary(std::string_view input) {
  return formtext::NotationOf(input) == formtext::Notation::kBinary;
}

void TextToBinary(std::string_view input, formtext::OutputBuffer& out,
                  const CodePage& /*code_page*/,
                  formtext::Spelling /*spelling*/) {
  // The runs of a text hold the bytes of the binary's strings as they are;
  // no code page is asked.
  formtext::CompileFormText(reinterpret_cast<const std::uint8_t*>(input.data()),
                            input.size(), out);
}

}  // namespace

const Direction& ToBinary() {
  static const Direction direction{IsBinary, TextToBinary, HeaderlessTextHint,
                                   "already binary"};
  return direction;
}

const Direction& ToText() {
  static const Direction direction{IsText, BinaryToText, formtext::LineEndHint,
                                   "already text"};
  return direction;
}

int RunConvert(const std::vector<std::string>& args, Platform& platform) {
  const Parsed parsed = ParseArguments(args);
  try {
    const int code = RunParsed(parsed, platform);
    platform.FlushConsole();
    return code;
  } catch (const EInOutError& e) {
    // A reader that went away wants nothing more, not even an error line.
    if (!platform.ConsoleReaderGone()) {
      platform.WriteStandardError(
          ErrorLine("standard output", e.ClassName(), e.Message()));
    }
    return 1;
  }
}

}  // namespace vellox
