/*
 * Turns the records of a form, and the object tree already read from them, into nodes that hold
 * what a picture needs: a box, a font, texts and a few looks. The constructor drives it in two
 * passes. The first walks the property records of an object and copies the values of interest into
 * its node; the second gives boxes and fonts from the root down, since a child's place depends on
 * its parent's finished box. Texts, list items and panel widths go into shared pools that grow on
 * the way, so nodes refer to them by offset and count, not by pointer.
 */
#include "formtext/picture/layout.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

#include "base/errors.h"
#include "formtext/binary/value_grammar.h"
#include "formtext/picture/xml_writer.h"
#include "formtext/to_text/scalar_value.h"
#include "formtext/utf8.h"

namespace vellox::formtext::picture {

namespace {

// The properties the picture reads.
enum class Prop : std::uint8_t {
  // What PropOf gives for a name not listed here; Read steps over such a property without reading
  // its value.
  kOther,
  kActivePage,
  kAlign,
  kAlignment,
  kBevelInner,
  kBevelOuter,
  kBevelWidth,
  kBorderStyle,
  kBorderWidth,
  kBrushColor,
  kBrushStyle,
  kCaption,
  kCenter,
  kChecked,
  kClientHeight,
  kClientWidth,
  kColCount,
  kColor,
  kColumns,
  kDefault,
  kDefaultColWidth,
  kDefaultRowHeight,
  kDesignInfo,
  kEnabled,
  kFixedCols,
  kFixedRows,
  kFontColor,
  kFontHeight,
  kFontName,
  kFontSize,
  kFontStyle,
  kHeight,
  kItemHeight,
  kItemIndex,
  kItemsStrings,
  kKind,
  kLayout,
  kLeft,
  kLinesStrings,
  kMax,
  kMenu,
  kMin,
  kOrientation,
  kPanels,
  kParentFont,
  kPasswordChar,
  kPenColor,
  kPictureData,
  kPosition,
  kProportional,
  kRowCount,
  kShape,
  kShowCaptions,
  kSimplePanel,
  kSimpleText,
  kState,
  kStretch,
  kStyle,
  kTabIndex,
  kTabVisible,
  kTabsStrings,
  kText,
  kTop,
  kVisible,
  kWidth,
};

// Whether the name at n, of N - 1 bytes, is declared, in any case: as it
// is declared, nearly always, which is a comparison of a word or two.
template <std::size_t N>
bool Is(const char* n, const char (&declared)[N], const char (&lower)[N]) {
  // Reads N - 1 bytes with no check of its own, so the caller must know that n has that many;
  // PropOf's switch on the size sees to it.
  if (std::memcmp(n, declared, N - 1) == 0) return true;
  for (std::size_t i = 0; i + 1 < N; ++i) {
    // The stored byte is folded but lower is not, so lower has to be spelled in small letters or
    // this path never matches.
    if (FoldAscii(n[i]) != lower[i]) return false;
  }
  return true;
}

// The property a name stands for, in any case, as Pascal takes names: a
// switch on its size and its first letter, then its bytes against those of
// the names that share them.
Prop PropOf(std::string_view name) {
  const char* const n = name.data();
  // The size comes first because it makes the rest valid: n[0] exists in each case, and Is
  // compares just that many bytes. A new name must go under its exact length, dot included:
  // "Font.Name" is 9. An empty name matches no case and ends as kOther.
  switch (name.size()) {
    case 3:
      switch (FoldAscii(n[0])) {
        case 'm':
          if (Is(n, "Max", "max")) return Prop::kMax;
          if (Is(n, "Min", "min")) return Prop::kMin;
          break;
        case 't':
          if (Is(n, "Top", "top")) return Prop::kTop;
          break;
      }
      break;
    case 4:
      switch (FoldAscii(n[0])) {
        case 'k':
          if (Is(n, "Kind", "kind")) return Prop::kKind;
          break;
        case 'l':
          if (Is(n, "Left", "left")) return Prop::kLeft;
          break;
        case 'm':
          if (Is(n, "Menu", "menu")) return Prop::kMenu;
          break;
        case 't':
          if (Is(n, "Text", "text")) return Prop::kText;
          break;
      }
      break;
    case 5:
      switch (FoldAscii(n[0])) {
        case 'a':
          if (Is(n, "Align", "align")) return Prop::kAlign;
          break;
        case 'c':
          if (Is(n, "Color", "color")) return Prop::kColor;
          break;
        case 's':
          if (Is(n, "Shape", "shape")) return Prop::kShape;
          if (Is(n, "State", "state")) return Prop::kState;
          if (Is(n, "Style", "style")) return Prop::kStyle;
          break;
        case 'w':
          if (Is(n, "Width", "width")) return Prop::kWidth;
          break;
      }
      break;
    case 6:
      switch (FoldAscii(n[0])) {
        case 'c':
          if (Is(n, "Center", "center")) return Prop::kCenter;
          break;
        case 'h':
          if (Is(n, "Height", "height")) return Prop::kHeight;
          break;
        case 'l':
          if (Is(n, "Layout", "layout")) return Prop::kLayout;
          break;
        case 'p':
          if (Is(n, "Panels", "panels")) return Prop::kPanels;
          break;
      }
      break;
    case 7:
      switch (FoldAscii(n[0])) {
        case 'c':
          if (Is(n, "Caption", "caption")) return Prop::kCaption;
          if (Is(n, "Checked", "checked")) return Prop::kChecked;
          if (Is(n, "Columns", "columns")) return Prop::kColumns;
          break;
        case 'd':
          if (Is(n, "Default", "default")) return Prop::kDefault;
          break;
        case 'e':
          if (Is(n, "Enabled", "enabled")) return Prop::kEnabled;
          break;
        case 's':
          if (Is(n, "Stretch", "stretch")) return Prop::kStretch;
          break;
        case 'v':
          if (Is(n, "Visible", "visible")) return Prop::kVisible;
          break;
      }
      break;
    case 8:
      switch (FoldAscii(n[0])) {
        case 'c':
          if (Is(n, "ColCount", "colcount")) return Prop::kColCount;
          break;
        case 'p':
          if (Is(n, "Position", "position")) return Prop::kPosition;
          break;
        case 'r':
          if (Is(n, "RowCount", "rowcount")) return Prop::kRowCount;
          break;
        case 't':
          if (Is(n, "TabIndex", "tabindex")) return Prop::kTabIndex;
          break;
      }
      break;
    case 9:
      switch (FoldAscii(n[0])) {
        case 'a':
          if (Is(n, "Alignment", "alignment")) return Prop::kAlignment;
          break;
        case 'f':
          if (Is(n, "FixedCols", "fixedcols")) return Prop::kFixedCols;
          if (Is(n, "FixedRows", "fixedrows")) return Prop::kFixedRows;
          if (Is(n, "Font.Name", "font.name")) return Prop::kFontName;
          if (Is(n, "Font.Size", "font.size")) return Prop::kFontSize;
          break;
        case 'i':
          if (Is(n, "ItemIndex", "itemindex")) return Prop::kItemIndex;
          break;
        case 'p':
          if (Is(n, "Pen.Color", "pen.color")) return Prop::kPenColor;
          break;
      }
      break;
    case 10:
      switch (FoldAscii(n[0])) {
        case 'a':
          if (Is(n, "ActivePage", "activepage")) return Prop::kActivePage;
          break;
        case 'b':
          if (Is(n, "BevelInner", "bevelinner")) return Prop::kBevelInner;
          if (Is(n, "BevelOuter", "bevelouter")) return Prop::kBevelOuter;
          if (Is(n, "BevelWidth", "bevelwidth")) return Prop::kBevelWidth;
          break;
        case 'd':
          if (Is(n, "DesignInfo", "designinfo")) return Prop::kDesignInfo;
          break;
        case 'f':
          if (Is(n, "Font.Color", "font.color")) return Prop::kFontColor;
          if (Is(n, "Font.Style", "font.style")) return Prop::kFontStyle;
          break;
        case 'i':
          if (Is(n, "ItemHeight", "itemheight")) return Prop::kItemHeight;
          break;
        case 'p':
          if (Is(n, "ParentFont", "parentfont")) return Prop::kParentFont;
          break;
        case 's':
          if (Is(n, "SimpleText", "simpletext")) return Prop::kSimpleText;
          break;
        case 't':
          if (Is(n, "TabVisible", "tabvisible")) return Prop::kTabVisible;
          break;
      }
      break;
    case 11:
      switch (FoldAscii(n[0])) {
        case 'b':
          if (Is(n, "BorderStyle", "borderstyle")) return Prop::kBorderStyle;
          if (Is(n, "BorderWidth", "borderwidth")) return Prop::kBorderWidth;
          if (Is(n, "Brush.Color", "brush.color")) return Prop::kBrushColor;
          if (Is(n, "Brush.Style", "brush.style")) return Prop::kBrushStyle;
          break;
        case 'c':
          if (Is(n, "ClientWidth", "clientwidth")) return Prop::kClientWidth;
          break;
        case 'f':
          if (Is(n, "Font.Height", "font.height")) return Prop::kFontHeight;
          break;
        case 'o':
          if (Is(n, "Orientation", "orientation")) return Prop::kOrientation;
          break;
        case 's':
          if (Is(n, "SimplePanel", "simplepanel")) return Prop::kSimplePanel;
          break;
      }
      break;
    case 12:
      switch (FoldAscii(n[0])) {
        case 'c':
          if (Is(n, "ClientHeight", "clientheight")) return Prop::kClientHeight;
          break;
        case 'p':
          if (Is(n, "PasswordChar", "passwordchar")) return Prop::kPasswordChar;
          if (Is(n, "Picture.Data", "picture.data")) return Prop::kPictureData;
          if (Is(n, "Proportional", "proportional")) return Prop::kProportional;
          break;
        case 's':
          if (Is(n, "ShowCaptions", "showcaptions")) return Prop::kShowCaptions;
          break;
        case 't':
          if (Is(n, "Tabs.Strings", "tabs.strings")) return Prop::kTabsStrings;
          break;
      }
      break;
    case 13:
      switch (FoldAscii(n[0])) {
        case 'i':
          if (Is(n, "Items.Strings", "items.strings"))
            return Prop::kItemsStrings;
          break;
        case 'l':
          if (Is(n, "Lines.Strings", "lines.strings"))
            return Prop::kLinesStrings;
          break;
      }
      break;
    case 15:
      switch (FoldAscii(n[0])) {
        case 'd':
          if (Is(n, "DefaultColWidth", "defaultcolwidth"))
            return Prop::kDefaultColWidth;
          break;
      }
      break;
    case 16:
      switch (FoldAscii(n[0])) {
        case 'd':
          if (Is(n, "DefaultRowHeight", "defaultrowheight"))
            return Prop::kDefaultRowHeight;
          break;
      }
      break;
  }
  return Prop::kOther;
}

// The index of name among names, in any case, or -1.
template <std::size_t N>
int IndexOf(std::string_view name, const std::string_view (&names)[N]) {
  // Callers keep the index as a number, a bit or an enum value, so the order of the names in the
  // tables below carries meaning.
  for (std::size_t i = 0; i < N; ++i) {
    if (NamesEqual(names[i], name)) return static_cast<int>(i);
  }
  return -1;
}

// Read casts the index to Align, so this order must stay that of the enum.
constexpr std::string_view kAligns[] = {
    "alNone", "alTop", "alBottom", "alLeft", "alRight", "alClient", "alCustom"};
// The index is what text_align holds: 0 for left, 1 for right, 2 for centred.
constexpr std::string_view kAlignments[] = {"taLeftJustify", "taRightJustify",
                                            "taCenter"};
// The index is what text_layout holds: 0 for top, 1 for centre, 2 for bottom.
constexpr std::string_view kLayouts[] = {"tlTop", "tlCenter", "tlBottom"};
// bvNone must stay first: AlignArea takes any bevel other than 0 as one that uses up BevelWidth.
constexpr std::string_view kBevels[] = {"bvNone", "bvLowered", "bvRaised",
                                        "bvSpace"};
constexpr std::string_view kShapes[] = {"stRectangle", "stSquare",
                                        "stRoundRect", "stRoundSquare",
                                        "stEllipse",   "stCircle"};
// These share node.shape with kShapes, so a number there means something only together with the
// control's look: 1 is stSquare for one and bsFrame for the other.
constexpr std::string_view kBevelShapes[] = {
    "bsBox",      "bsFrame",     "bsTopLine", "bsBottomLine",
    "bsLeftLine", "bsRightLine", "bsSpacer"};
// The vertical values of three different enumerations. Read asks only whether a name is among
// them, so the order is free here.
constexpr std::string_view kVerticals[] = {"pbVertical", "trVertical",
                                           "sbVertical"};
// The index is the number of the bit in font.style: fsBold sets 1, fsItalic 2, fsUnderline 4 and
// fsStrikeOut 8.
constexpr std::string_view kFontStyles[] = {"fsBold", "fsItalic", "fsUnderline",
                                            "fsStrikeOut"};

// Drawn text is cut to this many characters of a string, and lists to this
// many items: what a control shows of more lies beyond its box.
constexpr std::size_t kMaxTextChars = 512;
constexpr std::size_t kMaxItems = 64;
constexpr std::int32_t kMaxFontPixels = 200;

const std::uint8_t* Data(std::string_view s) {
  return reinterpret_cast<const std::uint8_t*>(s.data());
}

// Takes 64 bits so that callers can add and subtract 32-bit values first and have the result
// brought into range afterwards, with no overflow in between.
std::int32_t Clamp(std::int64_t v, std::int32_t lo, std::int32_t hi) {
  return static_cast<std::int32_t>(
      std::min<std::int64_t>(std::max<std::int64_t>(v, lo), hi));
}

// The first characters of a string value, kMaxTextChars of its stored ones
// at most: a double-byte pair or surrogate pair cut at the end shows as
// U+FFFD, a UTF-8 sequence cut is left out.
ScalarValue FirstChars(ScalarValue v) {
  const std::size_t unit = v.tag == kWideString ? 2 : 1;
  // In bytes, the limit is 512 for a single-byte string, 1024 for a wide one (512 units of two)
  // and 2048 for UTF-8, where a character may take four.
  const std::size_t most = (v.tag == kUtf8String ? 4 : 1) * kMaxTextChars;
  if (v.bytes.size / unit > most) {
    v.bytes.size = most * unit;
    if (v.tag == kUtf8String) {
      // The byte at the new size is the first one cut off. While it is a continuation byte, the
      // cut lies inside a sequence, so it moves back to the lead byte, which then falls outside
      // too. Reading that byte is in range, as the string was longer than the limit.
      while (v.bytes.size > 0 && (v.bytes.data[v.bytes.size] & 0xC0) == 0x80) {
        --v.bytes.size;
      }
    }
  }
  return v;
}

}  // namespace

// A property's value, read from its payload on where the picture uses it;
// what is not read is stepped over after.
struct Value {
  // Keeps a reference to the reader, which must live as long as the Value does.
  Value(ByteReader& reader, std::uint8_t value_tag)
      : in(reader), tag(value_tag) {}
  // Moves the reader past the payload, so it can be called once for a value; Integer, Ident and
  // Color go through it and share that limit.
  ScalarValue Scalar() {
    consumed = true;
    return ReadScalarValue(in, tag);
  }
  bool IsInteger() const { return IsIntegerTag(tag); }
  // Meaningful only after IsInteger has said yes, as the tag is not checked again here.
  std::int64_t Integer() { return Scalar().integer; }
  // -1 for a value that is no boolean.
  int Boolean() const { return tag == kTrue ? 1 : tag == kFalse ? 0 : -1; }
  bool IsIdent() const { return tag == kIdent; }
  std::string_view Ident() { return AsText(Scalar().bytes); }
  bool IsString() const { return IsStringTag(tag); }
  // A colour is stored as a name or as a number; a value of another kind gives kNoColor and leaves
  // the payload unread.
  std::uint32_t Color() {
    if (IsIdent()) return NamedColor(Ident());
    if (IsInteger()) return IntegerColor(Integer());
    return kNoColor;
  }
  ByteReader& in;
  const std::uint8_t tag;
  bool consumed = false;
};

Layout::Records::Records(const std::uint8_t* data, std::size_t size)
    : input_(data, size) {}

// Gives the place to read the record at q from: q itself, or its counterpart in a copy. Once the
// walk has moved into the copy, later positions are in the copy already, so the pair of addresses
// is noted the first time only and serves to turn a position there back into one in the input.
const std::uint8_t* Layout::Records::Window(const std::uint8_t* q) {
  const std::uint8_t* const p = input_.Window(q);
  if (p != q && !in_copy_) {
    // The first record in the copy: p there is q in the input.
    in_copy_ = true;
    input_at_ = q;
    copy_at_ = p;
  }
  return p;
}

// The tree must have at least the root, since PlaceRoot takes node 0 without a check.
Layout::Layout(const std::uint8_t* data, std::size_t size, const FormTree& tree,
               const CodePage& code_page)
    : tree_(tree), code_page_(code_page) {
  const auto records = std::make_unique<Records>(data, size);
  // The texts drawn are some of the form's strings: room for a part of
  // its bytes saves the copies of growing.
  text_.reserve(size / 8 + 64);
  const std::size_t n = tree.objects.size();
  // The vectors get their final size before anything is read: Read and PlaceChildren hold
  // references into nodes_, which growing it later would leave dangling.
  nodes_.resize(n);
  names_.resize(n);
  class_names_.resize(n);
  // Has to be in the pool before the first Read, which starts a node's font from this reference.
  default_font_name_ = AddText("Tahoma");
  // Parents come before their children: a pass in the order of the
  // records finds every depth from its parent's.
  for (std::size_t i = 0; i < n; ++i) {
    const FormObject& o = tree.objects[i];
    Node& node = nodes_[i];
    if (node.depth > kMaxDepth) {
      node.place = Place::kLeftOut;
      continue;
    }
    const std::size_t* children = tree.ChildrenOf(o);
    for (std::size_t k = 0; k < o.child_count; ++k) {
      nodes_[children[k]].parent = i;
      nodes_[children[k]].depth = node.depth + 1;
    }
    // subtree_end is one past the last object below i, as a subtree is a run of indexes: with i at
    // 10 and subtree_end at 15, four objects are counted, 11 to 14.
    if (node.depth == kMaxDepth) node.left_out = o.subtree_end - i - 1;
    Read(i, *records);
  }
  // Waits until the objects are read, because the main menu is found by comparing a property of
  // the root with the names of its children.
  PlaceRoot();
  // Index order puts a parent before its children, so its box, font and shown flag are final when
  // PlaceChildren hands them down.
  for (std::size_t i = 0; i < n; ++i) {
    if (nodes_[i].place == Place::kLeftOut) continue;
    PlaceChildren(i);
  }
}

// Returns an offset, which stays right when text_ moves as it grows. Whether XML takes the text as
// it stands is worked out here once and kept with it.
TextRef Layout::AddText(std::string_view utf8) {
  const TextRef t{text_.size(), utf8.size(), IsPlainXml(utf8)};
  text_.append(utf8);
  return t;
}

// Makes room for three bytes of UTF-8 per stored byte, converts straight into the pool and gives
// back what was not used: a name of 10 bytes gets 30 at first. The pointer is taken after the
// resize, which may move the pool.
TextRef Layout::AddName(std::string_view stored) {
  const std::size_t begin = text_.size();
  text_.resize(begin + 3 * stored.size());
  char* const p = &text_[begin];
  const char* const end =
      WriteNameUtf8(ByteView{Data(stored), stored.size()}, code_page_, p);
  text_.resize(begin + static_cast<std::size_t>(end - p));
  return {begin, text_.size() - begin,
          IsPlainXml(std::string_view(text_).substr(begin))};
}

TextRef Layout::AddString(const ScalarValue& value) {
  // The first characters take at most four bytes of UTF-8 for each
  // character cut to: a UTF-8 string's bytes, three for a unit otherwise.
  char utf8[4 * kMaxTextChars];
  // The cut must come before the conversion, as WriteStringUtf8 is not told how large the buffer
  // is. A wide string cut to 512 units needs at most 1536 of the 2048 bytes.
  const char* const end = WriteStringUtf8(FirstChars(value), code_page_, utf8);
  return AddText(std::string_view(utf8, static_cast<std::size_t>(end - utf8)));
}

// Copies a name into the pool only if it is not valid UTF-8. Otherwise the result is the marker
// kStoredName with size 0, which stands for the name in the tree and does not mean an empty one.
TextRef Layout::ObjectName(std::string_view stored) {
  // Names are identifiers, nearly always: printable ASCII that XML takes
  // as it is.
  const bool plain = IsPlainXml(stored);
  const auto* const p = Data(stored);
  if (plain || FindMalformedUtf8(p, p + stored.size()) == p + stored.size()) {
    return {kStoredName, 0, plain};
  }
  return AddName(stored);
}

// Adds the strings of a list to items_ and returns where they start and how many there are. They
// must lie next to each other, so nothing else may add to items_ meanwhile. A value that is no
// list gives an empty run.
ListRef Layout::AddStrings(Value& v) {
  ListRef list{items_.size(), 0};
  if (v.tag != kList) return list;
  v.consumed = true;
  ValueWalker& walker = walker_;
  for (;;) {
    const std::uint8_t tag = v.in.ReadU8();
    if (tag == kNull) break;
    // Elements that are not strings, and those after the 64th, are stepped over so that the reader
    // still arrives at the end of the list. They leave no gap: 'a', 5, 'b' gives two items.
    if (IsStringTag(tag) && list.count < kMaxItems) {
      items_.push_back(AddString(ReadScalarValue(v.in, tag)));
      ++list.count;
    } else {
      walker.Skip(v.in, tag);
    }
  }
  return list;
}

// Reads a collection of panels: items of named properties, where a zero ends an item and another
// zero the collection. Text goes to items_ and width to widths_, at the same step, so the k-th
// panel is found k places after panels' start in one and k places after first_panel_width in the
// other.
void Layout::AddPanels(Value& v, Node& node) {
  if (v.tag != kCollection) return;
  v.consumed = true;
  node.panels = {items_.size(), 0};
  node.first_panel_width = widths_.size();
  ValueWalker& walker = walker_;
  while (v.in.Peek() != 0) {
    const std::uint8_t first = v.in.ReadU8();
    // An item may be preceded by its index, a short integer. It is read and dropped, since panels
    // are kept in the order they are stored; the item tag must follow it.
    if (IsShortInteger(first)) {
      ReadScalarValue(v.in, first);
      if (v.in.ReadU8() != kItemTag) throw EReadError(kInvalidPropertyValue);
    } else if (first != kItemTag) {
      throw EReadError(kInvalidPropertyValue);
    }
    TextRef text;
    // The width of a panel that stores none.
    std::int32_t width = 50;
    while (v.in.Peek() != 0) {
      const std::string_view name = AsText(v.in.ReadShortString());
      const std::uint8_t tag = v.in.ReadU8();
      // A Text that is no string or a Width that is no integer falls through to Skip like an
      // unknown property, and the panel keeps its default.
      if (NamesEqual(name, "Text") && IsStringTag(tag)) {
        text = AddString(ReadScalarValue(v.in, tag));
      } else if (NamesEqual(name, "Width") && IsIntegerTag(tag)) {
        width = Clamp(ReadScalarValue(v.in, tag).integer, 0, kMaxSize);
      } else {
        walker.Skip(v.in, tag);
      }
    }
    // Takes the zero that Peek saw at the end of the item; left in place, it would look like the
    // end of the collection.
    v.in.ReadU8();
    // A panel beyond the limit is still read in full, as that is how the next item is reached, but
    // it is not kept. Both pushes stay under one condition so that texts and widths remain in
    // step.
    if (node.panels.count < kMaxItems) {
      items_.push_back(text);
      widths_.push_back(width);
      ++node.panels.count;
    }
  }
}

// Fills node i: first what its class gives by default, then what the records store, in their
// order, so that a stored value writes over a default and, in the plain cases, a later record over
// an earlier one.
void Layout::Read(std::size_t i, Records& records) {
  const FormObject& o = tree_.objects[i];
  Node& node = nodes_[i];
  node.kind = o.Kind();
  names_[i] = ObjectName(o.name);
  class_names_[i] = ObjectName(o.class_name);
  // A form holds many controls of a few classes.
  const auto known =
      std::find_if(known_classes_.begin(), known_classes_.end(),
                   [&](const auto& k) { return k.first == o.class_name; });
  // The class may be known and still have no defaults: a null result of FindClass is remembered as
  // well, which saves looking up an unknown class again for its next control.
  if (known != known_classes_.end()) {
    node.defaults = known->second;
  } else {
    node.defaults = FindClass(o.class_name);
    // The entries are replaced in turn, the oldest first. The name is compared as stored, so
    // another spelling of the case only costs a lookup.
    known_classes_[next_known_++ % known_classes_.size()] = {o.class_name,
                                                             node.defaults};
  }
  if (node.defaults != nullptr) {
    node.look = node.defaults->look;
    node.align = node.defaults->align;
  } else if (node.kind == ObjectKind::kInline) {
    node.look = Look::kFrame;
  }
  node.font.name = default_font_name_;
  // These two settle which property wins where several feed one field; see the cases for captions
  // and lists.
  bool caption_stored = false;
  bool list_stored = false;
  // The records were read once already, by the tree's reader, which found
  // them whole: they are stepped over as it steps over them, a window
  // check each, and only the values the picture uses are read.
  const std::uint8_t* q = records.ToWindow(Data(o.property_records));
  for (;;) {
    // Needed before each record, as it may move q into the copy. The pointers below are worked out
    // from the q it returns, so they lie in the same buffer and can be subtracted from each other.
    q = records.Window(q);
    // A name of length zero ends the properties.
    if (*q == 0) break;
    const std::uint8_t* const tag_at = AfterShortString(q);
    const std::uint8_t* const next =
        walker_.StepOver(records.input(), q, tag_at);
    const Prop prop = PropOf(AsText(ShortStringAt(q)));
    // Moves on before the value is looked at, so the walk goes on to the next record however a
    // case below ends and however much of the value it read.
    q = next;
    if (prop == Prop::kOther) continue;
    // The payload in the input, read by a checked reader: a value is read
    // only where the picture uses it.
    const std::uint8_t* const payload = records.InInput(tag_at + 1);
    // The payload is what lies between the tag and the next record: with the tag at offset 10 and
    // the next record at 13, it is the two bytes at 11 and 12.
    ByteReader value(payload, static_cast<std::size_t>(next - tag_at - 1));
    Value v(value, *tag_at);
    switch (prop) {
      case Prop::kLeft:
      case Prop::kTop:
      case Prop::kWidth:
      case Prop::kHeight:
      case Prop::kClientWidth:
      case Prop::kClientHeight: {
        if (!v.IsInteger()) break;
        const std::int64_t x = v.Integer();
        if (prop == Prop::kLeft) {
          node.left = Clamp(x, -kMaxCoordinate, kMaxCoordinate);
          // The bit records that the property was there at all, which the value cannot show: a
          // stored 0 differs from none when defaults are chosen and when IsNonVisual decides.
          node.stored |= kStoredLeft;
        } else if (prop == Prop::kTop) {
          node.top = Clamp(x, -kMaxCoordinate, kMaxCoordinate);
          node.stored |= kStoredTop;
        } else if (prop == Prop::kWidth) {
          // A negative size becomes 0, so boxes made from it do not turn inside out.
          node.width = Clamp(x, 0, kMaxSize);
          node.stored |= kStoredWidth;
        } else if (prop == Prop::kHeight) {
          node.height = Clamp(x, 0, kMaxSize);
          node.stored |= kStoredHeight;
        } else if (prop == Prop::kClientWidth) {
          node.client_width = Clamp(x, 0, kMaxSize);
          node.stored |= kStoredClientWidth;
        } else {
          node.client_height = Clamp(x, 0, kMaxSize);
          node.stored |= kStoredClientHeight;
        }
        break;
      }
      case Prop::kDesignInfo:
        // The position of a non-visual component as older versions store
        // it: Left in the low 16 bits, Top in the high ones.
        if (v.IsInteger() && (node.stored & (kStoredLeft | kStoredTop)) == 0) {
          // 0x00200010 gives Left 16 and Top 32. Each half is signed, so a low half of 0xFFF0 is
          // -16. A stored Left or Top wins in either order: found before, it keeps this case from
          // running; found after, it writes over the result.
          const std::uint32_t d = static_cast<std::uint32_t>(v.Integer());
          node.left = static_cast<std::int16_t>(d & 0xFFFF);
          node.top = static_cast<std::int16_t>(d >> 16);
          node.stored |= kStoredLeft | kStoredTop;
        }
        break;
      case Prop::kAlign:
        if (v.IsIdent()) {
          const int a = IndexOf(v.Ident(), kAligns);
          // A name that is not in the table leaves the alignment of the class in force.
          if (a >= 0) {
            node.align = static_cast<Align>(a);
            node.stored |= kStoredAlign;
          }
        }
        break;
      case Prop::kVisible:
        // Boolean looks at the tag alone, so asking twice is fine. A value that is no boolean
        // leaves the node as it was.
        if (v.Boolean() >= 0) node.visible = v.Boolean() == 1;
        break;
      case Prop::kEnabled:
        if (v.Boolean() >= 0) node.enabled = v.Boolean() == 1;
        break;
      case Prop::kCaption:
      case Prop::kText:
      case Prop::kSimpleText:
        // Caption wins over Text and SimpleText wherever it stands in the records: it writes over
        // an earlier one and shuts out a later one. Between the other two, the last one stored
        // stays.
        if (v.IsString() && (prop == Prop::kCaption || !caption_stored)) {
          node.caption = AddString(v.Scalar());
          caption_stored = prop == Prop::kCaption;
        }
        break;
      case Prop::kFontName:
        if (v.IsString()) {
          // Most controls of a form name one font or two.
          const ScalarValue name = v.Scalar();
          // The tag is compared as well as the bytes, because the same bytes in another kind of
          // string can mean other characters.
          if (name.tag != last_font_tag_ ||
              AsText(name.bytes) != last_font_value_) {
            last_font_ = AddString(name);
            last_font_tag_ = name.tag;
            last_font_value_ = AsText(name.bytes);
          }
          node.font.name = last_font_;
          // The bits of font_stored are 1 for the name, 2 for the height, 4 for the style and 8
          // for the colour. InheritFont asks only whether any is set.
          node.font_stored |= 1;
        }
        break;
      case Prop::kFontHeight:
      case Prop::kFontSize:
        if (v.IsInteger()) {
          const std::int64_t stored = v.Integer();
          std::int64_t x =
              std::min<std::int64_t>(stored < 0 ? -stored : stored, 1000);
          // A negative height is the characters' own, a positive one that
          // of their cell, some 6/5 of it; a size is in points, of which
          // an inch at 96 pixels holds 72.
          if (prop == Prop::kFontSize) {
            // Adding 36, half of 72, rounds to the nearest: 8 points give (768 + 36) / 72 = 11
            // pixels.
            x = (x * 96 + 36) / 72;
          } else if (stored > 0) {
            // A cell height of 13 gives (65 + 3) / 6 = 11 pixels, the same as a stored height of
            // -11.
            x = (x * 5 + 3) / 6;
          }
          // A stored 0 becomes 1 pixel. At the other end, 1000 points come to 1333 pixels and are
          // cut to 200.
          node.font.pixels = Clamp(x, 1, kMaxFontPixels);
          node.font_stored |= 2;
        }
        break;
      case Prop::kFontStyle:
        if (v.tag == kSet) {
          // Cleared first, so that a stored empty set means no style at all.
          node.font.style = 0;
          const ScalarValue set = v.Scalar();
          ByteReader members(set.bytes.data, set.bytes.size);
          ByteView member;
          while (NextSetMember(members, member)) {
            const int bit = IndexOf(AsText(member), kFontStyles);
            // Names outside the table are passed over. The set of fsBold and fsUnderline gives 1 +
            // 4 = 5.
            if (bit >= 0)
              node.font.style |= static_cast<std::uint8_t>(1 << bit);
          }
          node.font_stored |= 4;
        }
        break;
      case Prop::kFontColor: {
        const std::uint32_t c = v.Color();
        // A value that is no colour changes nothing here and does not count as a stored font
        // property.
        if (c != kNoColor) {
          node.font.color = c;
          node.font_stored |= 8;
        }
        break;
      }
      case Prop::kParentFont:
        // Three states are needed, since InheritFont treats an absent ParentFont differently from
        // both: 0 is absent, 1 False and 2 True.
        if (v.Boolean() >= 0) node.parent_font = v.Boolean() == 1 ? 2 : 1;
        break;
      case Prop::kColor:
        // Unlike the font's colour, this is assigned without a test, so a value that is no colour
        // leaves kNoColor.
        node.color = v.Color();
        break;
      case Prop::kChecked:
        if (v.Boolean() >= 0) node.checked = v.Boolean() == 1;
        break;
      case Prop::kState:
        if (v.IsIdent()) {
          const std::string_view state = v.Ident();
          // Sets both flags each time, so a state that is neither of the two names clears them,
          // even after a stored Checked.
          node.checked = NamesEqual(state, "cbChecked");
          node.grayed = NamesEqual(state, "cbGrayed");
        }
        break;
      case Prop::kAlignment:
        if (v.IsIdent()) {
          const int a = IndexOf(v.Ident(), kAlignments);
          if (a >= 0) node.text_align = static_cast<std::uint8_t>(a);
        }
        break;
      case Prop::kLayout:
        if (v.IsIdent()) {
          const int a = IndexOf(v.Ident(), kLayouts);
          if (a >= 0) node.text_layout = static_cast<std::uint8_t>(a);
        }
        break;
      case Prop::kLinesStrings:
      case Prop::kItemsStrings:
      case Prop::kTabsStrings:
        // Lines, Items and Tabs share one field, and the first of them in the records fills it;
        // later ones are ignored.
        if (!list_stored) {
          node.items = AddStrings(v);
          list_stored = true;
        }
        break;
      case Prop::kItemIndex:
        if (v.IsInteger()) node.item_index = Clamp(v.Integer(), -1, kMaxSize);
        break;
      case Prop::kColumns:
        // Zero and negative counts become one column.
        if (v.IsInteger()) node.columns = Clamp(v.Integer(), 1, 64);
        break;
      case Prop::kItemHeight:
        if (v.IsInteger()) node.item_height = Clamp(v.Integer(), 0, kMaxSize);
        break;
      case Prop::kActivePage:
        // Goes through AddName, not ObjectName, so that its size is the real length: PlaceChildren
        // takes a size of 0 as no active page stored.
        if (v.IsIdent()) node.active_page = AddName(v.Ident());
        break;
      case Prop::kTabIndex:
        if (v.IsInteger()) node.tab_index = Clamp(v.Integer(), -1, kMaxSize);
        break;
      case Prop::kTabVisible:
        if (v.Boolean() >= 0) node.tab_visible = v.Boolean() == 1;
        break;
      case Prop::kBevelOuter:
      case Prop::kBevelInner:
        if (v.IsIdent()) {
          const int b = IndexOf(v.Ident(), kBevels);
          if (b >= 0) {
            (prop == Prop::kBevelOuter ? node.bevel_outer : node.bevel_inner) =
                static_cast<std::uint8_t>(b);
          }
        }
        break;
      case Prop::kBevelWidth:
        if (v.IsInteger()) node.bevel_width = Clamp(v.Integer(), 0, 64);
        break;
      case Prop::kBorderWidth:
        if (v.IsInteger()) node.border_width = Clamp(v.Integer(), 0, 1024);
        break;
      case Prop::kBorderStyle:
        if (v.IsIdent()) {
          const std::string_view style = v.Ident();
          // 0 means no border, 2 a dialog's and 1 any other name. The placing code only tells 0
          // from the rest.
          node.border_style = NamesEqual(style, "bsNone")     ? 0
                              : NamesEqual(style, "bsDialog") ? 2
                                                            : 1;
        }
        break;
      case Prop::kShape:
        if (v.IsIdent()) {
          const std::string_view s = v.Ident();
          int shape = IndexOf(s, kShapes);
          // The two tables have no name in common, so the order of the two lookups does not affect
          // the result.
          if (shape < 0) shape = IndexOf(s, kBevelShapes);
          if (shape >= 0) node.shape = static_cast<std::uint8_t>(shape);
        }
        break;
      case Prop::kStyle:
        // Style belongs to many classes with names of their own; a name other than bsRaised simply
        // makes this false.
        if (v.IsIdent()) node.raised = NamesEqual(v.Ident(), "bsRaised");
        break;
      case Prop::kPenColor:
        node.pen_color = v.Color();
        break;
      case Prop::kBrushColor:
        node.brush_color = v.Color();
        break;
      case Prop::kBrushStyle:
        if (v.IsIdent()) node.brush_clear = NamesEqual(v.Ident(), "bsClear");
        break;
      case Prop::kColCount:
      case Prop::kRowCount:
      case Prop::kFixedCols:
      case Prop::kFixedRows:
      case Prop::kDefaultColWidth:
      case Prop::kDefaultRowHeight: {
        if (!v.IsInteger()) break;
        // The range is the same for the six properties, so it is applied once before they are told
        // apart again.
        const std::int32_t x = Clamp(v.Integer(), 0, kMaxSize);
        switch (prop) {
          case Prop::kColCount:
            node.col_count = x;
            break;
          case Prop::kRowCount:
            node.row_count = x;
            break;
          case Prop::kFixedCols:
            node.fixed_cols = x;
            break;
          case Prop::kFixedRows:
            node.fixed_rows = x;
            break;
          case Prop::kDefaultColWidth:
            node.col_width = x;
            break;
          // Reached for DefaultRowHeight alone, as the outer cases admit just these six and the
          // other five are named above.
          default:
            node.row_height = x;
            break;
        }
        break;
      }
      case Prop::kPosition:
      case Prop::kMin:
      case Prop::kMax: {
        if (!v.IsInteger()) break;
        const std::int32_t x = Clamp(v.Integer(), -0x40000000, 0x40000000);
        (prop == Prop::kPosition ? node.position
         : prop == Prop::kMin    ? node.min
                                 : node.max) = x;
        break;
      }
      case Prop::kOrientation:
      case Prop::kKind:
        // Orientation and Kind say the same thing for different controls; a name not in the table
        // means horizontal.
        if (v.IsIdent()) node.vertical = IndexOf(v.Ident(), kVerticals) >= 0;
        break;
      case Prop::kPictureData:
        if (v.tag == kBinary) node.picture = v.Scalar().bytes;
        break;
      case Prop::kMenu:
        // As with the active page, the size must be the real length, because PlaceRoot tests it
        // against 0.
        if (v.IsIdent()) node.menu = AddName(v.Ident());
        break;
      case Prop::kPanels:
        AddPanels(v, node);
        break;
      case Prop::kSimplePanel:
        if (v.Boolean() >= 0) node.simple_panel = v.Boolean() == 1;
        break;
      case Prop::kDefault:
        if (v.Boolean() >= 0) node.is_default = v.Boolean() == 1;
        break;
      case Prop::kShowCaptions:
        // A value that is no boolean counts as False here, where Visible and Enabled would keep
        // what they had. Stretch, Proportional and Center below work the same way.
        node.show_captions = v.Boolean() == 1;
        break;
      case Prop::kPasswordChar:
        if (v.IsString()) {
          const ScalarValue s = v.Scalar();
          // An empty string or a stored #0 means that the text is not masked.
          node.password = s.bytes.size > 0 && s.bytes.data[0] != 0;
        }
        break;
      case Prop::kStretch:
        node.stretch = v.Boolean() == 1;
        break;
      case Prop::kProportional:
        node.proportional = v.Boolean() == 1;
        break;
      case Prop::kCenter:
        node.center = v.Boolean() == 1;
        break;
      case Prop::kOther:
        break;
    }
  }
}

// Decides whether an object is drawn as a small square and not as a control. A class with defaults
// is judged by its look alone. An unknown one is judged by its records: with Left and Top but no
// Width, Height or Align it counts as non-visual, while one that also stores a Width gets a box.
// Position bits set from DesignInfo count too.
bool Layout::IsNonVisual(std::size_t i) const {
  const Node& node = nodes_[i];
  if (node.look == Look::kNonVisual) return true;
  // A known class that is not marked non-visual, or an inline frame, is a control whatever it
  // stores.
  if (node.defaults != nullptr || node.kind == ObjectKind::kInline) {
    return false;
  }
  return (node.stored & (kStoredLeft | kStoredTop)) != 0 &&
         (node.stored & (kStoredWidth | kStoredHeight | kStoredAlign)) == 0;
}

namespace {

// Takes 64-bit values so that callers can subtract borders without checking: a width or height
// that comes out negative becomes 0.
Rect MakeRect(std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h) {
  return {Clamp(x, -kMaxCoordinate, kMaxCoordinate),
          Clamp(y, -kMaxCoordinate, kMaxCoordinate), Clamp(w, 0, kMaxSize),
          Clamp(h, 0, kMaxSize)};
}

// Where a page control's sheets go, and a tab control's client area: below
// the tabs, inset on the other sides.
Rect SheetArea(const Rect& box) {
  // The result is relative to the box's own corner. The width loses the inset on two sides, the
  // height the tabs above and one inset below.
  return MakeRect(kSheetInset, kTabsHeight,
                  std::int64_t{box.w} - 2 * kSheetInset,
                  std::int64_t{box.h} - kTabsHeight - kSheetInset);
}

// The area of node's client area that alignment fills, in its coordinates.
Rect AlignArea(const Node& node) {
  const std::int64_t w = node.client.w;
  const std::int64_t h = node.client.h;
  switch (node.look) {
    case Look::kGroupBox:
    case Look::kRadioGroup: {
      // Below the caption's line, and one pixel in from the frame.
      const std::int64_t line = LineHeight(node.font.pixels);
      // With a line of 13 pixels in a client area of 100 by 60, this is 98 by 45 at (1, 14), which
      // ends one pixel short of the right and bottom edges.
      return MakeRect(1, line + 1, w - 2, h - line - 2);
    }
    case Look::kPanel: {
      // With BorderWidth 3, an outer bevel of width 1 and no inner one, the inset is 4, and a
      // client area of 100 by 50 leaves 92 by 42. The two bevels share one BevelWidth, so having
      // both counts it twice.
      const std::int64_t inset =
          std::int64_t{node.border_width} +
          (node.bevel_outer != 0 ? node.bevel_width : 0) +
          (node.bevel_inner != 0 ? node.bevel_width : 0);
      return MakeRect(inset, inset, w - 2 * inset, h - 2 * inset);
    }
    case Look::kTabControl:
      return SheetArea(node.box);
    default:
      return MakeRect(0, 0, w, h);
  }
}

}  // namespace

// Gives the root the size of its client area. Width and height are chosen separately, each from
// the stored client size, else from the outer size less the frame, else from the default.
void Layout::PlaceRoot() {
  Node& root = nodes_[0];
  root.place = Place::kBox;
  has_frame_ = root.border_style != 0;
  const FormObject& o = tree_.objects[0];
  if (root.menu.size != 0) {
    const std::size_t* children = tree_.ChildrenOf(o);
    for (std::size_t k = 0; k < o.child_count; ++k) {
      // Looks among the direct children only. If none has the name, main_menu_ keeps kNoMenu and
      // no room is taken for a menu bar.
      if (NamesEqual(Name(children[k]), Text(root.menu))) {
        main_menu_ = children[k];
        break;
      }
    }
  }
  const std::int64_t frame_w = has_frame_ ? kFrameWidth : 0;
  // The menu bar is part of what the outer height includes, so it must be known by now. A stored
  // client height is taken as it is, as it leaves out both.
  const std::int64_t frame_h = (has_frame_ ? kFrameHeight : 0) +
                               (main_menu_ != kNoMenu ? kMenuBarHeight : 0);
  std::int64_t w = kRootWidth;
  std::int64_t h = kRootHeight;
  if (root.stored & kStoredClientWidth) {
    w = root.client_width;
  } else if (root.stored & kStoredWidth) {
    w = root.width - frame_w;
  }
  if (root.stored & kStoredClientHeight) {
    h = root.client_height;
  } else if (root.stored & kStoredHeight) {
    h = root.height - frame_h;
  }
  // An outer size smaller than the frame gives a negative number here, which MakeRect turns into
  // 0.
  root.box = MakeRect(0, 0, w, h);
}

// The size a label takes from its text, as its AutoSize does by default:
// a line's height for each line, and the longest line at an average
// character's width (twice that for the wide characters of East Asian
// scripts, which take three or four bytes in UTF-8). Integers only, so
// that every platform gives the same box.
namespace {

void TextExtent(std::string_view utf8, const Font& font, std::int32_t& w,
                std::int32_t& h) {
  // An average character is 6/11 of the font's height, or 7/11 in bold, with 5 added to round: 11
  // pixels give 6, and 7 in bold.
  const std::int64_t advance =
      (std::int64_t{font.pixels} * ((font.style & kBold) ? 7 : 6) + 5) / 11;
  std::int64_t widest = 0;
  std::int64_t lines = 0;
  // The second condition makes the loop run once for an empty text, so it still has the height of
  // one line.
  for (std::size_t at = 0; at < utf8.size() || lines == 0;) {
    const std::string_view line = NextLine(utf8, at);
    std::int64_t units = 0;
    for (const char c : line) {
      const auto byte = static_cast<std::uint8_t>(c);
      // Counts lead bytes and skips the continuation bytes, 0x80 to 0xBF. A letter stored as C3 A9
      // counts 1, and one stored as E6 97 A5 counts 2.
      if (byte < 0x80 || byte >= 0xC0) units += byte >= 0xE0 ? 2 : 1;
    }
    widest = std::max(widest, units);
    ++lines;
  }
  // "Name" at 11 pixels is 4 units of 6, thus 24 wide.
  w = Clamp(widest * advance, 0, kMaxSize);
  h = Clamp(lines * LineHeight(font.pixels), 0, kMaxSize);
}

}  // namespace

// The parent's font must be final by now, which the top-down order of placing ensures.
void Layout::InheritFont(std::size_t i) {
  Node& node = nodes_[i];
  // ParentFont False, or a font of its own stored (which makes it False),
  // gives the control the font it stores over the default one, which it
  // holds already.
  const bool own =
      node.parent_font == 1 || (node.parent_font == 0 && node.font_stored != 0);
  // The font is taken whole, never mixed property by property. ParentFont True therefore drops
  // font properties the control stores itself. The root has no parent and keeps its own.
  if (i != 0 && !own) node.font = nodes_[node.parent].font;
}

// Gives the children of p their boxes, in the coordinates of p's client area; p must have its own
// box already. It sets each child's natural box and sorts the aligned ones into lists, then lets
// those share out the area, and last picks the sheet that a page control shows.
void Layout::PlaceChildren(std::size_t p) {
  Node& parent = nodes_[p];
  // Set before the return for objects without children, so that those have a client area as well.
  parent.client = MakeRect(0, 0, parent.box.w, parent.box.h);
  if (parent.look == Look::kScrollBox && parent.border_style != 0) {
    // The border takes two pixels on each side.
    parent.client = MakeRect(2, 2, std::int64_t{parent.box.w} - 4,
                             std::int64_t{parent.box.h} - 4);
  }
  const FormObject& o = tree_.objects[p];
  if (o.child_count == 0) return;
  // What a non-visual component holds has no place of its own.
  const bool parts =
      parent.place == Place::kNone || parent.place == Place::kSquare;
  const bool pages = parent.look == Look::kPageControl;
  const Rect area = AlignArea(parent);
  // The lists are kept between calls to reuse their memory, so what the last parent left must go
  // first.
  for (auto& a : aligned_) a.clear();
  // In these two, 0 stands for none: index 0 is the root, which is nobody's child.
  std::size_t first_sheet = 0;
  std::size_t active_sheet = 0;
  const std::size_t* children = tree_.ChildrenOf(o);
  for (std::size_t k = 0; k < o.child_count; ++k) {
    const std::size_t c = children[k];
    Node& child = nodes_[c];
    if (child.place == Place::kLeftOut) continue;
    // Its font first: a label that stores no size takes it from its text.
    InheritFont(c);
    // Carries hiding downwards: a sheet hidden at the end of its parent's call passes that on when
    // its own children are placed, which comes later.
    child.shown = parent.shown;
    if (parts) {
      child.place = Place::kNone;
      continue;
    }
    // Comes before the class sizes, as a non-visual object has a fixed size and takes no part in
    // alignment.
    if (IsNonVisual(c)) {
      child.place = Place::kSquare;
      child.box =
          MakeRect(child.left, child.top, kNonVisualSize, kNonVisualSize);
      continue;
    }
    child.place = Place::kBox;
    const ClassDefaults* d = child.defaults;
    std::int32_t w = d != nullptr ? d->width : kUnknownWidth;
    std::int32_t h = d != nullptr ? d->height : kUnknownHeight;
    // Measures the text when at least one of the two sizes is missing. TextExtent sets both, and
    // the stored one is put back just below: a label that stores Width 80 keeps it and takes its
    // height from the text.
    if (child.look == Look::kLabel && child.caption.size != 0 &&
        (child.stored & (kStoredWidth | kStoredHeight)) !=
            (kStoredWidth | kStoredHeight)) {
      TextExtent(Text(child.caption), child.font, w, h);
    }
    if (child.stored & kStoredWidth) w = child.width;
    if (child.stored & kStoredHeight) h = child.height;
    child.box = MakeRect(child.left, child.top, w, h);
    // Sheets lie on top of each other in one area whatever position, size or alignment they store,
    // so they skip the lists below.
    if (pages && child.look == Look::kTabSheet) {
      child.box = SheetArea(parent.box);
      if (first_sheet == 0 && child.tab_visible) first_sheet = c;
      // The active page is found by name even if its tab is not visible; visibility matters only
      // for the sheet used in its absence.
      if (active_sheet == 0 && parent.active_page.size != 0 &&
          NamesEqual(Name(c), Text(parent.active_page))) {
        active_sheet = c;
      }
      continue;
    }
    switch (child.align) {
      case Align::kTop:
        aligned_[0].push_back({child.top, c});
        break;
      case Align::kBottom:
        // The key is the bottom edge, negated so that the lowest comes first. A bar at Top 300
        // with height 20 has key -320 and goes before one at 280 with key -300, so it gets the
        // very bottom.
        aligned_[1].push_back({-(std::int64_t{child.top} + h), c});
        break;
      case Align::kLeft:
        aligned_[2].push_back({child.left, c});
        break;
      case Align::kRight:
        // The same with the right edge: the control that reaches furthest right is placed first.
        aligned_[3].push_back({-(std::int64_t{child.left} + w), c});
        break;
      case Align::kClient:
        // Equal keys keep the order of the records, as the sort below is stable.
        aligned_[4].push_back({0, c});
        break;
      default:
        break;
    }
  }
  // What is left of the area as each kind takes its part, in the order of
  // the kinds and, within a kind, of the stored positions (the records'
  // order where those are equal).
  std::int64_t left = area.x;
  std::int64_t top = area.y;
  std::int64_t right = std::int64_t{area.x} + area.w;
  std::int64_t bottom = std::int64_t{area.y} + area.h;
  // Top and bottom go before left and right, so they span the full width. In an area of 200 by
  // 100, a top bar of 20 gets 200 by 20, a left one of 50 then gets 50 by 80 at (0, 20), and a
  // client gets 150 by 80 at (50, 20).
  for (std::size_t kind = 0; kind < 5; ++kind) {
    auto& list = aligned_[kind];
    std::stable_sort(
        list.begin(), list.end(),
        [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& entry : list) {
      Rect& box = nodes_[entry.second].box;
      // Bars may ask for more than there is, which makes the edges cross; what is left then counts
      // as 0.
      const std::int64_t across = std::max<std::int64_t>(right - left, 0);
      const std::int64_t down = std::max<std::int64_t>(bottom - top, 0);
      switch (kind) {
        case 0:
          // Keeps its own height and loses its stored position and width, which mattered only for
          // the sorting.
          box = MakeRect(left, top, across, box.h);
          top += box.h;
          break;
        case 1:
          box = MakeRect(left, bottom - box.h, across, box.h);
          bottom -= box.h;
          break;
        case 2:
          box = MakeRect(left, top, box.w, down);
          left += box.w;
          break;
        case 3:
          box = MakeRect(right - box.w, top, box.w, down);
          right -= box.w;
          break;
        default:
          // Takes nothing from the area, so several client-aligned children get the same
          // rectangle.
          box = MakeRect(left, top, across, down);
          break;
      }
    }
  }
  if (pages) {
    // Without a stored page that is found and without a visible tab this is 0, and the loop below
    // hides each sheet.
    parent.active = active_sheet != 0 ? active_sheet : first_sheet;
    for (std::size_t k = 0; k < o.child_count; ++k) {
      Node& child = nodes_[children[k]];
      // Children that are no sheets are left as they are, even in a page control.
      if (child.look == Look::kTabSheet && children[k] != parent.active) {
        child.shown = false;
      }
    }
  }
}

}  // namespace vellox::formtext::picture
