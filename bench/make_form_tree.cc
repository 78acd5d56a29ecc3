// Writes a tree of binary forms that looks like the forms of a few real
// projects: dialogs and data-entry screens of 2 to 50 KB with panels nested a
// few levels deep, the common property kinds, string lists, collections and
// small glyphs, and a few forms that carry a picture of 100 KB to 2 MB.
// The same arguments always give the same bytes.
// Usage: make_form_tree ROOT COUNT FOLDER...
//   writes COUNT forms, spread evenly over ROOT/FOLDER for each FOLDER.

#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/testing/form_builder.h"

namespace {

using vellox::testing::FormBuilder;

constexpr std::size_t kMinForm = 2 * 1024;
constexpr std::size_t kMaxForm = 50 * 1024;
// Room kept below kMaxForm for the largest control and the closing bytes.
constexpr std::size_t kLargestControl = 6 * 1024;
constexpr std::size_t kMinPicture = 100 * 1024;
constexpr std::size_t kMaxPicture = 2 * 1024 * 1024;
// One form in this many carries a picture.
constexpr int kPictureEvery = 500;

class Random {
 public:
  // The + 1 keeps seed 0 from giving state 0, which the shifts and xors in Next could never leave.
  explicit Random(std::uint64_t seed) : state_(seed * 2654435761u + 1) {}
  std::uint32_t Next() {
    // xorshift64*: cheap, and the same sequence everywhere.
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    // The upper half of the product is returned because a product's high bits depend on many bits
    // of the state, while its lowest bit depends on a single one.
    return static_cast<std::uint32_t>((state_ * 2685821657736338717u) >> 32);
  }
  // n is the divisor, so it must be above 0; results run from 0 to n - 1. Each call moves the
  // state one step, so adding or removing a draw changes what is generated after it.
  int Below(int n) { return static_cast<int>(Next() % static_cast<unsigned>(n)); }
  bool OneIn(int n) { return Below(n) == 0; }
  // Spread evenly on a log scale, as file sizes are.
  std::size_t LogUniform(std::size_t lo, std::size_t hi) {
    // 24 random bits give t from 0 up to, but not including, 1. Interpolating between logarithms
    // makes each doubling of the size equally likely: t = 0.5 between 2048 and 51200 gives about
    // 10240. Both bounds must be above 0.
    double t = (Next() & 0xFFFFFF) / double(0x1000000);
    return static_cast<std::size_t>(
        std::exp(std::log(double(lo)) + t * (std::log(double(hi)) - std::log(double(lo)))));
  }
  template <typename T, std::size_t N>
  const T& Pick(const T (&items)[N]) {
    return items[Below(static_cast<int>(N))];
  }

 private:
  std::uint64_t state_;
};

// Letters only, without spaces, because the words are also joined into class, field and handler
// names such as OrderButtonClick.
const char* const kWords[] = {
    "Customer", "Order",   "Invoice", "Address", "Payment", "Account",
    "Report",   "Date",    "Amount",  "Name",    "Number",  "Status",
    "Total",    "Item",    "Price",   "Note",    "Search",  "Filter",
    "Print",    "Export",  "Settings", "User",   "Group",   "Period"};
const char* const kColors[] = {"clWindow", "clBtnFace", "clWindowText",
                               "clHighlight", "clInfoBk", "clNavy"};
const char* const kAligns[] = {"alNone", "alTop", "alClient", "alBottom",
                               "alLeft", "alRight"};
// The caption with bytes above 0x7F is split into two literals because a hex escape takes in every
// hex digit that follows, and the letter e after \xDF would count as one.
const char* const kCaptions[] = {
    "&OK", "Cancel", "&Help", "Customer's address:", "Due date",
    "Gr\xFC\xDF" "e / caf\xE9", "Search...", "Don't show this again",
    "Amount (EUR)", "&Print preview", "Line 1\r\nLine 2", "Filter:"};
const char* const kHints[] = {
    "Saves the record and closes the window",
    "Looks the customer up by name, number or e-mail address; wildcards "
    "such as * and ? are allowed",
    "Shows the order's history",
    "Prints the report on the default printer (use Settings to choose "
    "another one)"};

std::string Word(Random& r) { return r.Pick(kWords); }

// One counter serves all kinds, so a form's names never repeat: Label1, Edit2, Panel3. MakeForm
// creates a new Names for each form, which starts the numbers at 1 again.
struct Names {
  int next = 1;
  std::string Make(const char* kind) {
    return std::string(kind) + std::to_string(next++);
  }
};

// The integer kinds follow the ranges. Width runs from 60 to 359 and needs 16 bits; Height ends at
// 17 + 99 = 116 and still fits a signed byte, which a wider range might not. Labels and the form
// itself go without a size.
void Position(FormBuilder& b, Random& r, bool with_size) {
  b.Property("Left").Int16(static_cast<std::int16_t>(8 + r.Below(600)));
  b.Property("Top").Int16(static_cast<std::int16_t>(8 + r.Below(400)));
  if (with_size) {
    b.Property("Width").Int16(static_cast<std::int16_t>(60 + r.Below(300)));
    b.Property("Height").Int8(static_cast<std::int8_t>(17 + r.Below(100)));
  }
}

void Font(FormBuilder& b, Random& r) {
  b.Property("Font.Charset").Ident("DEFAULT_CHARSET");
  b.Property("Font.Color").Ident(r.Pick(kColors));
  // Gives -11 to -14. In Windows a negative font height measures the characters rather than the
  // whole cell.
  b.Property("Font.Height").Int8(static_cast<std::int8_t>(-11 - r.Below(4)));
  b.Property("Font.Name").String(r.OneIn(2) ? "Tahoma" : "Segoe UI");
  if (r.OneIn(3)) {
    b.Property("Font.Style").Set({"fsBold"});
  } else {
    b.Property("Font.Style").Set({});
  }
  b.Property("ParentFont").Bool(false);
}

// Writes one complete object without children, choosing among seven kinds with equal odds; default
// stands for the draw 6. tab is shared by the whole form and advances for each control with a tab
// order, so labels leave it alone.
void SmallControl(FormBuilder& b, Random& r, Names& names, int& tab) {
  switch (r.Below(7)) {
    case 0:
      b.Object("TLabel", names.Make("Label"));
      Position(b, r, false);
      b.Property("Caption").String(r.Pick(kCaptions));
      if (r.OneIn(4)) b.Property("FocusControl").Ident(names.Make("Edit"));
      break;
    case 1:
      b.Object("TEdit", names.Make("Edit"));
      Position(b, r, true);
      // The mask keeps the written value between 0 and 127, so it never turns negative in a signed
      // byte: a counter of 128 is written as 0, while the counter itself goes on rising.
      b.Property("TabOrder").Int8(static_cast<std::int8_t>(tab++ & 0x7F));
      b.Property("Text").String("");
      if (r.OneIn(3)) b.Property("Hint").String(r.Pick(kHints));
      break;
    case 2:
      b.Object("TButton", names.Make("Button"));
      Position(b, r, true);
      b.Property("Caption").String(r.Pick(kCaptions));
      b.Property("Anchors").Set({"akRight", "akBottom"});
      b.Property("ModalResult").Int8(static_cast<std::int8_t>(r.Below(8)));
      b.Property("TabOrder").Int8(static_cast<std::int8_t>(tab++ & 0x7F));
      b.Property("OnClick").Ident(Word(r) + "ButtonClick");
      break;
    case 3: {
      b.Object("TComboBox", names.Make("ComboBox"));
      Position(b, r, true);
      b.Property("Style").Ident("csDropDownList");
      b.Property("ItemHeight").Int8(13);
      // The list of 2 to 9 strings needs its own End before the next property can start.
      b.Property("Items.Strings").BeginList();
      int items = 2 + r.Below(8);
      for (int i = 0; i < items; ++i) {
        b.String(Word(r) + " " + std::to_string(i + 1));
      }
      b.End();
      b.Property("TabOrder").Int8(static_cast<std::int8_t>(tab++ & 0x7F));
      break;
    }
    case 4:
      b.Object("TCheckBox", names.Make("CheckBox"));
      Position(b, r, true);
      b.Property("Caption").String(r.Pick(kCaptions));
      b.Property("Checked").Bool(r.OneIn(2));
      b.Property("State").Ident(r.OneIn(2) ? "cbChecked" : "cbUnchecked");
      b.Property("TabOrder").Int8(static_cast<std::int8_t>(tab++ & 0x7F));
      break;
    case 5:
      // Adding 2^32 to the bits of 45000.5 adds 1/32 of a day, so the largest draw, 3999, moves
      // the date on by just under 125 days.
      b.Object("TDateTimePicker", names.Make("DatePicker"));
      Position(b, r, true);
      // 45000.5 and nearby days as an IEEE double.
      b.Property("Date").Date(0x40E5F91000000000u +
                              (static_cast<std::uint64_t>(r.Below(4000)) << 32));
      b.Property("Time").Date(0x3FE0000000000000u);  // 0.5
      b.Property("TabOrder").Int8(static_cast<std::int8_t>(tab++ & 0x7F));
      break;
    default:
      b.Object("TSpinEdit", names.Make("SpinEdit"));
      Position(b, r, true);
      b.Property("MaxValue").Int32(100000 + r.Below(1000000));
      b.Property("MinValue").Int8(0);
      // The exponent is biased by 16383 and the significand stands for 1.5, so the three exponents
      // give 0.75, 1.5 and 3.
      b.Property("Increment").Extended(false, 16382 + r.Below(3),
                                       0xC000000000000000u);
      // The bits of the single nearest to 0.1, or of one of the three singles just above it.
      b.Property("Scale").Single(0x3DCCCCCD + r.Below(4));
      b.Property("Price").Currency(15000 + r.Below(1000000));
      b.Property("Value").Int64(1234567890123LL + r.Below(100000));
      b.Property("TabOrder").Int8(static_cast<std::int8_t>(tab++ & 0x7F));
      break;
  }
  // The first End closes the properties and the second the list of child objects, which is empty
  // here. Container writes its children between these two calls.
  b.End().End();
}

// A grid whose columns are a collection, and a query with its SQL text.
void DataControls(FormBuilder& b, Random& r, Names& names, int& tab) {
  b.Object("TDBGrid", names.Make("Grid"));
  Position(b, r, true);
  b.Property("Align").Ident(r.Pick(kAligns));
  b.Property("Options").Set({"dgTitles", "dgIndicator", "dgColumnResize",
                             "dgColLines", "dgRowLines", "dgTabs"});
  b.Property("TabOrder").Int8(static_cast<std::int8_t>(tab++ & 0x7F));
  b.Property("Columns").BeginCollection();
  int columns = 3 + r.Below(8);
  for (int i = 0; i < columns; ++i) {
    // About half of the items carry their index in front of their property list; the others start
    // directly with the list.
    if (r.OneIn(2)) b.Int8(static_cast<std::int8_t>(i));
    b.BeginList();
    b.Property("Expanded").Bool(false);
    b.Property("FieldName").String(Word(r) + Word(r));
    b.Property("Title.Caption").String(Word(r) + " " + Word(r));
    b.Property("Width").Int16(static_cast<std::int16_t>(40 + r.Below(200)));
    b.Property("Visible").Bool(true);
    b.End();
  }
  // Closes the collection. The two Ends after it close the grid's properties and its empty child
  // list, so the query that follows is the grid's sibling, not its child.
  b.End();
  b.End().End();

  b.Object("TQuery", names.Make("Query"));
  b.Property("DatabaseName").String("MAIN");
  b.Property("SQL.Strings").BeginList();
  b.String("select " + Word(r) + "ID, " + Word(r) + "Name, " + Word(r) +
           "Date, " + Word(r) + "Amount, " + Word(r) + "Status");
  b.String("from " + Word(r) + "s o join " + Word(r) + "s c on c.ID = o." +
           Word(r) + "ID");
  b.String("where o.Status <> 'closed' and o." + Word(r) + " >= :From");
  b.String("order by 1");
  b.End();
  b.Property("Left").Int16(static_cast<std::int16_t>(r.Below(500)));
  b.Property("Top").Int16(static_cast<std::int16_t>(r.Below(300)));
  b.End().End();
}

// An image list's glyphs: a few hundred bytes to a few kilobytes.
void ImageList(FormBuilder& b, Random& r, Names& names) {
  b.Object("TImageList", names.Make("ImageList"));
  b.Property("Left").Int16(static_cast<std::int16_t>(r.Below(500)));
  b.Property("Top").Int16(static_cast<std::int16_t>(r.Below(300)));
  // Between 256 and 3327 bytes. About two thirds of them become zero, unlike the even noise that
  // Picture writes.
  std::vector<std::uint8_t> glyphs(256 + r.Below(3 * 1024));
  for (auto& byte : glyphs) byte = static_cast<std::uint8_t>(r.OneIn(3) ? r.Next() : 0);
  b.Property("Bitmap").Binary(glyphs);
  b.End().End();
}

void Picture(FormBuilder& b, Random& r, Names& names) {
  b.Object("TImage", names.Make("Image"));
  Position(b, r, true);
  b.Property("Stretch").Bool(true);
  // Compressed picture data looks like noise.
  std::vector<std::uint8_t> data(r.LogUniform(kMinPicture, kMaxPicture));
  // Takes one draw per byte, so a picture moves the shared generator on by up to about two million
  // steps.
  for (auto& byte : data) byte = static_cast<std::uint8_t>(r.Next() >> 24);
  b.Property("Picture.Data").Binary(data);
  b.End().End();
}

// A panel or group box holding controls, possibly more panels inside.
void Container(FormBuilder& b, Random& r, Names& names, int& tab, int depth,
               std::size_t budget_end) {
  const bool group = r.OneIn(2);
  // A prefix belongs to the object that follows, so it has to be written before Object.
  if (r.OneIn(8)) b.Prefix(1);
  b.Object(group ? "TGroupBox" : "TPanel",
           names.Make(group ? "GroupBox" : "Panel"));
  Position(b, r, true);
  b.Property("Align").Ident(r.Pick(kAligns));
  if (group) {
    b.Property("Caption").String(" " + Word(r) + " ");
  } else {
    b.Property("BevelOuter").Ident("bvNone");
    b.Property("Color").Ident(r.Pick(kColors));
  }
  if (r.OneIn(3)) Font(b, r);
  b.Property("TabOrder").Int8(static_cast<std::int8_t>(tab++ & 0x7F));
  // Closes the properties only. The children come next, and the End after the loop closes their
  // list.
  b.End();
  int controls = 2 + r.Below(10);
  // budget_end is a size of the whole form, not of this container. It is tested before each child,
  // so the child that crosses it is still finished, and the enclosing containers then stop too. A
  // container can therefore end up with fewer children than drawn, even none.
  for (int i = 0; i < controls && b.Size() < budget_end; ++i) {
    // MakeForm starts at depth 1, so at most three containers lie inside one another.
    if (depth < 3 && r.OneIn(4)) {
      Container(b, r, names, tab, depth + 1, budget_end);
    } else {
      SmallControl(b, r, names, tab);
    }
  }
  b.End();
}

std::vector<std::uint8_t> MakeForm(int index, Random& r) {
  Names names;
  int tab = 0;
  // The index makes the class name unique in the tree. Order, Date and 7 give the class
  // TOrderDate7Form, the object OrderDate7Form and the header name TORDERDATE7FORM.
  const std::string unit = Word(r) + Word(r) + std::to_string(index);
  const std::string cls = "T" + unit + "Form";
  std::string upper;
  for (char c : cls) upper += static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);

  FormBuilder b;
  b.Header(upper).Signature();
  if (r.OneIn(5)) b.Prefix(1);
  b.Object(cls, unit + "Form");
  Position(b, r, false);
  b.Property("BorderStyle").Ident(r.OneIn(2) ? "bsDialog" : "bsSizeable");
  b.Property("Caption").String(Word(r) + " " + Word(r));
  b.Property("ClientHeight").Int16(static_cast<std::int16_t>(300 + r.Below(400)));
  b.Property("ClientWidth").Int16(static_cast<std::int16_t>(400 + r.Below(500)));
  b.Property("Color").Ident("clBtnFace");
  Font(b, r);
  b.Property("OldCreateOrder").Bool(false);
  b.Property("Position").Ident("poScreenCenter");
  b.Property("PixelsPerInch").Int8(96);
  b.Property("TextHeight").Int8(13);
  // One form in four gets text with Cyrillic letters, which the single-byte captions do not
  // contain.
  if (r.OneIn(4)) {
    b.Property("WideCaption").WideString(
        u"\u0417\u0430\u043A\u0430\u0437 \u2116 " + std::u16string(u"caf\u00E9"));
  }
  b.End();

  // The cap is 51200 - 6144 = 45056 bytes. The loop below stops only once the target is reached,
  // so its last control may run past it into the room kept free.
  const std::size_t target =
      std::min(r.LogUniform(kMinForm, kMaxForm), kMaxForm - kLargestControl);
  // Picks forms 250, 750, 1250 and so on. The picture alone exceeds any target, so the filling
  // loop then adds nothing.
  if (index % kPictureEvery == kPictureEvery / 2) Picture(b, r, names);
  if (r.OneIn(3)) ImageList(b, r, names);
  if (r.OneIn(3)) DataControls(b, r, names, tab);
  while (b.Size() < target) {
    if (r.OneIn(3)) {
      Container(b, r, names, tab, 1, target);
    } else {
      SmallControl(b, r, names, tab);
    }
  }
  b.End();
  return b.Bytes();
}

bool MakeDirs(const std::string& path) {
  // Creates each parent before its child: "out/a" gives "out", then "out/a". Starting at 1 skips
  // the empty name before a leading slash.
  for (std::size_t i = 1; i <= path.size(); ++i) {
    if (i < path.size() && path[i] != '/') continue;
    std::string part = path.substr(0, i);
    // A folder that already exists is accepted, so the program can run again over the same tree.
    if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: make_form_tree ROOT COUNT FOLDER...\n");
    return 1;
  }
  const std::string root = argv[1];
  const int count = std::atoi(argv[2]);
  std::vector<std::string> folders(argv + 3, argv + argc);
  for (const auto& f : folders) {
    if (!MakeDirs(root + "/" + f)) {
      std::perror(f.c_str());
      return 1;
    }
  }
  // One generator runs through all forms, so each depends on those before it. A larger COUNT
  // leaves the earlier forms unchanged.
  Random r(20240601);
  for (int i = 0; i < count; ++i) {
    // The argument check ensures at least one folder, so the divisor is not 0. Forms go round the
    // folders in turn.
    const std::string& folder = folders[i % folders.size()];
    char name[32];
    std::snprintf(name, sizeof name, "/Form%05d.dfm", i);
    std::vector<std::uint8_t> form = MakeForm(i, r);
    std::string path = root + "/" + folder + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    // Buffered data may reach the disk only in fclose, so its result counts as a write error too.
    if (f == nullptr || std::fwrite(form.data(), 1, form.size(), f) != form.size() ||
        std::fclose(f) != 0) {
      std::perror(path.c_str());
      return 1;
    }
  }
  return 0;
}
