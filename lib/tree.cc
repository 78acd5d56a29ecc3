// The C API's tree of a form: read whole from the binary (a text compiled
// first), with copies of its names and values of its own, so that nothing
// of the input is needed once vellox_form_read() returns.
//
// The tree is flat: each kind of node lives in one array of the form, and
// a node's children are a run of the array of their kind. Nested values
// are read with a stack of their own, and their nodes wait on stacks of
// pending nodes until the value they belong to is complete, when they move
// to their array as one run; so a form's depth is bounded by memory, not
// by the call stack, and freeing a tree is freeing its arrays.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/errors.h"
#include "formtext/binary/binary_layout.h"
#include "formtext/binary/byte_reader.h"
#include "formtext/binary/value_grammar.h"
#include "formtext/merge/form_tree.h"
#include "formtext/notation.h"
#include "formtext/output_buffer.h"
#include "formtext/to_text/number_text.h"
#include "formtext/to_text/scalar_value.h"
#include "lib/handles.h"
#include "vellox/vellox.h"

namespace vellox::lib {

// Bytes the tree holds, followed by a zero byte.
struct Bytes {
  const char* data = "";
  std::size_t size = 0;
};

struct Property;

}  // namespace vellox::lib

struct vellox_value {
  vellox_value_kind kind = VELLOX_VALUE_NULL;
  std::uint8_t tag = 0;
  std::int64_t integer = 0;
  double number = 0;
  // A string's UTF-8, an identifier, binary data, a number's text.
  vellox::lib::Bytes text;
  // A set's members, a list's values or a collection's items: while the
  // tree is read, the index of the first in its array, then a pointer.
  std::size_t first = 0;
  std::size_t count = 0;
  const void* elements = nullptr;
};

namespace vellox::lib {

struct Property {
  Bytes name;
  vellox_value value;
};

}  // namespace vellox::lib

struct vellox_item {
  bool indexed = false;
  std::int64_t index = 0;
  std::size_t first = 0;
  std::size_t count = 0;
  const vellox::lib::Property* properties = nullptr;
};

struct vellox_object {
  vellox_object_kind kind = VELLOX_OBJECT;
  bool has_position = false;
  std::int64_t position = 0;
  vellox::lib::Bytes name;
  vellox::lib::Bytes class_name;
  std::size_t first_child = 0;
  std::size_t child_count = 0;
  const vellox_object* const* children = nullptr;
  std::size_t first_property = 0;
  std::size_t property_count = 0;
  const vellox::lib::Property* properties = nullptr;
};

namespace vellox::lib {

// The bytes of the tree's names and values, in blocks that never move.
class Arena {
 public:
  // Room for n bytes and the zero after them; raises std::bad_alloc when
  // the memory cannot be had.
  char* Reserve(std::size_t n) {
    if (n >= std::numeric_limits<std::size_t>::max() - 1) {
      throw std::bad_alloc();
    }
    if (n + 1 <= left_) return next_;
    // A large piece gets a block of its own, so that the room left in the
    // current block is not lost.
    if (n + 1 > kBlock / 4) {
      blocks_.push_back(std::make_unique<char[]>(n + 1));
      return blocks_.back().get();
    }
    blocks_.push_back(std::make_unique<char[]>(kBlock));
    next_ = blocks_.back().get();
    left_ = kBlock;
    return next_;
  }
  // The first used bytes of the room at begin, which Reserve() gave.
  Bytes Commit(char* begin, std::size_t used) {
    begin[used] = '\0';
    if (begin == next_) {
      next_ += used + 1;
      left_ -= used + 1;
    }
    return Bytes{begin, used};
  }
  Bytes Copy(const void* data, std::size_t size) {
    if (size == 0) return Bytes();
    char* room = Reserve(size);
    std::memcpy(room, data, size);
    return Commit(room, size);
  }

 private:
  static constexpr std::size_t kBlock = 64 * 1024;
  std::vector<std::unique_ptr<char[]>> blocks_;
  char* next_ = nullptr;
  std::size_t left_ = 0;
};

}  // namespace vellox::lib

struct vellox_form {
  bool ok = false;
  vellox_error error;
  vellox::lib::Arena arena;
  std::vector<vellox_object> objects;
  std::vector<const vellox_object*> children;
  std::vector<vellox::lib::Property> properties;
  std::vector<vellox_value> list_values;
  std::vector<vellox_item> items;
  std::vector<vellox::lib::Bytes> members;
};

namespace vellox::lib {

namespace {

using formtext::ByteReader;
using formtext::ByteView;

// An extended value rounded to the nearest double, ties to even; beyond the
// largest double it is an infinity, below the smallest a zero.
double ExtendedToDouble(const formtext::Extended& v) {
  constexpr std::uint64_t kIntegerBit = std::uint64_t{1} << 63;
  const double sign = v.negative ? -1.0 : 1.0;
  if (v.exponent == 0x7FFF) {
    if ((v.significand & ~kIntegerBit) == 0) {
      return sign * std::numeric_limits<double>::infinity();
    }
    return std::copysign(std::numeric_limits<double>::quiet_NaN(), sign);
  }
  std::uint64_t m = v.significand;
  if (m == 0) return sign * 0.0;
  // The value is m * 2^e; an exponent field of 0 scales as one of 1.
  const int e = (v.exponent == 0 ? 1 : v.exponent) - 16383 - 63;
  int top = 63;
  while ((m >> top) == 0) --top;
  // The last bit a double keeps: 52 below the top one, but never below
  // the smallest denormal's.
  const int lowest = std::max(top + e - 52, -1074);
  const int shift = lowest - e;
  if (shift > 0) {
    // 1.5 -> 2, 2.5 -> 2: the dropped bits decide, a tie to the even one.
    std::uint64_t kept = 0;
    bool up = false;
    if (shift == 64) {
      up = m > kIntegerBit;
    } else if (shift < 64) {
      kept = m >> shift;
      const std::uint64_t rest = m & ((std::uint64_t{1} << shift) - 1);
      const std::uint64_t half = std::uint64_t{1} << (shift - 1);
      up = rest > half || (rest == half && (kept & 1) != 0);
    }
    m = kept + (up ? 1 : 0);
    return sign * std::ldexp(static_cast<double>(m), lowest);
  }
  return sign * std::ldexp(static_cast<double>(m), e);
}

double DoubleOfBits(std::uint64_t bits) {
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

float SingleOfBits(std::uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

// What is open while a value is read: a list, a collection, or an item of
// a collection with its properties.
enum class Open : std::uint8_t { kList, kCollection, kItem };

struct Frame {
  Open open;
  // Where this frame's pending nodes start on their stack.
  std::size_t start;
  // For a value that is a property of an item, the property's name.
  Bytes name;
  // For an item, its index when one is stored.
  bool indexed = false;
  std::int64_t index = 0;
};

class TreeReader {
 public:
  TreeReader(vellox_form& form, const CodePage& code_page, bool names_utf8)
      : form_(form), code_page_(code_page), names_utf8_(names_utf8) {}

  void Read(const formtext::FormTree& tree) {
    form_.objects.reserve(tree.objects.size());
    for (std::size_t i = 0; i < tree.objects.size(); ++i) {
      const formtext::FormObject& o = tree.objects[i];
      vellox_object object;
      switch (o.Kind()) {
        case formtext::ObjectKind::kObject:
          object.kind = VELLOX_OBJECT;
          break;
        case formtext::ObjectKind::kInherited:
          object.kind = VELLOX_INHERITED;
          break;
        case formtext::ObjectKind::kInline:
          object.kind = VELLOX_INLINE;
          break;
      }
      object.has_position = o.HasPosition();
      object.position = o.position;
      object.name = Name(o.name);
      object.class_name = Name(o.class_name);
      object.first_child = o.first_child;
      object.child_count = o.child_count;
      const formtext::PropertyRun run = tree.PropertiesOf(i);
      for (std::size_t k = 0; k < run.count; ++k) {
        const formtext::FormProperty& p = tree.Property(run.first + k);
        const Bytes name = Name(p.name);
        ByteReader in(reinterpret_cast<const std::uint8_t*>(p.value.data()),
                      p.value.size());
        const vellox_value value = Value(in, in.ReadU8());
        pending_properties_.push_back({name, value});
      }
      object.first_property = MoveProperties(0);
      object.property_count = run.count;
      form_.objects.push_back(object);
    }
    form_.children.reserve(tree.children.size());
    for (const std::size_t child : tree.children) {
      form_.children.push_back(&form_.objects[child]);
    }
    LinkNodes();
  }

 private:
  Bytes Copy(std::string_view s) {
    return form_.arena.Copy(s.data(), s.size());
  }
  Bytes Copy(ByteView v) { return form_.arena.Copy(v.data, v.size); }

  // A name as stored, or in UTF-8 where names_utf8 asks for it.
  Bytes Name(ByteView v) {
    if (!names_utf8_ || v.size == 0) return Copy(v);
    if (v.size > std::numeric_limits<std::size_t>::max() / 3 - 1) {
      throw std::bad_alloc();
    }
    char* const begin = form_.arena.Reserve(3 * v.size);
    char* const end = formtext::WriteNameUtf8(v, code_page_, begin);
    return form_.arena.Commit(begin, static_cast<std::size_t>(end - begin));
  }
  Bytes Name(std::string_view s) {
    return Name(ByteView{reinterpret_cast<const std::uint8_t*>(s.data()),
                         s.size()});
  }

  static bool IsNested(std::uint8_t tag) {
    return tag == formtext::kList || tag == formtext::kCollection;
  }

  // The value of tag, whose payload in starts at, with all it holds.
  vellox_value Value(ByteReader& in, std::uint8_t tag) {
    if (!IsNested(tag)) return Scalar(in, tag);
    OpenValue(tag, Bytes());
    for (;;) {
      Frame& top = frames_.back();
      switch (top.open) {
        case Open::kList: {
          const std::uint8_t t = in.ReadU8();
          if (t == formtext::kNull) break;
          if (IsNested(t)) {
            OpenValue(t, Bytes());
          } else {
            pending_values_.push_back(Scalar(in, t));
          }
          continue;
        }
        case Open::kCollection: {
          const std::uint8_t t = in.Peek();
          if (t == 0) {
            in.ReadU8();
            break;
          }
          Frame item{Open::kItem, pending_properties_.size(), Bytes()};
          if (formtext::IsShortInteger(t)) {
            in.ReadU8();
            item.indexed = true;
            item.index = ShortInteger(in, t);
          }
          if (in.ReadU8() != formtext::kItemTag) {
            throw EReadError(kInvalidPropertyValue);
          }
          frames_.push_back(item);
          continue;
        }
        case Open::kItem: {
          if (in.Peek() == 0) {
            in.ReadU8();
            CloseItem();
            continue;
          }
          const Bytes name = Name(in.ReadShortString());
          const std::uint8_t t = in.ReadU8();
          if (IsNested(t)) {
            OpenValue(t, name);
          } else {
            pending_properties_.push_back({name, Scalar(in, t)});
          }
          continue;
        }
      }
      // The list or collection on top is complete.
      Bytes name;
      const vellox_value value = CloseValue(name);
      if (frames_.empty()) return value;
      if (frames_.back().open == Open::kList) {
        pending_values_.push_back(value);
      } else {
        pending_properties_.push_back({name, value});
      }
    }
  }

  void OpenValue(std::uint8_t tag, Bytes name) {
    if (tag == formtext::kList) {
      frames_.push_back({Open::kList, pending_values_.size(), name});
    } else {
      frames_.push_back({Open::kCollection, pending_items_.size(), name});
    }
  }

  // The list or collection on top of the frames, moved to its array, and
  // the name of the property it is the value of.
  vellox_value CloseValue(Bytes& name) {
    const Frame frame = frames_.back();
    frames_.pop_back();
    name = frame.name;
    vellox_value value;
    if (frame.open == Open::kList) {
      value.kind = VELLOX_VALUE_LIST;
      value.tag = formtext::kList;
      value.count = pending_values_.size() - frame.start;
      value.first = form_.list_values.size();
      form_.list_values.insert(form_.list_values.end(),
                               pending_values_.begin() + frame.start,
                               pending_values_.end());
      pending_values_.resize(frame.start);
    } else {
      value.kind = VELLOX_VALUE_COLLECTION;
      value.tag = formtext::kCollection;
      value.count = pending_items_.size() - frame.start;
      value.first = form_.items.size();
      form_.items.insert(form_.items.end(),
                         pending_items_.begin() + frame.start,
                         pending_items_.end());
      pending_items_.resize(frame.start);
    }
    return value;
  }

  void CloseItem() {
    const Frame frame = frames_.back();
    frames_.pop_back();
    vellox_item item;
    item.indexed = frame.indexed;
    item.index = frame.index;
    item.count = pending_properties_.size() - frame.start;
    item.first = MoveProperties(frame.start);
    pending_items_.push_back(item);
  }

  // The pending properties from start on, moved to their array as one run;
  // returns where it starts.
  std::size_t MoveProperties(std::size_t start) {
    const std::size_t first = form_.properties.size();
    form_.properties.insert(form_.properties.end(),
                            pending_properties_.begin() + start,
                            pending_properties_.end());
    pending_properties_.resize(start);
    return first;
  }

  static std::int64_t ShortInteger(ByteReader& in, std::uint8_t tag) {
    if (tag == formtext::kInt8) return in.ReadI8();
    if (tag == formtext::kInt16) return in.ReadI16();
    return in.ReadI32();
  }

  // A value that holds no other values.
  vellox_value Scalar(ByteReader& in, std::uint8_t tag) {
    const formtext::ScalarValue decoded = formtext::ReadScalarValue(in, tag);
    vellox_value v;
    v.tag = tag;
    switch (tag) {
      case formtext::kNull:
        v.kind = VELLOX_VALUE_NULL;
        break;
      case formtext::kFalse:
        v.kind = VELLOX_VALUE_FALSE;
        break;
      case formtext::kTrue:
        v.kind = VELLOX_VALUE_TRUE;
        break;
      case formtext::kNil:
        v.kind = VELLOX_VALUE_NIL;
        break;
      case formtext::kInt8:
      case formtext::kInt16:
      case formtext::kInt32:
      case formtext::kInt64:
        Integer(v, decoded.integer);
        break;
      case formtext::kExtended:
        Number(v, VELLOX_VALUE_EXTENDED, decoded.number,
               ExtendedToDouble(decoded.number));
        break;
      case formtext::kSingle:
        Number(v, VELLOX_VALUE_SINGLE, decoded.number,
               static_cast<double>(
                   SingleOfBits(static_cast<std::uint32_t>(decoded.bits))));
        break;
      case formtext::kDate:
        Number(v, VELLOX_VALUE_DATE, decoded.number, DoubleOfBits(decoded.bits));
        break;
      case formtext::kCurrency:
        // Stored as the integer its text shows.
        Number(v, VELLOX_VALUE_CURRENCY, decoded.number,
               static_cast<double>(decoded.integer));
        break;
      case formtext::kString:
      case formtext::kLongString:
      case formtext::kWideString:
      case formtext::kUtf8String:
        v.kind = VELLOX_VALUE_STRING;
        v.text = StringText(decoded);
        break;
      case formtext::kIdent:
        v.kind = VELLOX_VALUE_IDENTIFIER;
        v.text = Name(decoded.bytes);
        break;
      case formtext::kBinary:
        v.kind = VELLOX_VALUE_BINARY;
        v.text = Copy(decoded.bytes);
        break;
      case formtext::kSet: {
        v.kind = VELLOX_VALUE_SET;
        v.first = form_.members.size();
        ByteReader members(decoded.bytes.data, decoded.bytes.size);
        ByteView member;
        while (formtext::NextSetMember(members, member)) {
          form_.members.push_back(Name(member));
        }
        v.count = form_.members.size() - v.first;
        break;
      }
    }
    return v;
  }

  void Integer(vellox_value& v, std::int64_t value) {
    v.kind = VELLOX_VALUE_INTEGER;
    v.integer = value;
    v.number = static_cast<double>(value);
    const std::string text = std::to_string(value);
    v.text = Copy(std::string_view(text));
  }

  void Number(vellox_value& v, vellox_value_kind kind,
              const formtext::Extended& e, double number) {
    v.kind = kind;
    v.number = number;
    char text[formtext::kMaxNumberText];
    v.text = form_.arena.Copy(text, formtext::FormatNumberText(e, text));
  }

  // A string's characters in UTF-8.
  Bytes StringText(const formtext::ScalarValue& s) {
    if (s.bytes.size == 0) return Bytes();
    char* const begin = form_.arena.Reserve(formtext::Utf8Room(s));
    char* const end = formtext::WriteStringUtf8(s, code_page_, begin);
    return form_.arena.Commit(begin, static_cast<std::size_t>(end - begin));
  }

  // Turns each node's run of children, kept as an index while the arrays
  // grew, into a pointer into its array, which no longer moves.
  void LinkNodes() {
    auto link = [this](vellox_value& v) {
      switch (v.kind) {
        case VELLOX_VALUE_SET:
          v.elements = form_.members.data() + v.first;
          break;
        case VELLOX_VALUE_LIST:
          v.elements = form_.list_values.data() + v.first;
          break;
        case VELLOX_VALUE_COLLECTION:
          v.elements = form_.items.data() + v.first;
          break;
        default:
          break;
      }
    };
    for (Property& p : form_.properties) link(p.value);
    for (vellox_value& v : form_.list_values) link(v);
    for (vellox_item& item : form_.items) {
      item.properties = form_.properties.data() + item.first;
    }
    for (vellox_object& o : form_.objects) {
      o.properties = form_.properties.data() + o.first_property;
      o.children = form_.children.data() + o.first_child;
    }
  }

  vellox_form& form_;
  const CodePage& code_page_;
  const bool names_utf8_;
  std::vector<Frame> frames_;
  std::vector<vellox_value> pending_values_;
  std::vector<Property> pending_properties_;
  std::vector<vellox_item> pending_items_;
};

// Reads the form in input into form: a text is compiled first, as a merge
// reads a version.
void ReadForm(vellox_form& form, std::string_view input,
              const CodePage& code_page, bool names_utf8) {
  formtext::OutputBuffer compiled;
  const std::string_view binary = formtext::BinaryFormOf(input, compiled);
  const formtext::FormTree tree = formtext::ReadFormTree(
      reinterpret_cast<const std::uint8_t*>(binary.data()), binary.size());
  TreeReader(form, code_page, names_utf8).Read(tree);
}

}  // namespace

}  // namespace vellox::lib

namespace {

using vellox::lib::Bytes;
using vellox::lib::Property;

const Property* PropertyAt(const Property* properties, std::size_t count,
                           std::size_t index) {
  return properties != nullptr && index < count ? properties + index : nullptr;
}

const char* Give(const Bytes& bytes, size_t* size) {
  if (size != nullptr) *size = bytes.size;
  return bytes.data;
}

const char* GiveNothing(size_t* size) {
  if (size != nullptr) *size = 0;
  return nullptr;
}

}  // namespace

extern "C" {

vellox_form* vellox_form_read(const void* data, size_t size,
                              const vellox_options* options) {
  auto* form = new (std::nothrow) vellox_form;
  if (form == nullptr) return nullptr;
  bool stored = true;
  form->ok = vellox::lib::Guard(
      form->error, stored, [&](vellox::lib::FailureSource& source) {
        const vellox::lib::Options o = vellox::lib::ReadOptions(options);
        const vellox::CodePage& code_page =
            vellox::lib::CodePageOf(o.code_page);
        const std::string_view input = vellox::lib::InputBytes(data, size);
        source = {vellox::lib::FailureSource::Reading::kEither, input,
                  &code_page};
        vellox::lib::ReadForm(*form, input, code_page, o.names_utf8);
      });
  if (!form->ok) {
    if (!stored) {
      delete form;
      return nullptr;
    }
    // What was read of a form that failed is let go at once.
    vellox_error error = std::move(form->error);
    delete form;
    form = new (std::nothrow) vellox_form;
    if (form == nullptr) return nullptr;
    form->error = std::move(error);
  }
  return form;
}

int vellox_form_ok(const vellox_form* form) {
  return form != nullptr && form->ok ? 1 : 0;
}

const vellox_error* vellox_form_get_error(const vellox_form* form) {
  if (form == nullptr) return &vellox::lib::OutOfMemoryError();
  return form->ok ? nullptr : &form->error;
}

const vellox_object* vellox_form_root(const vellox_form* form) {
  if (form == nullptr || !form->ok || form->objects.empty()) return nullptr;
  return &form->objects.front();
}

void vellox_form_free(vellox_form* form) { delete form; }

vellox_object_kind vellox_object_get_kind(const vellox_object* object) {
  return object != nullptr ? object->kind : VELLOX_OBJECT;
}

const char* vellox_object_name(const vellox_object* object, size_t* size) {
  if (object == nullptr) return GiveNothing(size);
  return Give(object->name, size);
}

const char* vellox_object_class(const vellox_object* object, size_t* size) {
  if (object == nullptr) return GiveNothing(size);
  return Give(object->class_name, size);
}

int vellox_object_position(const vellox_object* object, int64_t* position) {
  if (object == nullptr || !object->has_position) return 0;
  if (position != nullptr) *position = object->position;
  return 1;
}

size_t vellox_object_child_count(const vellox_object* object) {
  return object != nullptr ? object->child_count : 0;
}

const vellox_object* vellox_object_child(const vellox_object* object,
                                         size_t index) {
  if (object == nullptr || index >= object->child_count) return nullptr;
  return object->children[index];
}

size_t vellox_object_property_count(const vellox_object* object) {
  return object != nullptr ? object->property_count : 0;
}

const char* vellox_object_property_name(const vellox_object* object,
                                        size_t index, size_t* size) {
  const Property* p =
      object != nullptr
          ? PropertyAt(object->properties, object->property_count, index)
          : nullptr;
  return p != nullptr ? Give(p->name, size) : GiveNothing(size);
}

const vellox_value* vellox_object_property_value(const vellox_object* object,
                                                 size_t index) {
  const Property* p =
      object != nullptr
          ? PropertyAt(object->properties, object->property_count, index)
          : nullptr;
  return p != nullptr ? &p->value : nullptr;
}

vellox_value_kind vellox_value_get_kind(const vellox_value* value) {
  return value != nullptr ? value->kind : VELLOX_VALUE_NULL;
}

uint8_t vellox_value_tag(const vellox_value* value) {
  return value != nullptr ? value->tag : 0;
}

int64_t vellox_value_integer(const vellox_value* value) {
  return value != nullptr && value->kind == VELLOX_VALUE_INTEGER
             ? value->integer
             : 0;
}

namespace {

bool IsNumber(const vellox_value* value) {
  if (value == nullptr) return false;
  switch (value->kind) {
    case VELLOX_VALUE_INTEGER:
    case VELLOX_VALUE_EXTENDED:
    case VELLOX_VALUE_SINGLE:
    case VELLOX_VALUE_CURRENCY:
    case VELLOX_VALUE_DATE:
      return true;
    default:
      return false;
  }
}

bool IsKind(const vellox_value* value, vellox_value_kind kind) {
  return value != nullptr && value->kind == kind;
}

}  // namespace

double vellox_value_number(const vellox_value* value) {
  return IsNumber(value) ? value->number : 0;
}

const char* vellox_value_number_text(const vellox_value* value, size_t* size) {
  if (!IsNumber(value)) {
    if (size != nullptr) *size = 0;
    return "";
  }
  return Give(value->text, size);
}

const char* vellox_value_string(const vellox_value* value, size_t* size) {
  if (!IsKind(value, VELLOX_VALUE_STRING)) return GiveNothing(size);
  return Give(value->text, size);
}

const char* vellox_value_identifier(const vellox_value* value, size_t* size) {
  if (!IsKind(value, VELLOX_VALUE_IDENTIFIER)) return GiveNothing(size);
  return Give(value->text, size);
}

const void* vellox_value_bytes(const vellox_value* value, size_t* size) {
  if (!IsKind(value, VELLOX_VALUE_BINARY)) return GiveNothing(size);
  return Give(value->text, size);
}

size_t vellox_value_count(const vellox_value* value) {
  if (IsKind(value, VELLOX_VALUE_SET) || IsKind(value, VELLOX_VALUE_LIST) ||
      IsKind(value, VELLOX_VALUE_COLLECTION)) {
    return value->count;
  }
  return 0;
}

const char* vellox_value_set_member(const vellox_value* value, size_t index,
                                    size_t* size) {
  if (!IsKind(value, VELLOX_VALUE_SET) || index >= value->count) {
    return GiveNothing(size);
  }
  return Give(static_cast<const Bytes*>(value->elements)[index], size);
}

const vellox_value* vellox_value_list_item(const vellox_value* value,
                                           size_t index) {
  if (!IsKind(value, VELLOX_VALUE_LIST) || index >= value->count) {
    return nullptr;
  }
  return static_cast<const vellox_value*>(value->elements) + index;
}

const vellox_item* vellox_value_collection_item(const vellox_value* value,
                                                size_t index) {
  if (!IsKind(value, VELLOX_VALUE_COLLECTION) || index >= value->count) {
    return nullptr;
  }
  return static_cast<const vellox_item*>(value->elements) + index;
}

int vellox_item_index(const vellox_item* item, int64_t* index) {
  if (item == nullptr || !item->indexed) return 0;
  if (index != nullptr) *index = item->index;
  return 1;
}

size_t vellox_item_property_count(const vellox_item* item) {
  return item != nullptr ? item->count : 0;
}

const char* vellox_item_property_name(const vellox_item* item, size_t index,
                                      size_t* size) {
  const Property* p = item != nullptr
                          ? PropertyAt(item->properties, item->count, index)
                          : nullptr;
  return p != nullptr ? Give(p->name, size) : GiveNothing(size);
}

const vellox_value* vellox_item_property_value(const vellox_item* item,
                                               size_t index) {
  const Property* p = item != nullptr
                          ? PropertyAt(item->properties, item->count, index)
                          : nullptr;
  return p != nullptr ? &p->value : nullptr;
}

}  // extern "C"
