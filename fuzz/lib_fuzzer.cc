// Arbitrary bytes through the C API. The calls never fail but with an
// error result; a form reads as a tree exactly when it converts (the text
// past its limit aside), and a text exactly when it compiles; a form merged
// with itself comes back unchanged. The tree holds what the conversion
// writes: walked in the order of the text, its objects, properties and
// collection items are the parts the compiler finds in the text, with the
// same names, and each integer, identifier and constant reads as the text
// spells it.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "formtext/output_buffer.h"
#include "formtext/to_binary/form_compiler.h"
#include "fuzz/fuzz_check.h"
#include "vellox/vellox.h"

namespace {

using vellox::formtext::SourceEntry;
using vellox::formtext::SourcePart;

struct ResultFree {
  void operator()(vellox_result* r) const { vellox_result_free(r); }
};
using Result = std::unique_ptr<vellox_result, ResultFree>;
struct FormFree {
  void operator()(vellox_form* f) const { vellox_form_free(f); }
};
using Form = std::unique_ptr<vellox_form, FormFree>;

std::string_view Data(const Result& r) {
  std::size_t size = 0;
  const void* data = vellox_result_data(r.get(), &size);
  return {static_cast<const char*>(data), size};
}

// An error result holds an error with a class and a one-line text, and no
// bytes.
void CheckError(const vellox_error* e, const char* call) {
  if (e == nullptr)
    vellox::fuzz::Fail("an error result without its error", call);
  const std::string text = vellox_error_text(e);
  if (*vellox_error_class(e) == '\0' || text.empty() ||
      text.find('\n') != std::string::npos) {
    vellox::fuzz::Fail("an error without a class or a one-line text", text);
  }
  if ((vellox_error_line(e) != 0) !=
      (std::string_view(vellox_error_class(e)) == "EParserError")) {
    vellox::fuzz::Fail("a line for an error that is not the text's", text);
  }
}

void CheckResult(const Result& r, const char* call) {
  if (r == nullptr) vellox::fuzz::Fail("no result", call);
  if (vellox_result_ok(r.get())) {
    if (vellox_result_get_error(r.get()) != nullptr) {
      vellox::fuzz::Fail("an ok result with an error", call);
    }
    return;
  }
  if (vellox_result_data(r.get(), nullptr) != nullptr) {
    vellox::fuzz::Fail("an error result with data", call);
  }
  CheckError(vellox_result_get_error(r.get()), call);
}

// One part of the text as the tree gives it: what it is, its depth as the
// compiler counts it, and the text it starts with.
struct Part {
  SourcePart part;
  std::size_t depth;
  std::string start;
};

std::string Bytes(const char* data, std::size_t size) {
  return data == nullptr ? std::string() : std::string(data, size);
}

// The text of a value the text spells one way only, or "" for the others.
std::string SimpleText(const vellox_value* v) {
  std::size_t size = 0;
  switch (vellox_value_get_kind(v)) {
    case VELLOX_VALUE_INTEGER: {
      const char* text = vellox_value_number_text(v, &size);
      if (Bytes(text, size) != std::to_string(vellox_value_integer(v))) {
        vellox::fuzz::Fail("an integer's text is not its value");
      }
      return Bytes(text, size);
    }
    case VELLOX_VALUE_IDENTIFIER: {
      const char* name = vellox_value_identifier(v, &size);
      return Bytes(name, size);
    }
    case VELLOX_VALUE_TRUE:
      return "True";
    case VELLOX_VALUE_FALSE:
      return "False";
    case VELLOX_VALUE_NIL:
      return "nil";
    case VELLOX_VALUE_NULL:
      return "Null";
    default:
      return std::string();
  }
}

// Whether a name is letters, digits, '_' and '.' alone: only such names
// stand in a text as themselves, where a line end or " = " in a name of a
// binary form reads as more parts than the tree has.
bool IsPlainName(const char* data, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) {
    const char c = data[i];
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
          (c >= '0' && c <= '9') || c == '_' || c == '.')) {
      return false;
    }
  }
  return true;
}

// The header line of an object as the text shows it.
std::string HeaderText(const vellox_object* o) {
  static const char* const kKeywords[] = {"object ", "inherited ", "inline "};
  std::size_t size = 0;
  std::string header = kKeywords[vellox_object_get_kind(o)];
  const char* name = vellox_object_name(o, &size);
  if (size != 0) header += Bytes(name, size) + ": ";
  const char* class_name = vellox_object_class(o, &size);
  header += Bytes(class_name, size);
  std::int64_t position = 0;
  if (vellox_object_position(o, &position)) {
    header += " [" + std::to_string(position) + "]";
  }
  return header;
}

// The tree's parts in the order of the text, walked with a stack of its
// own: an object's header, its properties, each followed by the items of
// the collections its value holds and theirs, then the object's children.
// An object, its properties and an item's are at the depth of the object
// or item; the items of a collection one deeper than its property.
std::vector<Part> TreeParts(const vellox_object* root, bool& plain_names) {
  plain_names = true;
  enum class Walk {
    kObject,
    kObjectProperty,
    kValue,
    kListValues,
    kItems,
    kItemProperty
  };
  struct Step {
    Walk walk;
    const vellox_object* object;
    const vellox_value* value;
    const vellox_item* item;
    std::size_t index;
    std::size_t depth;
  };
  std::vector<Part> parts;
  std::vector<Step> steps{{Walk::kObject, root, nullptr, nullptr, 0, 0}};
  while (!steps.empty()) {
    const Step s = steps.back();
    steps.pop_back();
    std::size_t size = 0;
    switch (s.walk) {
      case Walk::kObject: {
        const char* name = vellox_object_name(s.object, &size);
        plain_names = plain_names && IsPlainName(name, size);
        name = vellox_object_class(s.object, &size);
        plain_names = plain_names && IsPlainName(name, size);
        parts.push_back({SourcePart::kObject, s.depth, HeaderText(s.object)});
        for (std::size_t i = vellox_object_child_count(s.object); i > 0; --i) {
          steps.push_back({Walk::kObject, vellox_object_child(s.object, i - 1),
                           nullptr, nullptr, 0, s.depth + 1});
        }
        steps.push_back(
            {Walk::kObjectProperty, s.object, nullptr, nullptr, 0, s.depth});
        break;
      }
      case Walk::kObjectProperty:
      case Walk::kItemProperty: {
        const bool of_object = s.walk == Walk::kObjectProperty;
        const std::size_t count = of_object
                                      ? vellox_object_property_count(s.object)
                                      : vellox_item_property_count(s.item);
        if (s.index == count) break;
        Step next = s;
        ++next.index;
        steps.push_back(next);
        const char* name =
            of_object ? vellox_object_property_name(s.object, s.index, &size)
                      : vellox_item_property_name(s.item, s.index, &size);
        plain_names = plain_names && IsPlainName(name, size);
        const vellox_value* value =
            of_object ? vellox_object_property_value(s.object, s.index)
                      : vellox_item_property_value(s.item, s.index);
        const std::string simple = SimpleText(value);
        parts.push_back(
            {SourcePart::kProperty, s.depth,
             Bytes(name, size) + " =" + (simple.empty() ? "" : " " + simple)});
        steps.push_back(
            {Walk::kValue, nullptr, value, nullptr, 0, s.depth + 1});
        break;
      }
      // The collections a value holds, itself or in its lists, whose items
      // the text shows.
      case Walk::kValue:
        if (vellox_value_get_kind(s.value) == VELLOX_VALUE_COLLECTION) {
          steps.push_back(
              {Walk::kItems, nullptr, s.value, nullptr, 0, s.depth});
        } else if (vellox_value_get_kind(s.value) == VELLOX_VALUE_LIST) {
          steps.push_back(
              {Walk::kListValues, nullptr, s.value, nullptr, 0, s.depth});
        }
        break;
      case Walk::kListValues: {
        if (s.index == vellox_value_count(s.value)) break;
        Step next = s;
        ++next.index;
        steps.push_back(next);
        steps.push_back({Walk::kValue, nullptr,
                         vellox_value_list_item(s.value, s.index), nullptr, 0,
                         s.depth});
        break;
      }
      case Walk::kItems: {
        if (s.index == vellox_value_count(s.value)) break;
        Step next = s;
        ++next.index;
        steps.push_back(next);
        const vellox_item* item =
            vellox_value_collection_item(s.value, s.index);
        std::int64_t index = 0;
        parts.push_back({SourcePart::kItem, s.depth,
                         vellox_item_index(item, &index)
                             ? "item [" + std::to_string(index) + "]"
                             : "item"});
        steps.push_back(
            {Walk::kItemProperty, nullptr, nullptr, item, 0, s.depth});
        break;
      }
    }
  }
  return parts;
}

// The text's parts as the compiler finds them, each as the tree's part
// would spell it: a header whole, an item's keyword and index, and of a
// property its whole text where its value is spelled one way only and
// else its name and " =".
void CheckTreeHoldsTheText(const vellox_object* root, std::string_view text,
                           const vellox_options& options) {
  vellox::formtext::OutputBuffer compiled(vellox::fuzz::kTextLimit);
  std::vector<SourceEntry> outline;
  try {
    vellox::formtext::CompileFormText(
        reinterpret_cast<const std::uint8_t*>(text.data()), text.size(),
        compiled, &outline);
  } catch (const vellox::Exception&) {
    // Names that are not names ("a b") make a text that does not compile.
    return;
  }
  // A name may hold what the text does not keep as a name (a line end, or
  // a line end and " = ", which reads as properties of its own): the parts
  // are compared only where the text reads back as itself.
  const Result again(
      vellox_to_text(compiled.Data(), compiled.Length(), &options));
  if (!vellox_result_ok(again.get()) || Data(again) != text) return;
  bool plain_names = true;
  const std::vector<Part> parts = TreeParts(root, plain_names);
  if (!plain_names) return;
  std::size_t at = 0;
  for (const SourceEntry& e : outline) {
    if (e.part == SourcePart::kEnd || e.part == SourcePart::kValue) continue;
    if (at == parts.size()) vellox::fuzz::Fail("the text has more parts");
    const Part& p = parts[at++];
    std::string_view spelled =
        text.substr(e.span.begin, e.span.end - e.span.begin);
    if (e.part == SourcePart::kProperty && p.start.back() == '=') {
      spelled = spelled.substr(0, p.start.size());
    }
    if (e.part != p.part || e.depth != p.depth || spelled != p.start) {
      vellox::fuzz::Fail("the tree and the text differ",
                         std::string(spelled) + " / " + p.start);
    }
  }
  if (at != parts.size()) vellox::fuzz::Fail("the tree has more parts");
}

bool IsTextPastItsLimit(const Result& r) {
  const vellox_error* e = vellox_result_get_error(r.get());
  return e != nullptr &&
         (std::string_view(vellox_error_message(e)) == vellox::kTextPastBound ||
          std::string_view(vellox_error_message(e)) ==
              vellox::kMemoryStreamOutOfMemory);
}

std::string ErrorText(const vellox_error* e) {
  return e != nullptr ? vellox_error_text(e) : std::string();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  vellox_options options;
  vellox_options_init(&options);
  options.code_page = 1252;
  const Result text(vellox_to_text(data, size, &options));
  CheckResult(text, "vellox_to_text");
  const Result binary(vellox_to_binary(data, size, &options));
  CheckResult(binary, "vellox_to_binary");
  const Form form(vellox_form_read(data, size, &options));
  if (form == nullptr) vellox::fuzz::Fail("no form");
  const bool read = vellox_form_ok(form.get()) != 0;
  if (!read) CheckError(vellox_form_get_error(form.get()), "vellox_form_read");

  // The tree reads bytes the way the one-call functions read them: a form
  // that begins as binary as its conversion, anything else as its compile.
  const vellox_notation_kind notation = vellox_notation(data, size);
  const bool as_binary = notation == VELLOX_NOTATION_BINARY ||
                         notation == VELLOX_NOTATION_OTHER_RESOURCE ||
                         notation == VELLOX_NOTATION_HEADERLESS_BINARY;
  const Result& same = as_binary ? text : binary;
  if (!(as_binary && IsTextPastItsLimit(text))) {
    if (read != (vellox_result_ok(same.get()) != 0)) {
      vellox::fuzz::Fail("the tree reads what the conversion does not, or back",
                         ErrorText(vellox_form_get_error(form.get())) + " / " +
                             ErrorText(vellox_result_get_error(same.get())));
    }
    if (!read && ErrorText(vellox_form_get_error(form.get())) !=
                     ErrorText(vellox_result_get_error(same.get()))) {
      vellox::fuzz::Fail("the tree and the conversion fail differently");
    }
  }
  if (read && vellox_result_ok(text.get())) {
    // A text comes back as it is, spelled as its writer spelled it; the
    // tree is held against the text the conversion writes of its form.
    const Result written =
        as_binary ? nullptr
                  : Result(vellox_to_text(Data(binary).data(),
                                          Data(binary).size(), &options));
    if (written != nullptr && !vellox_result_ok(written.get())) {
      vellox::fuzz::Fail("a compiled text does not convert");
    }
    CheckTreeHoldsTheText(vellox_form_root(form.get()),
                          Data(as_binary ? text : written), options);
    // A form merged with itself is itself.
    const Result merged(
        vellox_merge(data, size, data, size, data, size, &options));
    CheckResult(merged, "vellox_merge");
    if (Data(merged) !=
        std::string_view(reinterpret_cast<const char*>(data), size)) {
      vellox::fuzz::Fail("a form merged with itself changed");
    }
  }
  // A double-byte page reads the same bytes as well.
  options.code_page = 932;
  const Form double_byte(vellox_form_read(data, size, &options));
  if (double_byte == nullptr ||
      vellox_form_ok(double_byte.get()) != vellox_form_ok(form.get())) {
    vellox::fuzz::Fail("the code page decides whether a form reads");
  }
  return 0;
}
