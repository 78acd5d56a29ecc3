#include "formtext/merge/form_tree.h"

#include "base/errors.h"
#include "formtext/binary/binary_layout.h"
#include "formtext/binary/byte_reader.h"
#include "formtext/binary/value_grammar.h"
#include "formtext/little_endian.h"
#include "formtext/to_text/convert.h"

namespace vellox::formtext {

ObjectKind FormObject::Kind() const {
  if (flags & kFlagInherited) return ObjectKind::kInherited;
  if (flags & kFlagInline) return ObjectKind::kInline;
  return ObjectKind::kObject;
}

bool FormObject::HasPosition() const {
  return (flags & kFlagChildPosition) != 0;
}

bool HeaderLinesEqual(const FormObject& a, const FormObject& b) {
  return a.Kind() == b.Kind() && a.name == b.name &&
         a.class_name == b.class_name && a.HasPosition() == b.HasPosition() &&
         (!a.HasPosition() || a.position == b.position);
}

namespace {

// Reads an object's property records, in the order the converter reads
// them, and fails where it fails, with the same error. The tree reader
// reads them so, and the listing of an object's properties reads again
// what the tree reader read.
//
// A record is read the way the converter reads one, through a RecordInput:
// one check at its start, and its name, tag and value stepped over by the
// value grammar's walker, unchecked within the window after it where the
// value is short; near the end, the window is a copy of the last bytes
// followed by zeros, where a record cut off reads zeros and fails at the
// next record's check (a zero tag is Null, of no payload, so that the cut
// never reads as another value).
class PropertyReader {
 public:
  PropertyReader(const std::uint8_t* data, std::size_t size)
      : input_(data, size) {}

  // The records from in on, up to the zero that ends them, which is left
  // unread; each(name, value) for each. in reads the bytes the reader was
  // made for; the cursor is a copy, returned, so that it stays in
  // registers.
  template <typename Each>
  [[gnu::always_inline]] ByteReader Records(ByteReader in, Each each) {
    const std::uint8_t* const q = RecordsAt(ToWindow(in.next()), each);
    in.Skip(static_cast<std::size_t>(FromCopy(q, in_copy_) - in.next()));
    return in;
  }

  // The same from q, a place in the window's bytes, to the zero that ends
  // the records, returned as a place in the window's bytes.
  template <typename Each>
  [[gnu::always_inline]] const std::uint8_t* RecordsAt(const std::uint8_t* q,
                                                       Each each) {
    // The record read last, passed on once the next one's check has shown
    // that it ends within the bytes: its name and value where they were
    // read, in the input or in the copy.
    ByteView name, value;
    bool read_in_copy = false;
    for (;;) {
      q = Window(q);
      if (name.data != nullptr) {
        each(ByteView{FromCopy(name.data, read_in_copy), name.size},
             ByteView{FromCopy(value.data, read_in_copy), value.size});
      }
      if (q[0] == 0) break;
      name = ShortStringAt(q);
      const std::uint8_t* const tag_at = AfterShortString(q);
      q = walker_.StepOver(input_, q, tag_at);
      value = {tag_at, static_cast<std::size_t>(q - tag_at)};
      read_in_copy = in_copy_;
    }
    return q;
  }

  // The window at q, where q is in the window's bytes: the input's, or
  // the copy of its last bytes once the reading is there.
  [[gnu::always_inline]] const std::uint8_t* Window(const std::uint8_t* q) {
    const std::uint8_t* const p = input_.Window(q);
    if (p != q) {
      // The first record in the copy: p there is q in the input.
      in_copy_ = true;
      input_at_ = q;
      copy_at_ = p;
    }
    return p;
  }
  // Whether the window's bytes are the copy of the last bytes.
  bool InCopy() const { return in_copy_; }
  // The place in the input of at, a place in the copy where in_copy.
  [[gnu::always_inline]] const std::uint8_t* FromCopy(const std::uint8_t* at,
                                                      bool in_copy) const {
    return in_copy ? input_at_ + (at - copy_at_) : at;
  }
  // The place in the input of at, a place in the window's bytes.
  [[gnu::always_inline]] const std::uint8_t* InInput(
      const std::uint8_t* at) const {
    return FromCopy(at, in_copy_);
  }
  const RecordInput& input() const { return input_; }

 private:
  // A place in the input and the same in the window's bytes.
  const std::uint8_t* ToWindow(const std::uint8_t* at) const {
    return in_copy_ ? copy_at_ + (at - input_at_) : at;
  }

  RecordInput input_;
  bool in_copy_ = false;
  const std::uint8_t* input_at_ = nullptr;
  const std::uint8_t* copy_at_ = nullptr;
  ValueWalker walker_;
};

// Reads records in the order the converter reads them, and fails where it
// fails, with the same error, so that a form is a tree exactly when it has a
// text: an object's header is read as its properties are, unchecked within
// the window after its start, and so are the zeros that end its children.
class TreeReader {
 public:
  TreeReader(const std::uint8_t* data, std::size_t size)
      : data_(data), size_(size), reader_(data, size) {}

  // The objects and the children of the tree. Each object's children are
  // listed when it ends, from the run of those of the objects open.
  void Run(std::vector<FormObject>& objects,
           std::vector<std::size_t>& children) {
    // An object takes some 250 bytes in a typical form: room for them at
    // once saves the copies of growing.
    objects.reserve(size_ / 128 + 1);
    children.reserve(size_ / 128);
    struct Open {
      std::size_t object;
      std::size_t first_child;  // where its children start in open_children
    };
    std::vector<Open> open;
    // The children of the objects open, each object's in one run.
    std::vector<std::size_t> open_children;
    open_children.reserve(size_ / 128);
    const std::uint8_t* q =
        reader_.Window(data_ + FormRootOffset(data_, size_));
    for (;;) {
      open.push_back({objects.size(), open_children.size()});
      q = Object(q, objects.emplace_back());
      // The zeros that end the children of the objects open, up to the
      // next child.
      for (;;) {
        q = reader_.Window(q);
        if (*q != 0) break;
        ++q;
        const Open done = open.back();
        open.pop_back();
        FormObject& o = objects[done.object];
        const char* const end = AsChars(reader_.InInput(q));
        o.record = {o.header.data(),
                    static_cast<std::size_t>(end - o.header.data())};
        o.subtree_end = objects.size();
        o.first_child = children.size();
        o.child_count = open_children.size() - done.first_child;
        children.insert(children.end(),
                        open_children.begin() + done.first_child,
                        open_children.end());
        open_children.resize(done.first_child);
        if (open.empty()) return;
      }
      open_children.push_back(objects.size());
    }
  }

 private:
  static const char* AsChars(const std::uint8_t* p) {
    return reinterpret_cast<const char*>(p);
  }

  // The header and the properties of the object record at q, a window's
  // start, into o; returns where they end, at the zero that ends the
  // properties, past it.
  [[gnu::always_inline]] const std::uint8_t* Object(const std::uint8_t* q,
                                                    FormObject& o) {
    // The header is read where its start was: in the input or in the
    // copy of its last bytes.
    const bool in_copy = reader_.InCopy();
    const std::uint8_t* const start = q;
    ObjectHeader h;
    q = ReadObjectHeader(reader_.input(), q, h);
    o.flags = h.flags;
    o.position = h.position;
    const auto view = [&](const std::uint8_t* from, std::size_t size) {
      return std::string_view(AsChars(reader_.FromCopy(from, in_copy)), size);
    };
    o.class_name = view(h.class_name.data, h.class_name.size);
    o.name = view(h.name.data, h.name.size);
    o.header = view(start, static_cast<std::size_t>(q - start));
    o.record = o.header;
    const char* const properties = o.header.data() + o.header.size();
    q = reader_.RecordsAt(q, [](ByteView, ByteView) {}) + 1;
    o.property_records = {
        properties,
        static_cast<std::size_t>(AsChars(reader_.InInput(q)) - properties)};
    return q;
  }

  const std::uint8_t* data_;
  std::size_t size_;
  PropertyReader reader_;
};

// A hash of bytes, eight at a step: it only tells records apart, and they
// are compared byte for byte where it agrees, so it need not resist
// crafted input.
std::uint64_t Mix(std::uint64_t h, std::uint64_t word) {
  h = (h ^ word) * 0x9E3779B97F4A7C15u;
  return h ^ h >> 29;
}
std::uint64_t HashBytes(const char* text, std::size_t n, std::uint64_t h) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(text);
  h = Mix(h, n);
  for (; n >= 8; p += 8, n -= 8) h = Mix(h, LoadLe64(p));
  std::uint64_t last = 0;
  for (std::size_t i = 0; i < n; ++i) last |= std::uint64_t{p[i]} << (8 * i);
  return Mix(h, last);
}

}  // namespace

FormTree ReadFormTree(const std::uint8_t* data, std::size_t size) {
  FormTree tree;
  TreeReader(data, size).Run(tree.objects, tree.children);
  tree.runs_.assign(tree.objects.size(), {FormTree::kUnlisted, 0});
  return tree;
}

// Records up to a few kilobytes compare faster than they hash.
constexpr std::size_t kHashedRecord = 4096;

bool FormTree::RecordsAlike(std::size_t a, const FormTree& other,
                          std::size_t b) const {
  const std::string_view x = objects[a].record;
  const std::string_view y = other.objects[b].record;
  if (x.size() != y.size()) return false;
  if (x.size() > kHashedRecord && RecordHash(a) != other.RecordHash(b)) {
    return false;
  }
  return x == y;
}

std::uint64_t FormTree::RecordHash(std::size_t object) const {
  if (hashes_.empty()) {
    hashes_.resize(objects.size());
    // Children come after their parent: from the last object back, each
    // one's children are hashed before it, and each byte once.
    for (std::size_t k = objects.size(); k-- > 0;) {
      const FormObject& o = objects[k];
      const char* const own_end =
          o.property_records.data() + o.property_records.size();
      std::uint64_t hash = HashBytes(
          o.header.data(), static_cast<std::size_t>(own_end - o.header.data()),
          o.child_count);
      for (std::size_t i = 0; i < o.child_count; ++i) {
        hash = Mix(hash, hashes_[ChildrenOf(o)[i]]);
      }
      hashes_[k] = hash;
    }
  }
  return hashes_[object];
}

PropertyRun FormTree::PropertiesOf(std::size_t object) const {
  PropertyRun& run = runs_[object];
  if (run.first != kUnlisted) return run;
  // The records were read once already, by the same reader: they hold
  // what they held then.
  const std::string_view records = objects[object].property_records;
  ByteReader in(reinterpret_cast<const std::uint8_t*>(records.data()),
                records.size());
  run.first = properties_.size();
  PropertyReader(in.next(), in.remaining())
      .Records(in, [&](ByteView name, ByteView value) {
        properties_.push_back({AsText(name), AsText(value)});
      });
  run.count = properties_.size() - run.first;
  return run;
}

}  // namespace vellox::formtext
