#pragma once

// A binary form read as a tree: objects with their headers, properties with
// their values as the bytes they are stored in, and child objects, for
// callers that compare and piece together forms rather than convert them.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace vellox::formtext {

enum class ObjectKind : std::uint8_t { kObject, kInherited, kInline };

struct FormProperty {
  std::string_view name;
  // The value's tag and payload, as stored.
  std::string_view value;
  // The whole record: the name's length byte to the value's last byte.
  std::string_view Record() const {
    return {name.data() - 1, name.size() + 1 + value.size()};
  }
};

struct FormObject {
  // The low bits of the prefix byte, 0 without one.
  std::uint8_t flags = 0;
  // The child position, when flags hold kFlagChildPosition.
  std::int64_t position = 0;
  std::string_view class_name;
  std::string_view name;
  // The whole record as stored, from its prefix byte (or class name) to the
  // zero byte that ends its children; header is the part up to the name's
  // last byte.
  std::string_view record;
  std::string_view header;
  // The property records, from the header's end to the zero that ends
  // them, that zero included.
  std::string_view property_records;
  // The object's entries of FormTree::children.
  std::size_t first_child = 0;
  std::size_t child_count = 0;
  // The index after its last descendant in FormTree::objects.
  std::size_t subtree_end = 0;

  ObjectKind Kind() const;
  bool HasPosition() const;
};

// What a header line shows: the keyword, name, class and child position.
// (The prefix bit 8 has no effect and is not compared.)
bool HeaderLinesEqual(const FormObject& a, const FormObject& b);

// A run of property ids: an object's properties, in their order.
struct PropertyRun {
  std::size_t first = 0;
  std::size_t count = 0;
};

struct FormTree {
  // In the order of the records: objects[0] is the root, and every object
  // comes before its children.
  std::vector<FormObject> objects;
  // Each object's children (indexes of objects) in one run, in their order.
  std::vector<std::size_t> children;

  const std::size_t* ChildrenOf(const FormObject& o) const {
    return children.data() + o.first_child;
  }

  // The properties of objects[object]. They are listed from its records
  // the first time they are asked for, since most objects of a merge are
  // taken or left whole, as bytes: an id stays valid, a reference to a
  // property only until the next object's are listed.
  PropertyRun PropertiesOf(std::size_t object) const;
  const FormProperty& Property(std::size_t id) const { return properties_[id]; }

  // Whether the records of objects[a] and of other.objects[b] are alike
  // byte for byte. Large records are compared only where their hashes
  // agree, so that comparing each object of a deep chain with another's
  // costs the chain's bytes once, not once for each level.
  bool RecordsAlike(std::size_t a, const FormTree& other, std::size_t b) const;

 private:
  friend FormTree ReadFormTree(const std::uint8_t* data, std::size_t size);
  static constexpr std::size_t kUnlisted = static_cast<std::size_t>(-1);
  // A hash of each object's record, made of its own bytes and its
  // children's hashes, for all objects the first time one is asked for.
  std::uint64_t RecordHash(std::size_t object) const;
  mutable std::vector<std::uint64_t> hashes_;
  // What PropertiesOf() has listed, and each object's run, kUnlisted
  // before.
  mutable std::vector<FormProperty> properties_;
  mutable std::vector<PropertyRun> runs_;
};

// Reads the binary form in data[0, size), which must outlive the tree: the
// tree's names and values are views into it. Raises what ConvertFormBytes
// raises on the same bytes, for the same reasons (EInvalidImage, EReadError);
// nesting is bounded by memory, not by the call stack.
FormTree ReadFormTree(const std::uint8_t* data, std::size_t size);

}  // namespace vellox::formtext
