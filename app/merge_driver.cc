#include "app/merge_driver.h"

#include <new>
#include <vector>

#include "app/convert_driver.h"
#include "base/errors.h"
#include "formtext/failure_report.h"
#include "formtext/merge/form_merge.h"
#include "formtext/output_buffer.h"
#include "formtext/to_text/convert.h"

namespace vellox {

namespace {

std::string ConflictLine(const std::string& name,
                         const formtext::MergeConflict& c) {
  return std::string(kConvertProgram) + ": " + name + ": " +
         formtext::ConflictText(c) + '\n';
}

}  // namespace

int RunMerge(const MergeRequest& request, Platform& platform) {
  const CodePage& code_page = request.code_page != nullptr
                                  ? *request.code_page
                                  : platform.AnsiCodePage();
  formtext::OutputBuffer base_bytes;
  formtext::OutputBuffer ours_bytes;
  formtext::OutputBuffer theirs_bytes;
  // The file that failed, for its error line, and the version it holds.
  const std::string* failing = &request.base;
  const formtext::OutputBuffer* failing_bytes = &base_bytes;
  try {
    ReadWholeFile(platform, request.base, base_bytes);
    const formtext::FormVersion base(base_bytes.View());
    failing = &request.ours;
    failing_bytes = &ours_bytes;
    // OURS is held with the exclusive sharing it is replaced under from its
    // read to its replacement, as -i holds a form; a read-only one is only
    // read, and refused only when it would have to be replaced.
    const bool replaceable = (platform.GetFileAttributes(request.ours) &
                              kFileAttributeReadOnly) == 0;
    std::unique_ptr<TFileStream> ours_file =
        replaceable ? platform.OpenOutput(request.ours)
                    : platform.OpenInput(request.ours);
    formtext::ReadWholeStream(*ours_file, ours_bytes);
    const formtext::FormVersion ours(ours_bytes.View());
    failing = &request.theirs;
    failing_bytes = &theirs_bytes;
    ReadWholeFile(platform, request.theirs, theirs_bytes);
    const formtext::FormVersion theirs(theirs_bytes.View());

    failing = &request.name;
    failing_bytes = nullptr;
    formtext::OutputBuffer merged;
    std::vector<formtext::MergeConflict> conflicts;
    formtext::MergeForms(base, ours, theirs, request.marker_size, code_page,
                         merged, conflicts);
    // A merge that gives OURS back leaves the file alone, time included.
    if (merged.View() != ours_bytes.View()) {
      failing = &request.ours;
      if (!replaceable) throw EFOpenError(CannotOpenFile(request.ours));
      platform.ReplaceFile(ours_file, merged.Data(), merged.Length());
    }
    if (!request.quiet) {
      for (const formtext::MergeConflict& c : conflicts) {
        platform.WriteStandardError(ConflictLine(request.name, c));
      }
    }
    return conflicts.empty() ? 0 : 1;
  } catch (const Exception& e) {
    // A binary version that fails gets the hint the conversion gives one.
    platform.WriteStandardError(
        FailureLine(*failing, e,
                    failing_bytes != nullptr
                        ? formtext::EitherHint(failing_bytes->View(), code_page)
                        : ""));
  } catch (const std::bad_alloc&) {
    platform.WriteStandardError(
        FailureLine(*failing, EOutOfMemory(kOutOfMemory)));
  }
  return 2;
}

}  // namespace vellox
