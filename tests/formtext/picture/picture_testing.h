#pragma once

// Pictures of small forms written in the text notation, and what their
// objects' groups say, for the tests of the picture.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/code_page.h"
#include "formtext/output_buffer.h"
#include "formtext/picture/picture.h"
#include "tests/testing/round_trip.h"
#include "tests/testing/xml_check.h"

namespace vellox::testing {

inline std::string PictureOf(const std::vector<std::uint8_t>& form,
                             const CodePage& code_page = SingleByteCodePage()) {
  formtext::OutputBuffer svg;
  formtext::WritePicture(
      formtext::PictureForm(form.data(), form.size(), code_page), svg);
  return std::string(svg.View());
}

// A form of a 300 by 200 client area holding body.
inline std::string Form(const std::string& body) {
  return "object F: TForm1\n  ClientWidth = 300\n  ClientHeight = 200\n" +
         body + "end\n";
}

inline std::string PictureOf(const std::string& text) {
  return PictureOf(ToBinary(text));
}

inline std::string DiffPictureOf(const std::string& old_text,
                                 const std::string& new_text) {
  const std::vector<std::uint8_t> a = ToBinary(old_text);
  const std::vector<std::uint8_t> b = ToBinary(new_text);
  const formtext::PictureForm old_form(a.data(), a.size(),
                                       SingleByteCodePage());
  const formtext::PictureForm new_form(b.data(), b.size(),
                                       SingleByteCodePage());
  formtext::OutputBuffer svg;
  formtext::WritePictureDiff(old_form, new_form, svg);
  return std::string(svg.View());
}

// The groups of objects in a picture, which must be well-formed: the <g>
// elements with a data-name, in document order.
struct ObjectGroup {
  const XmlElement* element;
  std::string name;
  // "" where the attribute is not there.
  std::string box;
  std::string change;
  // The names of the objects whose groups hold it, outermost first,
  // joined by '.'.
  std::string path;
};

class Groups {
 public:
  explicit Groups(const std::string& svg) : xml_(svg) {
    EXPECT_TRUE(xml_.ok()) << xml_.error();
    const auto& elements = xml_.elements();
    for (std::size_t i = 0; i < elements.size(); ++i) {
      const XmlElement& e = elements[i];
      const std::string* name = e.Attribute("data-name");
      if (e.name != "g" || name == nullptr) continue;
      ObjectGroup g{&e, *name, "", "", ""};
      if (const std::string* box = e.Attribute("data-box")) g.box = *box;
      if (const std::string* c = e.Attribute("data-change")) g.change = *c;
      for (std::size_t p = e.parent; p != kNoParent; p = elements[p].parent) {
        const std::string* n = elements[p].Attribute("data-name");
        if (elements[p].name == "g" && n != nullptr) {
          g.path = g.path.empty() ? *n : *n + "." + g.path;
        }
      }
      groups_.push_back(std::move(g));
    }
  }
  const std::vector<ObjectGroup>& all() const { return groups_; }
  // The first group of an object of that name; fails the test when there
  // is none.
  const ObjectGroup& Of(const std::string& name) const {
    for (const ObjectGroup& g : groups_) {
      if (g.name == name) return g;
    }
    ADD_FAILURE() << "no group of " << name;
    static const ObjectGroup kNone{nullptr, "", "", "", ""};
    return kNone;
  }
  const XmlCheck& xml() const { return xml_; }

 private:
  XmlCheck xml_;
  std::vector<ObjectGroup> groups_;
};

}  // namespace vellox::testing
