#pragma once

// The picture of a form as its designer lays it out, as an SVG document in
// UTF-8, and the picture of what changed between two versions of a form.
// Each object is a <g> with data-name, data-class and, where it has a place,
// data-box="X Y W H" (its box in whole pixels, relative to its parent's
// client area), nested as the objects are, with a <title> of its name,
// class and main properties; in the picture of a change it carries
// data-change as well. The picture of any form costs at most
// kBytesPerTextByte times its text, and kFixedBytes more.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "base/code_page.h"
#include "formtext/merge/form_tree.h"
#include "formtext/output_buffer.h"

namespace vellox::formtext {

inline constexpr std::size_t kBytesPerTextByte = 64;
inline constexpr std::size_t kFixedBytes = 8192;

namespace picture {
class Layout;
}

// A form read for its picture, from the binary form in data[0, size),
// whose 8-bit strings and names are in code_page; the bytes must outlive
// it. Raises what ConvertFormBytes raises on the same bytes (EInvalidImage,
// EReadError).
class PictureForm {
 public:
  PictureForm(const std::uint8_t* data, std::size_t size,
              const CodePage& code_page);
  ~PictureForm();
  PictureForm(const PictureForm&) = delete;
  PictureForm& operator=(const PictureForm&) = delete;

  const picture::Layout& layout() const { return *layout_; }
  const CodePage& code_page() const { return code_page_; }

 private:
  FormTree tree_;
  const CodePage& code_page_;
  std::unique_ptr<picture::Layout> layout_;
};

// Appends the picture of form to svg. Raises EStreamError when svg cannot
// grow.
void WritePicture(const PictureForm& form, OutputBuffer& svg);

// Appends the picture of new_form with what changed since old_form marked:
// added objects outlined, deleted ones as faded ghosts where they stood,
// the old outline of moved or resized ones dashed, a mark on changed ones
// whose title lists each change, and a legend. Raises as WritePicture.
void WritePictureDiff(const PictureForm& old_form, const PictureForm& new_form,
                      OutputBuffer& svg);

}  // namespace vellox::formtext
