/*
 * Holds the defaults of the known classes in one constant table and finds an entry by its class
 * name. The table's order carries the lookup: FindClass() searches by halves, which works only
 * while the rows stand in the order CompareNames gives them, and a check at compile time holds
 * them to it. ClassTable() hands out the same rows for listing. Nothing here changes at run time,
 * so the pointers both functions return stay valid for the whole program.
 */
#include "formtext/picture/class_table.h"

#include <algorithm>
#include <iterator>

namespace vellox::formtext::picture {

namespace {

// Shortens the rows, nearly all of which have no alignment of their own; only TSplitter,
// TStatusBar and TToolBar name one. The last column has to be set apart from the look: TLabel and
// TStaticText are both drawn as labels, yet only TLabel is a graphic control.
constexpr Align kNo = Align::kNone;
// The constant is 32 bits wide and the table's sizes are 16; its value, 28, fits.
constexpr std::int16_t kSquare = kNonVisualSize;

// Sizes are those a control of the class gets when it is dropped on a form
// at 96 pixels per inch. Sorted by name, without regard to case.
constexpr ClassDefaults kClasses[] = {
    {"TActionList", Look::kNonVisual, kSquare, kSquare, kNo, false},
    {"TActionManager", Look::kNonVisual, kSquare, kSquare, kNo, false},
    {"TADOCommand", Look::kNonVisual, kSquare, kSquare, kNo, false},
    {"TADOConnection", Look::kNonVisual, kSquare, kSquare, kNo, false},
    {"TADODataSet", Look::kNonVisual, kSquare, kSquare, kNo, false},
    {"TADOQuery", Look::kNonVisual, kSquare, kSquare, kNo, false},
    {"TADOStoredProc", Look::kNonVisual, kSquare, kSquare, kNo, false},
    {"TADOTable", Look::kNonVisual, kSquare, kSquare, kNo, false},
    {"TApplicationEvents", Look::kNonVisual, kSquare, kSquare, kNo, false},
    {"TBalloonHint", Look::kNonVisual, kSquare, kSquare, kNo, false},
    {"TBevel", Look::kBevel, 50, 50, kNo, true},
    {"TBitBtn", Look::kButton, 75, 25, kNo, false},
    {"TButton", Look::kButton, 75, 25, kNo, false},
    {"TCheckBox", Look::kCheckBox, 97, 17, kNo, false},
    {"TCheckListBox", Look::kListBox, 121, 97, kNo, false},
    {"TClientDataSet", Look::kNonVisual, kSquare, kSquare, kNo, false},
    {"TColorBox", Look::kComboBox, 145, 22, kNo, false},
    {"TColorDialog", Look::kNonVisual, kSquare, kSquare, kNo, false},
    {"TComboBox", Look::kComboBox, 145, 21, kNo, false},
    {"TComboBoxEx", Look::kComboBox, 145, 22, kNo, false},
    {"TDatabase", Look::kNonVisual, kSquare, kSquare, kNo, false},
    {"TDataSetProvider", Look::kNonVisual, kSquare, kSquare, kNo, false},
    {"TDataSource", Look::kNonVisual, kSquare, kSquare, kNo, false},
    {"TDateTimePicker", Look::kComboBox, 186, 21, kNo, false},
    {"TDBCheckBox", Look::kCheckBox, 97, 17, kNo, false},
    {"TDBComboBox", Look::kComboBox, 145, 21, kNo, false},
    {"TDBEdit", Look::kEdit, 121, 21, kNo, false},
    {"TDBGrid", Look::kGrid, 320, 120, kNo, false},
    {"TDBImage", Look::kImage, 105, 105, kNo, false},
    {"TDBListBox", Look::kListBox, 121, 97, kNo, false},
    {"TDBLookupComboBox", Look::kComboBox, 145, 21, kNo, false},
    {"TDBLookupListBox", Look::kListBox, 121, 97, kNo, false},
    {"TDBMemo", Look::kMemo, 185, 89, kNo, false},
    {"TDBNavigator", Look::kBox, 240, 25, kNo, false},
    {"TDBRadioGroup", Look::kRadioGroup, 185, 105, kNo, false},
    {"TDBRichEdit", Look::kMemo, 185, 89, kNo, false},
    {"TDBText", Look::kLabel, 65, 17, kNo, true},
    {"TDrawGrid", Look::kGrid, 320, 120, kNo, false},
    {"TEdit", Look::kEdit, 121, 21, kNo, false},
    {"TFindDialog", Look::kNonVisual, kSquare, kSquare, kNo, false},
    {"TFlowPanel", Look::kPanel, 185, 41, kNo, false},
    {"TFontDialog", Look::kNonVisual, kSquare, kSquare, kNo, false},
    {"TFrame", Look::kFrame, 320, 240, kNo, false},
    {"TGridPanel", Look::kPanel, 185, 41, kNo, false},
    {"TGroupBox", Look::kGroupBox, 185, 105, kNo, false},
    {"THotKey", Look::kEdit, 121, 19, kNo, false},
    {"TImage", Look::kImage, 105, 105, kNo, true},
    {"TImageList", Look::kNonVisual, kSquare, kSquare, kNo, false},
    {"TLabel", Look::kLabel, 65, 17, kNo, true},
    {"TLabeledEdit", Look::kEdit, 121, 21, kNo, false},
    {"TListBox", Look::kListBox, 121, 97, kNo, false},
    {"TListView", Look::kListBox, 250, 150, kNo, false},
    {"TMainMenu", Look::kNonVisual, kSquare, kSquare, kNo, false},
    {"TMaskEdit", Look::kEdit, 121, 21, kNo, false},
    {"TMemo", Look::kMemo, 185, 89, kNo, false},
    {"TOpenDialog", Look::kNonVisual, kSquare, kSquare, kNo, false},
    {"TOpenPictureDialog", Look::kNonVisual, kSquare, kSquare, kNo, false},
    {"TPageControl", Look::kPageControl, 289, 193, kNo, false},
    {"TPageSetupDialog", Look::kNonVisual, kSquare, kSquare, kNo, false},
    {"TPaintBox", Look::kBox, 105, 105, kNo, true},
    {"TPanel", Look::kPanel, 185, 41, kNo, false},
    {"TPopupMenu", Look::kNonVisual, kSquare, kSquare, kNo, false},
    {"TPrintDialog", Look::kNonVisual, kSquare, kSquare, kNo, false},
    {"TPrinterSetupDialog", Look::kNonVisual, kSquare, kSquare, kNo, false},
    {"TProgressBar", Look::kProgressBar, 150, 16, kNo, false},
    {"TQuery", Look::kNonVisual, kSquare, kSquare, kNo, false},
    {"TRadioButton", Look::kRadioButton, 113, 17, kNo, false},
    {"TRadioGroup", Look::kRadioGroup, 185, 105, kNo, false},
    {"TReplaceDialog", Look::kNonVisual, kSquare, kSquare, kNo, false},
    {"TRichEdit", Look::kMemo, 185, 89, kNo, false},
    {"TSaveDialog", Look::kNonVisual, kSquare, kSquare, kNo, false},
    {"TSavePictureDialog", Look::kNonVisual, kSquare, kSquare, kNo, false},
    {"TScrollBar", Look::kScrollBar, 121, 17, kNo, false},
    {"TScrollBox", Look::kScrollBox, 185, 41, kNo, false},
    {"TShape", Look::kShape, 65, 65, kNo, true},
    {"TSpeedButton", Look::kButton, 23, 22, kNo, true},
    {"TSpinEdit", Look::kEdit, 121, 22, kNo, false},
    {"TSplitter", Look::kSplitter, 3, 100, Align::kLeft, true},
    {"TStaticText", Look::kLabel, 65, 17, kNo, false},
    {"TStatusBar", Look::kStatusBar, 0, 19, Align::kBottom, false},
    {"TStoredProc", Look::kNonVisual, kSquare, kSquare, kNo, false},
    {"TStringGrid", Look::kGrid, 320, 120, kNo, false},
    {"TTabControl", Look::kTabControl, 289, 193, kNo, false},
    {"TTable", Look::kNonVisual, kSquare, kSquare, kNo, false},
    {"TTabSheet", Look::kTabSheet, 0, 0, kNo, false},
    {"TTimer", Look::kNonVisual, kSquare, kSquare, kNo, false},
    {"TToolBar", Look::kToolBar, 0, 29, Align::kTop, false},
    {"TToolButton", Look::kToolButton, 23, 22, kNo, false},
    {"TTrackBar", Look::kTrackBar, 150, 45, kNo, false},
    {"TTrayIcon", Look::kNonVisual, kSquare, kSquare, kNo, false},
    {"TTreeView", Look::kListBox, 121, 97, kNo, false},
    {"TXPManifest", Look::kNonVisual, kSquare, kSquare, kNo, false},
};

// Compares each row with the one before it, which is enough to prove the order of the whole table.
// Equal neighbours fail as well, so a class can't be entered twice, even in another case. Case
// matters to the order: TDatabase stands before TDataSetProvider because b comes before s, while a
// plain byte comparison would put the capital S first.
constexpr bool Sorted() {
  for (std::size_t k = 1; k < std::size(kClasses); ++k) {
    if (CompareNames(kClasses[k - 1].name, kClasses[k].name) >= 0) return false;
  }
  return true;
}
// A new row put in the wrong place stops the build here, instead of making FindClass() miss
// classes that are in the table.
static_assert(Sorted(), "the table is sorted by name, without regard to case");

}  // namespace

// The entry is returned as it stands, zero sizes included: TStatusBar and TToolBar have width 0,
// and TTabSheet has neither width nor height, so a caller can't take each size for a visible one.
const ClassDefaults* FindClass(std::string_view class_name) {
  const ClassDefaults* const end = std::end(kClasses);
  const ClassDefaults* const at =
      std::lower_bound(std::begin(kClasses), end, class_name,
                       [](const ClassDefaults& c, std::string_view name) {
                         // Must order names by the same comparison as Sorted(); with another one
                         // the search could turn away from the half that holds the class.
                         return CompareNames(c.name, name) < 0;
                       });
  // lower_bound gives the first row not less than the name, which need not be a match: TCalendar
  // lands on TCheckBox and so yields nullptr. A name after the last row, such as TZebra, gives
  // end, which must be ruled out before at is read. Unknown classes are told by nullptr and not by
  // Look::kBox, since TDBNavigator and TPaintBox have that look in the table.
  return at != end && NamesEqual(at->name, class_name) ? at : nullptr;
}

// Returns the first row and sets count to the number of rows; whatever count held before is
// overwritten. The rows belong to the table, so the caller frees nothing.
const ClassDefaults* ClassTable(std::size_t& count) {
  count = std::size(kClasses);
  return kClasses;
}

}  // namespace vellox::formtext::picture
