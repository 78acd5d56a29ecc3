// The C API's options, errors, one-call conversions, merge, pictures and
// notation test (the tree is in tree.cc).

#include <cstddef>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/errors.h"
#include "formtext/failure_report.h"
#include "formtext/merge/form_merge.h"
#include "formtext/merge/form_version.h"
#include "formtext/notation.h"
#include "formtext/output_buffer.h"
#include "formtext/picture/picture.h"
#include "formtext/to_binary/form_compiler.h"
#include "formtext/to_text/convert.h"
#include "lib/handles.h"
#include "platform/platform.h"
#include "vellox/vellox.h"

namespace {

using vellox::formtext::OutputBuffer;

// Owns its three strings, since the conflict accessors hand out c_str() pointers into them that
// must stay valid until the result is freed. The vector holding these is not touched once
// RunResult returns.
struct Conflict {
  std::string object;
  std::string property;
  std::string text;
};

}  // namespace

// One of two states by the time a caller sees it: ok with data engaged and error unused, or not ok
// with data disengaged, conflicts empty and error filled. Accessors must test ok before they
// dereference data.
struct vellox_result {
  bool ok = false;
  // Let go as soon as a call fails, with what was written so far.
  std::optional<OutputBuffer> data{std::in_place};
  vellox_error error;
  std::vector<Conflict> conflicts;
};

namespace vellox::lib {

namespace {

// git's conflict markers are seven characters long unless it says
// otherwise, and vellox-convert takes up to 1000.
constexpr std::size_t kDefaultMarkerSize = 7;
constexpr std::size_t kMaxMarkerSize = 1000;
// The limits are spelled out here by hand, so a change to kMaxMarkerSize needs this text changed
// with it.
constexpr char kMarkerSizeOutOfRange[] =
    "a marker size needs a number from 1 to 1000";

// Copies field from the caller's options when all of it lies within the
// size the caller's struct has.
template <typename Field>
void ReadField(const vellox_options& options, std::size_t offset,
               Field& field) {
  // The first test keeps the unsigned subtraction from wrapping. A field cut off partway counts as
  // absent and keeps the value it had. With a 64-bit size_t names_utf8 lies at offset 24, so a
  // caller whose struct ends there passes 24, 24 - 24 = 0 is less than 4, and nothing is copied.
  if (options.size < offset || options.size - offset < sizeof field) return;
  std::memcpy(&field, reinterpret_cast<const char*>(&options) + offset,
              sizeof field);
}

// The hint for a failed input, chosen by how that input was being read when the failure came.
// kBinary and kEither dereference code_page, so whoever sets those readings must give a page;
// kText never looks at it. A source left at kOther gives no hint.
std::string HintOf(const FailureSource& source) {
  using Reading = FailureSource::Reading;
  switch (source.reading) {
    case Reading::kBinary:
      return formtext::LineEndHint(source.input, *source.code_page);
    case Reading::kText:
      return formtext::HeaderlessHint(source.input);
    case Reading::kEither:
      return formtext::EitherHint(source.input, *source.code_page);
    case Reading::kOther:
      break;
  }
  return std::string();
}

void Append(OutputBuffer& out, std::string_view bytes) {
  // An empty view may have a null pointer, which memcpy must not be given even for zero bytes.
  if (bytes.empty()) return;
  const OutputBuffer::Span room = out.Room(bytes.size());
  std::memcpy(room.begin, bytes.data(), bytes.size());
  // Commit takes the end of what was written, not a count; until then the bytes copied into the
  // room are not part of the buffer's contents.
  out.Commit(room.begin + bytes.size());
}

// Every CR LF pair of out becomes LF; a CR on its own stays. The text is
// the buffer's own memory, so it is moved down in place.
void ToLf(OutputBuffer& out) {
  char* const text = const_cast<char*>(out.Data());
  const std::size_t size = out.Length();
  std::size_t kept = 0;
  // kept never passes i, so a write cannot reach a character still to be read. Only a CR directly
  // before an LF is dropped: for "a", CR, CR, LF the first CR is followed by a CR and stays, the
  // second goes, and "a", CR, LF is left. The i + 1 test keeps a CR at the very end from reading
  // past the text.
  for (std::size_t i = 0; i < size; ++i) {
    if (text[i] == '\r' && i + 1 < size && text[i + 1] == '\n') continue;
    text[kept++] = text[i];
  }
  out.Truncate(kept);
}

// A result, or NULL when there is no memory for one; work(result, source)
// fills an ok one.
template <typename Work>
vellox_result* RunResult(Work&& work) noexcept {
  auto* result = new (std::nothrow) vellox_result;
  if (result == nullptr) return nullptr;
  bool stored = true;
  result->ok = Guard(result->error, stored,
                     [&](FailureSource& source) { work(*result, source); });
  if (!result->ok) {
    // With the error itself not stored there is nothing to report from, so the result is given up
    // for NULL, which the accessors read as the out-of-memory error.
    if (!stored) {
      delete result;
      return nullptr;
    }
    // The text of a failed call is not part of its result.
    result->data.reset();
    result->conflicts.clear();
  }
  return result;
}

}  // namespace

// Turns the caller's struct, whatever its size, into the library's own Options. Fields beyond that
// size stay zero in given, and zero is each one's default, so a short struct and an unset field
// act alike. No range is checked here: the page is checked in CodePageOf and the marker size in
// vellox_merge.
Options ReadOptions(const vellox_options* options) {
  Options o;
  if (options == nullptr) return o;
  vellox_options given{};
  // The size comes first in every version of the struct.
  given.size = options->size;
  ReadField(*options, offsetof(vellox_options, code_page), given.code_page);
  ReadField(*options, offsetof(vellox_options, utf8), given.utf8);
  ReadField(*options, offsetof(vellox_options, lf), given.lf);
  ReadField(*options, offsetof(vellox_options, marker_size), given.marker_size);
  ReadField(*options, offsetof(vellox_options, names_utf8), given.names_utf8);
  o.code_page = given.code_page;
  o.utf8 = given.utf8 != 0;
  o.lf = given.lf != 0;
  o.marker_size = given.marker_size;
  o.names_utf8 = given.names_utf8 != 0;
  return o;
}

// Throws for a number the table lacks, so call it only under Guard. 0 never reaches the table but
// goes to the system's page. Callers keep the page's address in a FailureSource, which is read
// after their own work has unwound.
const CodePage& CodePageOf(std::uint32_t number) {
  if (number == 0) return SystemAnsiCodePage();
  const CodePage* page = TableCodePage(number);
  if (page == nullptr)
    throw EArgumentError(UnknownCodePage(std::to_string(number)));
  return *page;
}

// Fills every part of error from the exception and the input it is blamed on. The place stays 0:0
// unless the exception is an EParserError, the one kind asked for a line and column here.
void SetError(vellox_error& error, const Exception& e,
              const FailureSource& source) {
  const std::string hint = HintOf(source);
  error.class_name = e.ClassName();
  error.message = e.Message();
  // The hint starts with two characters that join it to the message in the one-line report.
  // FailureReport gets it whole, while the separate field drops them. A non-empty hint must be at
  // least two characters long, or substr throws.
  error.hint = hint.empty() ? hint : hint.substr(2);
  error.text = formtext::FailureReport(e, hint);
  error.line = 0;
  error.column = 0;
  if (const auto* text = dynamic_cast<const EParserError*>(&e)) {
    error.line = text->Line();
    error.column = text->Column();
  }
}

namespace {

// Takes the class name and the one-line text from real EOutOfMemory objects, so that this error
// reads the same as one that was caught. The hint stays empty.
vellox_error MakeOutOfMemoryError() {
  vellox_error e;
  e.class_name = EOutOfMemory(std::string()).ClassName();
  e.message = kOutOfMemory;
  e.text = formtext::FailureReport(EOutOfMemory(kOutOfMemory), std::string());
  return e;
}

// Made when the library is loaded, before any call can need it, so that it
// is there when no memory is.
const vellox_error kOutOfMemoryError = MakeOutOfMemoryError();

}  // namespace

const vellox_error& OutOfMemoryError() { return kOutOfMemoryError; }

}  // namespace vellox::lib

using vellox::lib::FailureSource;
using vellox::lib::InputBytes;

extern "C" {

const char* vellox_version(void) { return VELLOX_VERSION_STRING; }

void vellox_options_init(vellox_options* options) {
  if (options == nullptr) return;
  *options = vellox_options{};
  options->size = sizeof(vellox_options);
}

uint32_t vellox_system_code_page(void) {
  return vellox::SystemAnsiCodePageNumber();
}

// A NULL error stands for the out-of-memory one here and in the message, hint and text accessors,
// so a caller may pass on what it got without testing it. The pointer then refers to a static
// object that no free call ends.
const char* vellox_error_class(const vellox_error* error) {
  return (error != nullptr ? *error : vellox::lib::OutOfMemoryError())
      .class_name.c_str();
}

const char* vellox_error_message(const vellox_error* error) {
  return (error != nullptr ? *error : vellox::lib::OutOfMemoryError())
      .message.c_str();
}

const char* vellox_error_hint(const vellox_error* error) {
  return (error != nullptr ? *error : vellox::lib::OutOfMemoryError())
      .hint.c_str();
}

// Out of memory has no place in a text, so NULL gives 0 without asking the static error.
size_t vellox_error_line(const vellox_error* error) {
  return error != nullptr ? error->line : 0;
}

size_t vellox_error_column(const vellox_error* error) {
  return error != nullptr ? error->column : 0;
}

const char* vellox_error_text(const vellox_error* error) {
  return (error != nullptr ? *error : vellox::lib::OutOfMemoryError())
      .text.c_str();
}

// Three paths fill out: text without utf8 is copied, text with utf8 is compiled and written again,
// and every other notation is converted as a binary form. The lf option comes last and so applies
// to all three, copied text included.
vellox_result* vellox_to_text(const void* data, size_t size,
                              const vellox_options* options) {
  return vellox::lib::RunResult([&](vellox_result& result,
                                    FailureSource& source) {
    namespace formtext = vellox::formtext;
    const vellox::lib::Options o = vellox::lib::ReadOptions(options);
    const vellox::CodePage& code_page = vellox::lib::CodePageOf(o.code_page);
    const std::string_view input = InputBytes(data, size);
    const formtext::Spelling spelling =
        o.utf8 ? formtext::Spelling::kUtf8 : formtext::Spelling::kCodePage;
    OutputBuffer& out = *result.data;
    if (formtext::NotationOf(input) == formtext::Notation::kText) {
      if (o.utf8) {
        // A text is compiled and written again, so that texts of either
        // spelling read alike; one that does not compile goes through as
        // it is, as the program writes it to standard output.
        try {
          OutputBuffer compiled;
          formtext::CompileFormText(
              reinterpret_cast<const std::uint8_t*>(input.data()), input.size(),
              compiled);
          formtext::ConvertFormBytes(
              reinterpret_cast<const std::uint8_t*>(compiled.Data()),
              compiled.Length(), out, code_page, spelling);
        } catch (const vellox::Exception&) {
          // The conversion may have failed after writing part of its text; without the Clear the
          // input would be appended behind that part.
          out.Clear();
          vellox::lib::Append(out, input);
        }
      } else {
        vellox::lib::Append(out, input);
      }
    } else {
      // Set only on this path, and before the conversion, so that a failure there gets the binary
      // reading's hint. The bound must also be in place before the first byte is written, as it
      // limits what the conversion may write for an input of this size.
      source = {FailureSource::Reading::kBinary, input, &code_page};
      out.Bound(formtext::TextBound(input.size()), vellox::kTextPastBound);
      formtext::ConvertFormBytes(
          reinterpret_cast<const std::uint8_t*>(input.data()), input.size(),
          out, code_page, spelling);
    }
    if (o.lf) vellox::lib::ToLf(out);
  });
}

vellox_result* vellox_to_binary(const void* data, size_t size,
                                const vellox_options* options) {
  return vellox::lib::RunResult(
      [&](vellox_result& result, FailureSource& source) {
        namespace formtext = vellox::formtext;
        const vellox::lib::Options o = vellox::lib::ReadOptions(options);
        // The runs of a text hold the bytes of the binary's strings as they
        // are, so the page is not asked; one of an unknown number is refused
        // all the same, as the program refuses it.
        vellox::lib::CodePageOf(o.code_page);
        const std::string_view input = InputBytes(data, size);
        // Only a form with its resource header is passed through. A headerless binary goes on to
        // the text compiler, and the kText reading set below lets HeaderlessHint explain the
        // failure that follows from it.
        if (formtext::NotationOf(input) == formtext::Notation::kBinary) {
          vellox::lib::Append(*result.data, input);
          return;
        }
        source = {FailureSource::Reading::kText, input, nullptr};
        formtext::CompileFormText(
            reinterpret_cast<const std::uint8_t*>(input.data()), input.size(),
            *result.data);
      });
}

// Checks the options first, then reads base, ours and theirs in that order, so with several
// unreadable versions the error is that of the first. Conflicts do not make the call fail; they
// are copied into the result beside the merged text.
vellox_result* vellox_merge(const void* base, size_t base_size,
                            const void* ours, size_t ours_size,
                            const void* theirs, size_t theirs_size,
                            const vellox_options* options) {
  return vellox::lib::RunResult([&](vellox_result& result,
                                    FailureSource& source) {
    namespace formtext = vellox::formtext;
    const vellox::lib::Options o = vellox::lib::ReadOptions(options);
    const vellox::CodePage& code_page = vellox::lib::CodePageOf(o.code_page);
    std::size_t marker_size = o.marker_size;
    if (marker_size == 0) marker_size = vellox::lib::kDefaultMarkerSize;
    // Tested before any version is read, while source is still empty, so this error carries no
    // hint about an input. 1000 passes and 1001 is refused.
    if (marker_size > vellox::lib::kMaxMarkerSize) {
      throw vellox::EArgumentError(vellox::lib::kMarkerSizeOutOfRange);
    }
    // Each version in turn is the one a failure is blamed on.
    const std::string_view base_bytes = InputBytes(base, base_size);
    source = {FailureSource::Reading::kEither, base_bytes, &code_page};
    const formtext::FormVersion base_version(base_bytes);
    // Only the input changes; the kEither reading and the page set for base still hold. It must be
    // set before the version is built, or a failure in ours would get the hint for base.
    source.input = InputBytes(ours, ours_size);
    const formtext::FormVersion ours_version(source.input);
    source.input = InputBytes(theirs, theirs_size);
    const formtext::FormVersion theirs_version(source.input);
    // From here a failure belongs to the merge as a whole and not to theirs, the last version
    // read.
    source = FailureSource();
    std::vector<formtext::MergeConflict> conflicts;
    formtext::MergeForms(base_version, ours_version, theirs_version,
                         marker_size, code_page, *result.data, conflicts);
    result.conflicts.reserve(conflicts.size());
    for (formtext::MergeConflict& c : conflicts) {
      // Must come before the moves below, which empty the strings of c that this line is made
      // from.
      std::string text = formtext::ConflictText(c);
      result.conflicts.push_back(
          {std::move(c.object), std::move(c.property), std::move(text)});
    }
  });
}

}  // extern "C"

namespace vellox::lib {
namespace {

// The form input, in either notation, read for its picture; a failure is
// blamed on it.
std::unique_ptr<formtext::PictureForm> PictureFormOf(std::string_view input,
                                                     OutputBuffer& compiled,
                                                     const CodePage& code_page,
                                                     FailureSource& source) {
  source = {FailureSource::Reading::kEither, input, &code_page};
  const std::string_view binary = formtext::BinaryFormOf(input, compiled);
  auto form = std::make_unique<formtext::PictureForm>(
      reinterpret_cast<const std::uint8_t*>(binary.data()), binary.size(),
      code_page);
  source = FailureSource();
  return form;
}

}  // namespace
}  // namespace vellox::lib

extern "C" {

vellox_result* vellox_svg(const void* data, size_t size,
                          const vellox_options* options) {
  return vellox::lib::RunResult([&](vellox_result& result,
                                    FailureSource& source) {
    const vellox::lib::Options o = vellox::lib::ReadOptions(options);
    const vellox::CodePage& code_page = vellox::lib::CodePageOf(o.code_page);
    OutputBuffer compiled;
    const auto form = vellox::lib::PictureFormOf(InputBytes(data, size),
                                                 compiled, code_page, source);
    vellox::formtext::WritePicture(*form, *result.data);
  });
}

vellox_result* vellox_svg_diff(const void* old_data, size_t old_size,
                               const void* new_data, size_t new_size,
                               const vellox_options* options) {
  return vellox::lib::RunResult([&](vellox_result& result,
                                    FailureSource& source) {
    const vellox::lib::Options o = vellox::lib::ReadOptions(options);
    const vellox::CodePage& code_page = vellox::lib::CodePageOf(o.code_page);
    // One buffer for each version, as both forms are in use at once when the picture is written.
    // The old form is read first, so when neither can be read the error is the old one's.
    OutputBuffer old_compiled;
    OutputBuffer new_compiled;
    const auto old_form = vellox::lib::PictureFormOf(
        InputBytes(old_data, old_size), old_compiled, code_page, source);
    const auto new_form = vellox::lib::PictureFormOf(
        InputBytes(new_data, new_size), new_compiled, code_page, source);
    vellox::formtext::WritePictureDiff(*old_form, *new_form, *result.data);
  });
}

int vellox_result_ok(const vellox_result* result) {
  return result != nullptr && result->ok ? 1 : 0;
}

// NULL means an error and nothing else: an empty ok result gives a pointer to a static byte with a
// size of 0. size may be NULL, and is set to 0 before any test so that it is defined on failure
// too.
const void* vellox_result_data(const vellox_result* result, size_t* size) {
  if (size != nullptr) *size = 0;
  if (result == nullptr || !result->ok) return nullptr;
  const OutputBuffer& data = *result->data;
  if (size != nullptr) *size = data.Length();
  // An empty result has bytes all the same: none, at a place of its own.
  static const char kNone[1] = {0};
  return data.Length() != 0 ? data.Data() : kNone;
}

// A NULL result gives the out-of-memory text, not NULL, so a NULL return here means success.
const char* vellox_result_error(const vellox_result* result) {
  const vellox_error* error = vellox_result_get_error(result);
  return error != nullptr ? error->text.c_str() : nullptr;
}

const vellox_error* vellox_result_get_error(const vellox_result* result) {
  if (result == nullptr) return &vellox::lib::OutOfMemoryError();
  return result->ok ? nullptr : &result->error;
}

// A failed call has had its conflicts cleared, so it counts 0, as a NULL result does. The same
// clearing makes every index out of range for the three accessors below, which then return NULL.
size_t vellox_result_conflict_count(const vellox_result* result) {
  return result != nullptr ? result->conflicts.size() : 0;
}

const char* vellox_result_conflict_object(const vellox_result* result,
                                          size_t index) {
  if (result == nullptr || index >= result->conflicts.size()) return nullptr;
  return result->conflicts[index].object.c_str();
}

const char* vellox_result_conflict_property(const vellox_result* result,
                                            size_t index) {
  if (result == nullptr || index >= result->conflicts.size()) return nullptr;
  return result->conflicts[index].property.c_str();
}

const char* vellox_result_conflict_text(const vellox_result* result,
                                        size_t index) {
  if (result == nullptr || index >= result->conflicts.size()) return nullptr;
  return result->conflicts[index].text.c_str();
}

// NULL is accepted, since delete ignores it. Every pointer got from the result, its error and
// conflict strings included, ends here.
void vellox_result_free(vellox_result* result) { delete result; }

vellox_notation_kind vellox_notation(const void* data, size_t size) {
  using vellox::formtext::Notation;
  // Maps each notation by name, so the numbers of the C enum do not depend on those of the
  // internal one. kNeither leaves the switch for the return below it.
  switch (vellox::formtext::NotationOf(InputBytes(data, size))) {
    case Notation::kBinary:
      return VELLOX_NOTATION_BINARY;
    case Notation::kOtherResource:
      return VELLOX_NOTATION_OTHER_RESOURCE;
    case Notation::kHeaderlessBinary:
      return VELLOX_NOTATION_HEADERLESS_BINARY;
    case Notation::kText:
      return VELLOX_NOTATION_TEXT;
    case Notation::kNeither:
      break;
  }
  return VELLOX_NOTATION_NEITHER;
}

}  // extern "C"
