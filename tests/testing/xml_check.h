/*
 * Reads a document once, front to back and without recursion, while an XmlCheck is being
 * constructed. Run moves one shared position, at_, through the text and hands names, references
 * and raw characters to helpers that leave at_ just past what they accepted. The first failure
 * stores a message with the offset and returns false, which travels straight up into ok_. Finished
 * start tags become XmlElement entries tied to their parents by index, and text met later goes to
 * the innermost open element.
 */
#pragma once

// A small checker of well-formed XML, for the fuzz target and the tests of
// the pictures, which run on every input without a parser to link: an
// optional declaration, one root element, elements nested and closed by
// their names, attributes quoted and not repeated, references that name a
// character (or one of the five entities), and no character XML leaves out
// of a document. The tests that can also run xmllint over whole pictures.
// The elements are also listed, so that tests can read what a picture says.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vellox::testing {

struct XmlElement {
  std::string name;
  std::vector<std::pair<std::string, std::string>> attributes;  // unescaped
  // An index into elements(), smaller than the element's own, since a parent is listed before its
  // children.
  std::size_t parent;  // kNoParent for the root
  std::size_t depth;
  // Pieces around child elements are run together: <a>x<b/>y</a> gives a the text "xy".
  std::string text;  // the text directly inside, unescaped
  // Null means the attribute is absent, while x="" gives a pointer to an empty string. The pointer
  // leads into this element, so it must not outlive it.
  const std::string* Attribute(std::string_view n) const {
    for (const auto& a : attributes) {
      if (a.first == n) return &a.second;
    }
    return nullptr;
  }
};
inline constexpr std::size_t kNoParent = static_cast<std::size_t>(-1);

class XmlCheck {
 public:
  // Checks doc; error() says what is wrong at which offset when it is not
  // well-formed. With list, elements() lists every element in document
  // order.
  explicit XmlCheck(std::string_view doc, bool list = true)
      : doc_(doc), list_(list) {
    // Nothing reads doc_ after this call, and names, values and text are stored as copies, so the
    // document's bytes need to last only until the constructor returns.
    ok_ = Run();
  }
  bool ok() const { return ok_; }
  const std::string& error() const { return error_; }
  // After a failure this still holds the elements whose start tags were complete before the error.
  const std::vector<XmlElement>& elements() const { return elements_; }

 private:
  // Returns false so that a check can leave with "return Fail(...)". The offset is where at_
  // stands, which may be past the culprit: <a></b> reports 7, after the end tag.
  bool Fail(const std::string& what) {
    error_ = what + " at offset " + std::to_string(at_);
    return false;
  }
  bool AtEnd() const { return at_ >= doc_.size(); }
  // At the end of the document substr gives an empty view, so this is false without a separate
  // AtEnd test.
  bool Starts(std::string_view s) const {
    return doc_.substr(at_, s.size()) == s;
  }
  // Takes an unsigned char because a plain char may be signed, and c >= 0x80 would then never hold
  // for the bytes of a non-ASCII letter.
  static bool IsNameStart(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' ||
           c == ':' || c >= 0x80;
  }
  static bool IsNameChar(unsigned char c) {
    return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
  }
  static bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
  }
  // Serves raw characters and numeric references alike, so &#0; fails just as a zero byte does.
  // The gaps leave out the surrogates and U+FFFE and U+FFFF.
  static bool IsXmlChar(std::uint32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
           (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
  }
  // Writes c as UTF-8; Reference has passed it through IsXmlChar first. U+20AC takes the
  // three-byte branch and becomes E2 82 AC.
  static void Append(std::string& out, std::uint32_t c) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | c >> 6);
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | c >> 12);
      out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | c >> 18);
      out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
      out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  // One character of UTF-8 at at_, which must be well-formed and allowed.
  bool Char(std::uint32_t& c) {
    // Reads without a bounds test, so callers make sure that at_ is before the end.
    const auto b = static_cast<unsigned char>(doc_[at_]);
    std::size_t n = 0;
    std::uint32_t min = 0;
    if (b < 0x80) {
      c = b;
      n = 1;
    } else if (b >= 0xC2 && b < 0xE0) {
      c = b & 0x1F;
      n = 2;
      min = 0x80;
    } else if (b >= 0xE0 && b < 0xF0) {
      c = b & 0x0F;
      n = 3;
      min = 0x800;
    } else if (b >= 0xF0 && b < 0xF5) {
      c = b & 0x07;
      n = 4;
      min = 0x10000;
    } else {
      return Fail("a byte that starts no UTF-8 sequence");
    }
    if (at_ + n > doc_.size()) return Fail("a UTF-8 sequence cut off");
    for (std::size_t k = 1; k < n; ++k) {
      const auto t = static_cast<unsigned char>(doc_[at_ + k]);
      if ((t & 0xC0) != 0x80) return Fail("a UTF-8 sequence broken");
      c = c << 6 | (t & 0x3F);
    }
    // min is the smallest value that needs n bytes: E0 80 80 decodes to 0, below 0x800, and is
    // refused here. Surrogates such as ED A0 80 and values past U+10FFFF such as F4 90 80 80 get
    // through to IsXmlChar, which refuses them.
    if (c < min) return Fail("an overlong UTF-8 sequence");
    if (!IsXmlChar(c)) return Fail("a character XML does not allow");
    at_ += n;
    return true;
  }
  // A reference after its '&', appended to out.
  bool Reference(std::string& out) {
    const std::size_t end = doc_.find(';', at_);
    // The limit leaves room for any code point written without leading zeros, as #x10FFFF and
    // #1114111 take 8 characters.
    if (end == std::string_view::npos || end - at_ > 12) {
      return Fail("an '&' that starts no reference");
    }
    const std::string_view r = doc_.substr(at_, end - at_);
    static const std::pair<std::string_view, char> kEntities[] = {
        {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
    bool found = false;
    for (const auto& e : kEntities) {
      if (r == e.first) {
        out += e.second;
        found = true;
      }
    }
    if (!found) {
      if (r.size() < 2 || r[0] != '#') return Fail("an unknown entity");
      const bool hex = r[1] == 'x';
      std::uint32_t c = 0;
      if (r.size() == (hex ? 2u : 1u)) return Fail("an empty reference");
      for (std::size_t k = hex ? 2 : 1; k < r.size(); ++k) {
        const char d = r[k];
        std::uint32_t v = 0;
        if (d >= '0' && d <= '9') {
          v = static_cast<std::uint32_t>(d - '0');
        } else if (hex && d >= 'a' && d <= 'f') {
          v = static_cast<std::uint32_t>(d - 'a' + 10);
        } else if (hex && d >= 'A' && d <= 'F') {
          v = static_cast<std::uint32_t>(d - 'A' + 10);
        } else {
          return Fail("a reference with a stray character");
        }
        c = c * (hex ? 16 : 10) + v;
        // Tested after each digit, so c is at most 0x10FFFF before the next step and c * 16 + 15
        // cannot overflow 32 bits.
        if (c > 0x10FFFF) return Fail("a reference beyond U+10FFFF");
      }
      if (!IsXmlChar(c)) return Fail("a reference to a character not allowed");
      Append(out, c);
    }
    at_ = end + 1;
    return true;
  }
  bool Name(std::string& name) {
    if (AtEnd() || !IsNameStart(static_cast<unsigned char>(doc_[at_]))) {
      return Fail("a name expected");
    }
    const std::size_t start = at_;
    while (!AtEnd() && IsNameChar(static_cast<unsigned char>(doc_[at_]))) {
      ++at_;
    }
    name.assign(doc_.substr(start, at_ - start));
    return true;
  }
  void Blanks() {
    while (!AtEnd() && IsBlank(doc_[at_])) ++at_;
  }
  bool Run() {
    if (Starts("<?xml")) {
      const std::size_t end = doc_.find("?>");
      if (end == std::string_view::npos) return Fail("a declaration not ended");
      at_ = end + 2;
    }
    Blanks();
    if (!Starts("<")) return Fail("no root element");
    std::vector<std::size_t> open;   // indexes in elements_
    std::vector<std::string> names;  // of the open elements
    bool root_done = false;
    // Each pass consumes one end tag, comment, start tag, reference or character. "</" and "<!--"
    // must be tried before the bare "<", which would take them for start tags.
    while (!AtEnd()) {
      if (Starts("</")) {
        at_ += 2;
        std::string name;
        if (!Name(name)) return false;
        Blanks();
        if (!Starts(">")) return Fail("an end tag not closed");
        ++at_;
        if (names.empty() || names.back() != name) {
          return Fail("an end tag " + name + " that closes no element of it");
        }
        names.pop_back();
        open.pop_back();
        if (names.empty()) root_done = true;
        continue;
      }
      if (Starts("<!--")) {
        // Searching starts after the four opening characters, so that <!--> does not close itself
        // with its own dashes.
        const std::size_t end = doc_.find("-->", at_ + 4);
        if (end == std::string_view::npos) return Fail("a comment not ended");
        at_ = end + 3;
        continue;
      }
      if (Starts("<")) {
        if (root_done) return Fail("a second root element");
        ++at_;
        XmlElement e;
        if (!Name(e.name)) return false;
        e.parent = open.empty() ? kNoParent : open.back();
        e.depth = open.size();
        for (;;) {
          const std::size_t before = at_;
          Blanks();
          if (AtEnd()) return Fail("a start tag not closed");
          if (Starts("/>") || Starts(">")) break;
          // No blank was skipped and the tag does not end here, as in a="1"b="2" or <a/b>.
          if (at_ == before) return Fail("attributes not apart");
          std::string name;
          if (!Name(name)) return false;
          if (e.Attribute(name) != nullptr) {
            return Fail("the attribute " + name + " twice");
          }
          Blanks();
          if (!Starts("=")) return Fail("an attribute without '='");
          ++at_;
          Blanks();
          if (AtEnd() || (doc_[at_] != '"' && doc_[at_] != '\'')) {
            return Fail("an attribute value not quoted");
          }
          const char quote = doc_[at_++];
          std::string value;
          for (;;) {
            if (AtEnd()) return Fail("an attribute value not ended");
            const char c = doc_[at_];
            if (c == quote) break;
            if (c == '<') return Fail("a '<' in an attribute value");
            if (c == '&') {
              ++at_;
              if (!Reference(value)) return false;
              continue;
            }
            const std::size_t start = at_;
            std::uint32_t ch = 0;
            if (!Char(ch)) return false;
            // Copies the source bytes as they are; ch serves only for the check, so line breaks
            // and tabs in a value stay.
            value.append(doc_.substr(start, at_ - start));
          }
          ++at_;
          e.attributes.emplace_back(std::move(name), std::move(value));
        }
        const bool empty = Starts("/>");
        at_ += empty ? 2 : 1;
        const std::size_t index = elements_.size();
        if (list_) elements_.push_back(std::move(e));
        if (!empty) {
          // Without a list, 0 is a mere placeholder: open then matters for its size, and the
          // parent taken from it is dropped with e.
          open.push_back(list_ ? index : 0);
          // With a list, e has been moved from by now, so its name is read from the stored
          // element.
          names.push_back(list_ ? elements_.back().name : e.name);
        } else if (open.empty()) {
          root_done = true;
        }
        continue;
      }
      // Character data: only within the root, blanks around it.
      if (open.empty()) {
        if (!IsBlank(doc_[at_])) return Fail("text outside the root element");
        ++at_;
        continue;
      }
      // Fetched anew on each pass, because adding an element can reallocate elements_ and leave an
      // older pointer dangling.
      std::string* text = list_ ? &elements_[open.back()].text : nullptr;
      std::string ignored;
      if (doc_[at_] == '&') {
        ++at_;
        if (!Reference(text != nullptr ? *text : ignored)) return false;
        continue;
      }
      if (Starts("]]>")) return Fail("]]> in text");
      const std::size_t start = at_;
      std::uint32_t ch = 0;
      if (!Char(ch)) return false;
      if (text != nullptr) text->append(doc_.substr(start, at_ - start));
    }
    if (!names.empty())
      return Fail("the element " + names.back() + " not closed");
    // Reached when the document holds nothing but comments and blanks.
    if (!root_done) return Fail("no root element");
    return true;
  }

  std::string_view doc_;
  bool list_;
  // Must never pass doc_.size(), since substr in Starts would throw; it advances only over
  // characters already seen to be there.
  std::size_t at_ = 0;
  bool ok_ = false;
  std::string error_;
  std::vector<XmlElement> elements_;
};

}  // namespace vellox::testing
