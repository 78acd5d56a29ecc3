/*
 * Writes a laid-out form as an SVG document, alone or with its changes against an older layout
 * marked. A Painter writes the document's head, then walks the objects with an explicit stack of
 * steps: opening one writes its group, title and look and pushes its closing step, its old items
 * and its children. Ghosts of deleted objects travel on the same stack but index the old layout,
 * so each step carries which layout it belongs to. Elements opened in one step are closed in
 * another, so the two must agree on the same conditions.
 */
#include "formtext/picture/picture.h"

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "formtext/merge/form_tree.h"
#include "formtext/picture/diff.h"
#include "formtext/picture/layout.h"
#include "formtext/picture/looks.h"
#include "formtext/picture/xml_writer.h"

namespace vellox::formtext {

namespace picture {

namespace {

// Written inside double-quoted attributes, so names with spaces stand between single quotes.
constexpr std::string_view kFallbackFamilies =
    "Tahoma, Arial, 'Liberation Sans', 'DejaVu Sans', sans-serif";
// Of a caption, the title shows its first line, this many characters of it.
constexpr std::size_t kTitleChars = 80;

// The strip below the window that holds the legend of a change's picture.
constexpr std::int32_t kLegendHeight = 28;
// The least width of a change's picture, so that a narrow form does not cut off the legend.
constexpr std::int32_t kLegendWidth = 500;

// Indexed by the numeric value of Align, so the order must follow that enum.
constexpr std::string_view kAlignNames[] = {
    "alNone", "alTop", "alBottom", "alLeft", "alRight", "alClient", "alCustom"};

// A font's name as a family of CSS, between single quotes: without the
// characters that would end it or the attribute.
void Family(XmlWriter& w, std::string_view name) {
  std::string family;
  for (const char c : name) {
    // As a plain char a byte from 0x80 up may be negative and would be dropped as a control
    // character; unsigned, the bytes of non-ASCII names are kept.
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || c == '\'' || c == '"' || c == '\\' || c == '<' ||
        c == '>' || c == '&' || c == ';' || c == '{' || c == '}') {
      continue;
    }
    family.push_back(c);
  }
  w.Raw(" font-family=\"");
  // A name with nothing left after the filter writes no empty quotes, only the fallback families.
  if (!family.empty()) {
    w.Raw("'");
    w.Text(family, 64);
    w.Raw("', ");
  }
  w.Raw(kFallbackFamilies);
  w.Raw("\"");
}

// The first line of text.
std::string_view FirstLine(std::string_view text) {
  // find gives npos, the largest value, when there is no such character, so the smaller result is
  // the first line end of either kind, or the whole text. "ab\r\ncd" gives "ab".
  return text.substr(0, std::min(text.find('\r'), text.find('\n')));
}

// Paints one document. It holds references to the writer and the layout and a pointer to the diff,
// so all of them must outlive it. A null diff means a plain picture, without ghosts, marks or
// legend.
class Painter {
 public:
  // The prefixes 'n' and 'o' keep the pattern ids of the two layouts apart within one document.
  // Without a diff, old_looks_ is bound to the current layout merely to have a valid reference, as
  // no ghost is then opened.
  Painter(XmlWriter& w, const Layout& layout, const FormDiff* diff)
      : w_(w),
        layout_(layout),
        diff_(diff),
        looks_(w, layout, 'n', diff),
        old_looks_(w, diff != nullptr ? diff->old_layout() : layout, 'o',
                   nullptr) {}

  void Document() {
    const Node& root = layout_.node(0);
    const std::int32_t top = Looks::WindowTop(layout_);
    const std::int32_t frame = layout_.HasFrame() ? 1 : 0;
    // The frame adds a pixel on each side, and top already covers what lies above the client area.
    // A framed root of 300 by 200 with top 30 gives 302 by 231, and with a diff 500 by 259.
    const std::int32_t window_w = root.box.w + 2 * frame;
    const std::int32_t window_h = root.box.h + top + frame;
    std::int32_t w = window_w;
    std::int32_t h = window_h;
    if (diff_ != nullptr) {
      w = std::max(w, kLegendWidth);
      h += kLegendHeight;
    }
    w_.Raw(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<svg xmlns=\"http://www.w3.org/2000/svg\"");
    w_.Attr(" width", w);
    w_.Attr(" height", h);
    w_.Raw(" viewBox=\"0 0 ");
    w_.Int(w);
    w_.Raw(" ");
    w_.Int(h);
    w_.Raw("\" font-family=\"");
    w_.Raw(kFallbackFamilies);
    w_.Raw("\" font-size=\"11\" shape-rendering=\"crispEdges\">\n");
    Walk();
    if (diff_ != nullptr) Legend(window_h);
    w_.Raw("</svg>\n");
    // Commits to the output buffer what the writer still holds; without it the end of the document
    // would be lost.
    w_.Flush();
  }

 private:
  enum class Step : std::uint8_t { kOpen, kOldItems, kClose };
  // One pending step. index counts in the layout that old selects, so the same number can mean two
  // different objects.
  struct Entry {
    bool old;  // a node of the old layout: a ghost
    std::size_t index;
    Step step;
  };

  // old may be true only when there is a diff, as the pointer is not tested here.
  const Layout& LayoutOf(bool old) const {
    return old ? diff_->old_layout() : layout_;
  }

  // Every object in the order of its records, the children of each in the
  // order they are painted: graphic controls beneath windowed ones, and
  // non-visual squares over both. The stack holds what is still to be
  // written, so that nesting of any depth costs no call stack.
  void Walk() {
    // An object of layout_ has at most two steps pending at once, kClose and kOldItems, so only
    // ghosts can make the stack outgrow this.
    stack_.reserve(2 * layout_.nodes().size() + 1);
    stack_.push_back({false, 0, Step::kOpen});
    while (!stack_.empty()) {
      // A copy, not a reference: the step is popped at once, and the pushes of Open and OldItems
      // may move the stack's storage.
      const Entry e = stack_.back();
      stack_.pop_back();
      switch (e.step) {
        case Step::kOpen:
          Open(e);
          break;
        case Step::kOldItems:
          OldItems(e);
          break;
        case Step::kClose:
          Close(e);
          break;
      }
    }
  }

  // The paint order of a child: 0 for a graphic control, 1 for another
  // box, 2 for a square, 3 for what has no place.
  static int Layer(const Node& n) {
    if (n.place == Place::kBox) {
      return n.defaults != nullptr && n.defaults->graphic ? 0 : 1;
    }
    return n.place == Place::kSquare ? 2 : 3;
  }

  void PushChildren(std::size_t i) {
    const FormObject& o = layout_.tree().objects[i];
    const std::size_t* children = layout_.tree().ChildrenOf(o);
    // Pushed last to first, so that the first to paint comes off first.
    for (int layer = 3; layer >= 0; --layer) {
      // Counts down within a layer too, so siblings of one layer are painted in record order,
      // later ones over earlier ones.
      for (std::size_t k = o.child_count; k-- > 0;) {
        const Node& c = layout_.node(children[k]);
        if (c.place != Place::kLeftOut && Layer(c) == layer) {
          stack_.push_back({false, children[k], Step::kOpen});
        }
      }
    }
  }

  // Writes added alone, since a new object has no earlier state to compare with; the other words
  // can combine, as in "moved resized".
  void ChangeWords(std::uint8_t change) {
    w_.Raw(" data-change=\"");
    if (change & kAdded) {
      w_.Raw("added");
    } else {
      bool first = true;
      const auto word = [&](std::string_view s) {
        if (!first) w_.Raw(" ");
        w_.Raw(s);
        first = false;
      };
      if (change & kMoved) word("moved");
      if (change & kResized) word("resized");
      if (change & kChanged) word("changed");
    }
    w_.Raw("\"");
  }

  // The font of n where it differs from the one it is painted within.
  void FontAttributes(const Layout& l, const Node& n, const Node* within) {
    // SVG groups inherit font attributes, so only differences from the enclosing group are
    // written: a regular child in a bold parent of the same font gets just font-weight="normal". A
    // null within writes the full set.
    const Font& f = n.font;
    const bool all = within == nullptr;
    if (all || l.Text(f.name) != l.Text(within->font.name)) {
      Family(w_, l.Text(f.name));
    }
    if (all || f.pixels != within->font.pixels) w_.Attr(" font-size", f.pixels);
    if (all || (f.style & kBold) != (within->font.style & kBold)) {
      w_.Raw(f.style & kBold ? " font-weight=\"bold\""
                             : " font-weight=\"normal\"");
    }
    if (all || (f.style & kItalic) != (within->font.style & kItalic)) {
      w_.Raw(f.style & kItalic ? " font-style=\"italic\""
                               : " font-style=\"normal\"");
    }
  }

  void Title(const Layout& l, std::size_t i, bool old) {
    const Node& n = l.node(i);
    w_.Raw("<title>");
    Name(l, i);
    if (!l.Name(i).empty()) w_.Raw(": ");
    ClassName(l, i);
    const ObjectKind kind = n.kind;
    if (kind == ObjectKind::kInherited) w_.Raw(" (inherited)");
    if (kind == ObjectKind::kInline) w_.Raw(" (inline)");
    // The box is what the picture shows, and data-box says.
    const auto line = [&]() { w_.Raw("&#10;"); };
    if (n.stored & kStoredAlign && n.align != Align::kNone) {
      line();
      w_.Raw("Align: ");
      w_.Raw(kAlignNames[static_cast<int>(n.align)]);
    }
    // A plain text holds no line end.
    const std::string_view caption =
        n.caption.plain ? l.Text(n.caption) : FirstLine(l.Text(n.caption));
    if (!caption.empty()) {
      line();
      w_.Text(caption, kTitleChars, n.caption.plain);
    }
    if (!n.visible) {
      line();
      w_.Raw("Visible: False");
    }
    if (n.left_out != 0) {
      line();
      w_.Int(static_cast<std::int64_t>(n.left_out));
      w_.Raw(n.left_out == 1 ? " object nested deeper is not drawn"
                             : " objects nested deeper are not drawn");
    }
    if (old) {
      line();
      w_.Raw("removed");
    } else if (diff_ != nullptr) {
      // Only objects of the new layout reach this branch, so i is a valid index for the diff. The
      // old box is read through the matching old index, never through i.
      const std::uint8_t change = diff_->ChangeOf(i);
      const std::size_t was = diff_->OldOf(i);
      if (change & kAdded) {
        line();
        w_.Raw("added");
      }
      if (was != kNoMatch && (change & (kMoved | kResized))) {
        const Rect& b = diff_->old_layout().node(was).box;
        line();
        w_.Raw("was at ");
        w_.Int(b.x);
        w_.Raw(", ");
        w_.Int(b.y);
        w_.Raw(", ");
        w_.Int(b.w);
        w_.Raw(" \xC3\x97 ");
        w_.Int(b.h);
      }
    }
    w_.Raw("</title>");
  }

  void Name(const Layout& l, std::size_t i) {
    // Text that the layout knows to be plain skips the escaping; any other name must go through
    // Text, as it is written into an attribute as well as into the title.
    if (l.PlainName(i)) {
      w_.Raw(l.Name(i));
    } else {
      w_.Text(l.Name(i));
    }
  }
  void ClassName(const Layout& l, std::size_t i) {
    if (l.PlainClassName(i)) {
      w_.Raw(l.ClassName(i));
    } else {
      w_.Text(l.ClassName(i));
    }
  }

  // Starts an object's group and leaves it open, together with its nested svg elements, for the
  // children to be written into. Close ends them later.
  void Open(const Entry& e) {
    const Layout& l = LayoutOf(e.old);
    const std::size_t i = e.index;
    const Node& n = l.node(i);
    w_.Raw("<g data-name=\"");
    Name(l, i);
    w_.Raw("\" data-class=\"");
    ClassName(l, i);
    w_.Raw("\"");
    if (n.place == Place::kBox || n.place == Place::kSquare) {
      w_.Raw(" data-box=\"");
      w_.Int(n.box.x);
      w_.Raw(" ");
      w_.Int(n.box.y);
      w_.Raw(" ");
      w_.Int(n.box.w);
      w_.Raw(" ");
      w_.Int(n.box.h);
      w_.Raw("\"");
    }
    const ObjectKind kind = n.kind;
    if (kind == ObjectKind::kInherited) w_.Raw(" data-kind=\"inherited\"");
    if (kind == ObjectKind::kInline) w_.Raw(" data-kind=\"inline\"");
    if (e.old) {
      w_.Raw(" data-change=\"removed\" opacity=\"0.45\"");
    } else if (diff_ != nullptr && diff_->ChangeOf(i) != 0) {
      ChangeWords(diff_->ChangeOf(i));
    }
    // Only the outermost object of a hidden page needs to say so.
    if (!n.shown && (i == 0 || l.node(n.parent).shown)) {
      // One attribute on the outermost hidden group hides all within it, so descendants whose
      // parent is already hidden do not repeat it.
      w_.Raw(" display=\"none\"");
    }
    // A form is hidden until it is shown; the designer shows it all the
    // same.
    if (!n.visible && !e.old && i != 0) w_.Raw(" opacity=\"0.5\"");
    // A ghost is painted within the object that took its old parent's
    // place, whose font may be another.
    const bool top_ghost =
        e.old && (ghosts_.empty() || ghosts_.back() != n.parent);
    // The root and a top ghost get the full font. A ghost nested in its own old parent can rely on
    // what that parent wrote.
    FontAttributes(l, n, i == 0 || top_ghost ? nullptr : &l.node(n.parent));
    w_.Raw(">");
    Title(l, i, e.old);
    Looks& looks = e.old ? old_looks_ : looks_;
    if (n.place == Place::kBox) {
      if (i == 0) {
        looks.Window(Looks::WindowTop(l));
        // The root opens a single svg, its client area, set inside the frame. Other boxes open one
        // for the box and, where it differs, a second for the client area, so that children's
        // coordinates count from there.
        const std::int32_t frame = l.HasFrame() ? 1 : 0;
        ClientSvg(frame, Looks::WindowTop(l), n.box.w, n.box.h);
        w_.Raw("<rect");
        w_.Attr(" width", n.box.w);
        w_.Attr(" height", n.box.h);
        w_.Raw(" fill=\"");
        w_.Color(n.color != kNoColor ? n.color : kBtnFace);
        w_.Raw("\"/>");
      } else {
        ClientSvg(n.box.x, n.box.y, n.box.w, n.box.h);
        looks.Box(i);
        if (HasOwnClient(n)) {
          ClientSvg(n.client.x, n.client.y, n.client.w, n.client.h);
        }
      }
      if (kind != ObjectKind::kObject && i != 0) KindMark(kind);
    } else if (n.place == Place::kSquare) {
      looks.Square(i);
    }
    // Pushed first, so it comes off last. For a live object the order becomes children, old items,
    // close, which puts ghosts and dashed outlines above the children that remain.
    stack_.push_back({e.old, i, Step::kClose});
    if (diff_ != nullptr &&
        (n.place == Place::kBox || n.place == Place::kSquare)) {
      stack_.push_back({e.old, i, Step::kOldItems});
    }
    if (e.old) {
      // A ghost pushes no children here: its old items step finds those that are deleted too and
      // opens them as ghosts inside it. Remembering the ghost lets them recognise their parent.
      ghosts_.push_back(i);
    } else {
      PushChildren(i);
    }
  }

  // Open and Close both ask this, to write and to end the second svg; were their answers to
  // differ, the elements would no longer balance.
  static bool HasOwnClient(const Node& n) {
    return n.client.x != 0 || n.client.y != 0 || n.client.w != n.box.w ||
           n.client.h != n.box.h;
  }

  // Leaves the element open; the caller owes a closing tag. A nested svg moves the origin to (x,
  // y) and clips what is inside to its size.
  void ClientSvg(std::int32_t x, std::int32_t y, std::int32_t w,
                 std::int32_t h) {
    w_.Raw("<svg");
    if (x != 0) w_.Attr(" x", x);
    if (y != 0) w_.Attr(" y", y);
    w_.Attr(" width", w);
    w_.Attr(" height", h);
    w_.Raw(">");
  }

  // A corner that tells an inherited or inline object from one of the
  // form's own.
  void KindMark(ObjectKind kind) {
    w_.Raw("<path d=\"M0 0h7L0 7z\" fill=\"");
    w_.Color(kind == ObjectKind::kInherited ? 0x8E44AD : 0x16A085);
    w_.Raw("\"/>");
  }

  // The old children of the object e stands for, where they are no more:
  // deleted ones as ghosts, and the old outlines of those moved or resized.
  void OldItems(const Entry& e) {
    const std::size_t was = e.old ? e.index : diff_->OldOf(e.index);
    // An added object has no old counterpart, hence no old children to show.
    if (was == kNoMatch) return;
    const Layout& old = diff_->old_layout();
    const FormObject& o = old.tree().objects[was];
    const std::size_t* children = old.tree().ChildrenOf(o);
    // Ghosts are pushed last to first so that they open in record order. Outlines are written at
    // once, so they lie beneath the ghosts of the same parent.
    for (std::size_t k = o.child_count; k-- > 0;) {
      const std::size_t c = children[k];
      const Node& n = old.node(c);
      if (n.place != Place::kBox && n.place != Place::kSquare) continue;
      // A child that still exists is not drawn again even if its parent is gone; at most its old
      // box is outlined.
      const std::size_t now = diff_->NewOf(c);
      if (now == kNoMatch) {
        stack_.push_back({true, c, Step::kOpen});
      } else if (diff_->ChangeOf(now) & (kMoved | kResized)) {
        Outline(n.box, kMovedColor, "4 3", 1);
      }
    }
  }

  void Outline(const Rect& b, std::uint32_t color, const char* dashes,
               int width) {
    w_.Raw("<rect");
    // A stroke is centred on its line, so the rectangle is drawn in by half the width. With width
    // 2, a box 12 wide at 8 becomes 10 wide at 9, and the stroke covers 8 to 20. The size stops at
    // 0 for boxes narrower than the stroke.
    w_.Attr(" x", b.x + width / 2);
    w_.Attr(" y", b.y + width / 2);
    w_.Attr(" width", std::max(b.w - width, 0));
    w_.Attr(" height", std::max(b.h - width, 0));
    w_.Raw(" fill=\"none\" stroke=\"");
    w_.Color(color);
    w_.Raw("\"");
    if (width != 1) w_.Attr(" stroke-width", width);
    if (dashes != nullptr) {
      w_.Raw(" stroke-dasharray=\"");
      w_.Raw(dashes);
      w_.Raw("\"");
    }
    w_.Raw("/>");
  }

  // Marks a live object; at is its rectangle in the coordinates now open, which is the box's own
  // origin for a box and the parent's client area for a square.
  void Marks(std::size_t i, const Rect& at) {
    const std::uint8_t change = diff_->ChangeOf(i);
    if (change & kAdded) Outline(at, kAddedColor, nullptr, 2);
    if (change & (kMoved | kResized)) Outline(at, kMovedColor, nullptr, 1);
    // The root is no one's child, so OldItems never outlines it; its old size is shown here
    // instead.
    if (i == 0 && (change & kResized)) {
      // The root's old client area, in its new one.
      const Rect& b = diff_->old_layout().node(diff_->OldOf(0)).box;
      Outline(b, kMovedColor, "4 3", 1);
    }
    const std::string_view lines = diff_->LinesOf(i);
    if (lines.empty()) return;
    w_.Raw("<circle");
    // The dot sits near the right edge, at 93 for a box 100 wide. In a box under 12 wide the
    // centre stays at 5, so its left half is not clipped.
    w_.Attr(" cx", at.x + std::max(at.w - 7, 5));
    w_.Attr(" cy", at.y + 7);
    w_.Raw(" r=\"5\" fill=\"");
    w_.Color(kChangeColor);
    w_.Raw(
        "\" stroke=\"#ffffff\" shape-rendering=\"geometricPrecision\">"
        "<title>");
    w_.Text(lines);
    w_.Raw("</title></circle>");
  }

  void Close(const Entry& e) {
    const Layout& l = LayoutOf(e.old);
    const std::size_t i = e.index;
    const Node& n = l.node(i);
    // Matches the push in Open; ghosts close innermost first, so the last entry is this one.
    if (e.old) ghosts_.pop_back();
    if (n.place == Place::kBox) {
      // The client svg ends before the outline is drawn, so the outline follows the whole box
      // rather than the client area. The root has no second svg to end.
      if (i != 0 && HasOwnClient(n)) w_.Raw("</svg>");
      const Rect own{0, 0, n.box.w, n.box.h};
      if (e.old) {
        Outline(own, kRemovedColor, nullptr, 1);
      } else if (diff_ != nullptr) {
        Marks(i, own);
      }
      w_.Raw("</svg>");
    } else if (n.place == Place::kSquare) {
      if (e.old) {
        Outline(n.box, kRemovedColor, nullptr, 1);
      } else if (diff_ != nullptr) {
        Marks(i, n.box);
      }
    }
    w_.Raw("</g>");
  }

  // Draws below the window, from top, in the coordinates of the document. The swatches are 12 high
  // and start 8 down, so they end at 20 of the strip's 28 pixels.
  void Legend(std::int32_t top) {
    const std::int32_t y = top + 8;
    w_.Raw("<g data-legend=\"\" font-size=\"11\">");
    const auto key = [&](std::int32_t x, std::string_view text) {
      w_.Raw("<text");
      w_.Attr(" x", x + 18);
      w_.Attr(" y", y + 10);
      w_.Raw(">");
      w_.Raw(text);
      w_.Raw("</text>");
    };
    Outline({8, y, 12, 12}, kAddedColor, nullptr, 2);
    key(8, "added");
    // The same opacity as a ghost's group, so that the swatch has the colour seen in the picture.
    w_.Raw("<g opacity=\"0.45\">");
    Outline({80, y, 12, 12}, kRemovedColor, nullptr, 1);
    w_.Raw("</g>");
    key(80, "removed");
    Outline({160, y, 12, 12}, kMovedColor, "4 3", 1);
    key(160, "old place of a moved or resized one");
    w_.Raw("<circle");
    w_.Attr(" cx", 380 + 6);
    w_.Attr(" cy", y + 6);
    w_.Raw(" r=\"5\" fill=\"");
    w_.Color(kChangeColor);
    w_.Raw("\" shape-rendering=\"geometricPrecision\"/>");
    key(380, "changed (hover)");
    w_.Raw("</g>");
  }

  XmlWriter& w_;
  const Layout& layout_;
  const FormDiff* diff_;
  Looks looks_;
  Looks old_looks_;
  std::vector<Entry> stack_;
  // The ghosts open, innermost last.
  std::vector<std::size_t> ghosts_;
};

}  // namespace

}  // namespace picture

// The layout is built from tree_, which therefore has to be declared before layout_ in the class,
// since members are initialised in that order.
PictureForm::PictureForm(const std::uint8_t* data, std::size_t size,
                         const CodePage& code_page)
    : tree_(ReadFormTree(data, size)),
      code_page_(code_page),
      layout_(std::make_unique<picture::Layout>(data, size, tree_, code_page)) {
}

// Defined here because the header only declares Layout, and unique_ptr needs the complete type to
// delete it.
PictureForm::~PictureForm() = default;

void WritePicture(const PictureForm& form, OutputBuffer& svg) {
  picture::XmlWriter w(svg);
  picture::Painter(w, form.layout(), nullptr).Document();
}

void WritePictureDiff(const PictureForm& old_form, const PictureForm& new_form,
                      OutputBuffer& svg) {
  // The diff must stay alive until Document returns, as the painter reads the old layout through
  // it.
  const picture::FormDiff diff(old_form.layout(), new_form.layout(),
                               new_form.code_page());
  picture::XmlWriter w(svg);
  picture::Painter(w, new_form.layout(), &diff).Document();
}

}  // namespace vellox::formtext
