/*
 * Writes the merged tree in the binary notation in one forward pass. The bytes before the root
 * record are copied from the version that gives the root its header; WalkMerged then drives
 * Records, which writes merged objects piece by piece and copies records taken whole. The size
 * field is filled in last.
 */
#include "formtext/merge/binary_result.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "formtext/binary/binary_layout.h"
#include "formtext/binary/binary_writer.h"

namespace vellox::formtext::merging {

void WriteMergedBinary(const Merger& merger, OutputBuffer& out) {
  BinaryWriter w(out);
  const MergedObject& root = merger.merged(merger.root().merged);
  const FormVersion& named = merger.version(root.header);
  const std::size_t root_offset = static_cast<std::size_t>(
      named.Tree().objects[0].record.data() - named.Binary().data());
  // The header ends with the size of what follows it, then "TPF0".
  const std::size_t size_at = w.Size() + root_offset - 8;
  w.Bytes(named.Binary().data(), root_offset);
  struct Records {
    const Merger& merger;
    BinaryWriter& w;
    std::string scratch;
    void Bytes(std::string_view bytes) { w.Bytes(bytes.data(), bytes.size()); }
    void Start(std::size_t m, std::size_t) {
      const MergedObject& o = merger.merged(m);
      Bytes(merger.HeaderOf(o, scratch));
      for (const Entry& e : o.properties) {
        const FormProperty& p = merger.tree(e.side).Property(e.ids[e.side]);
        if (e.kind == Entry::Kind::kTake) {
          Bytes(p.Record());
          continue;
        }
        w.ShortString(p.name);
        if (e.kind == Entry::Kind::kMade) {
          // Only the name is written so far, so the made bytes must begin with the value's tag.
          Bytes(merger.made(e.merged));
          continue;
        }
        // Items merged: each as its version stores it.
        const ItemMerge& items = merger.items(e.merged);
        w.U8(items.collection ? kCollection : kList);
        for (const ItemPiece& piece : items.pieces) {
          Bytes(merger.ItemOf(items, piece));
        }
        // Ends the items; with no pieces, the value is just its tag and this zero.
        w.U8(0);
      }
      w.U8(0);  // the end of its properties
    }
    void Child(const Entry& e, std::size_t, std::size_t) {
      // The record already holds the zeros ending its properties and children, so none is added.
      Bytes(merger.tree(e.side).objects[e.ids[e.side]].record);
    }
    void End(std::size_t, std::size_t) { w.U8(0); }  // of its children
  } records{merger, w, {}};
  WalkMerged(merger, records);
  // From an empty writer with root_offset 20, size_at is 12; at a final size of 120, 104 is
  // stored, "TPF0" included.
  w.Patch32(size_at, static_cast<std::uint32_t>(w.Size() - size_at - 4));
}

}  // namespace vellox::formtext::merging
