#pragma once

// The line step of the compile: the lines TextScanner::TakeLines() takes
// whole (property lines of the commonest shapes, object headers and "end"),
// written as the token path writes them.

#include <vector>

#include "formtext/binary/binary_writer.h"
#include "formtext/to_binary/encoded_decimal_cache.h"
#include "formtext/to_binary/form_compiler.h"
#include "formtext/to_binary/nesting.h"
#include "formtext/to_binary/text_scanner.h"

namespace vellox::formtext {

class LineWriter {
 public:
  // Writes into w the lines sc takes, opening and closing in nesting what
  // their headers and "end"s open and close, and appends their entries to
  // outline when it is given.
  LineWriter(TextScanner& sc, BinaryWriter& w, Nesting& nesting,
             std::vector<SourceEntry>* outline);
  LineWriter(const LineWriter&) = delete;
  LineWriter& operator=(const LineWriter&) = delete;

  // Has sc take the lines that follow one another from its current token
  // on, a name among an object's or an item's properties, and writes them;
  // sc is left where the token path goes on. True when an "end" or an
  // object header was taken: what is open has changed.
  bool WriteLines();

 private:
  template <bool kOutline>
  class Sink;

  TextScanner& sc_;
  BinaryWriter& w_;
  Nesting& nesting_;
  std::vector<SourceEntry>* const outline_;
  // From one call to the next, so that the numbers a form repeats are
  // encoded once.
  EncodedDecimalCache decimals_;
};

}  // namespace vellox::formtext
