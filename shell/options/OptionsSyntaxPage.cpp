// The Syntax page of the Preferences dialog: the style and colours of each kind of token in the formula editor,
// tried at once on a sample formula (a click in it selects the kind clicked).

#include "controls/widgets/ColorBoxes.h"
#include "controls/widgets/ListControls.h"
#include "controls/widgets/SmallControls.h"
#include "controls/SystemColors.h"
#include "controls/settings/UIConfigManager.h"
#include "shell/EditorServices.h"
#include "shell/options/OptionsPages.h"

namespace zt {
namespace {

// In token kind order.
const QStringList kKindNames = {"Comments",      "Identifiers",        "Keywords",   "Labels",
                                "Numbers",       "Whitespace",         "Strings",    "Entry identifiers",
                                "Symbols",       "Predefined symbols", "Parameters", "Functions",
                                "Compiler directives", "Invalid characters"};

// A click can select only the kinds of token that occur in this text, so a kind dropped from it
// could then be reached through the list alone.
const char* const kSampleText =
    "comment {\n"
    "  Syntax highlighting example.\n"
    "  Click to select syntax element.\n"
    "}\n"
    "\n"
    "Mandelbrot {\n"
    "; Basic Mandelbrot formula.\n"
    "$define debug\n"
    "init:\n"
    "  z = (0, 0)\n"
    "loop:\n"
    "  z = sqr(z) + #pixel\n"
    "bailout:\n"
    "  |z| <= @bailout\n"
    "default:\n"
    "  title = \"Mandelbrot\"\n"
    "  param bailout\n"
    "    caption = \"Bail-out value\"\n"
    "    default = 4.0\n"
    "  endparam\n"
    "}";

// At 96 DPI, inside the page and its group.
constexpr QRect kSyntaxGroupRect(8, 4, 493, 334);
// Relative to the group, not the page. The sample starts 8 below the list's end (18 + 150 = 168)
// and ends at 326, inside the group's height of 334.
constexpr QRect kKindListRect(10, 18, 160, 150);
constexpr QRect kSampleRect(10, 176, 473, 150);
constexpr int kOptionsSyntaxPageRowHeight = 17;
constexpr int kOptionsSyntaxPageFieldHeight = 21;

// A colour value as RGB: the two system colours are the palette's window text and window colours.
TColor ResolvedColor(std::int32_t value) {
  // Red goes into the lowest byte and blue into the third, so red 255, green 128, blue 0 gives 255
  // + 128 * 256 = 33023. A value that is neither of the two system colours is returned unchanged.
  QColor color;
  if (value == kWindowTextColor)
    color = SystemColor(TSystemColor::clWindowText);
  else if (value == kWindowColor)
    color = SystemColor(TSystemColor::clWindow);
  else
    return static_cast<TColor>(value);
  return static_cast<TColor>(color.red() | color.green() << 8 | color.blue() << 16);
}

}  // namespace

// ShowKind uses the checks and colour boxes made further down, so no row may be selected before
// they exist; Fill selects the first one.
TOptionsSyntaxPage::TOptionsSyntaxPage(TOptionsInputs& inputs) : TOptionsPage(inputs) {
  TAdvGroupBox* group = NewGroup("SyntaxGroup", "Syntax highlighting", kSyntaxGroupRect);
  FKindList = new TAdvListBox(group);
  FKindList->setObjectName("KindList");
  FKindList->addItems(kKindNames);
  Place(FKindList, kKindListRect);
  connect(FKindList, &QListWidget::currentRowChanged, this, [this] { ShowKind(); });
  const auto styleCheck = [&](const char* name, const QString& caption, std::uint8_t bit, int y) {
    TAdvCheckBox* check = NewCheckBox(group, name, caption, QRect(180, y, 90, kOptionsSyntaxPageRowHeight));
    // Listens to clicked, which setChecked does not emit: ShowKind can set the check for another
    // kind without writing into that kind's attribute.
    connect(check, &QAbstractButton::clicked, this, [this, bit](bool on) {
      THighlighterAttribute& attribute = Selected();
      // Only this check's bit changes, so the other styles of the token stay. The cast is needed
      // because the bit operators yield an int.
      attribute.Style = static_cast<std::uint8_t>(on ? attribute.Style | bit : attribute.Style & ~bit);
      SampleFollows();
    });
    return check;
  };
  FBoldCheck = styleCheck("BoldCheck", "&Bold", kFontBold, 18);
  FItalicCheck = styleCheck("ItalicCheck", "&Italic", kFontItalic, 38);
  FUnderlineCheck = styleCheck("UnderlineCheck", "&Underline", kFontUnderline, 58);
  const auto colorControls = [&](const char* prefix, const QString& caption, const QString& defaultCaption,
                                 TColorSide side, int y) {
    TColorControls& controls = FColors[side];
    // The pointer to member lets the same code serve both sides: ShowKind, SelectColor and the
    // default check reach the right field through it.
    controls.Color = side == csForeground ? &THighlighterAttribute::Foreground : &THighlighterAttribute::Background;
    controls.SystemColor = side == csForeground ? kWindowTextColor : kWindowColor;
    controls.Box = new TAdvColorBox(group);
    controls.Box->setObjectName(QString(prefix) + "Box");
    Place(controls.Box, QRect(370, y, 50, kOptionsSyntaxPageFieldHeight));
    OnLeftClick(*controls.Box, [this, side] { SelectColor(side); });
    TAdvLabel* label =
        NewLabel(group, (std::string(prefix) + "Label").c_str(), caption, nullptr, QRect(280, y + 3, 86, 16));
    label->OnSetFocus = [this, side] { SelectColor(side); };
    controls.DefaultCheck = NewCheckBox(group, (std::string(prefix) + "DefaultCheck").c_str(), defaultCaption,
                                        QRect(280, y + 26, 203, kOptionsSyntaxPageRowHeight));
    connect(controls.DefaultCheck, &QAbstractButton::clicked, this, [this, side](bool on) {
      // Turned off, the colour stays as it is until one is chosen.
      if (!on) return;
      TColorControls& color = FColors[side];
      // The attribute takes the system colour's own value, not its RGB, so the token keeps
      // following the palette; only the box needs the resolved colour.
      Selected().*color.Color = color.SystemColor;
      color.Box->SetColor(ResolvedColor(color.SystemColor));
      SampleFollows();
    });
  };
  colorControls("TokenForeground", "&Foreground:", "&Default foreground color", csForeground, 18);
  colorControls("TokenBackground", "B&ackground:", "D&efault background color", csBackground, 72);
  // Without registered editor windows FSample stays null and the page works without a sample,
  // which is why each later use tests it first.
  if (IEditorWindows* editor = Registered<IEditorWindows>()) FSample = editor->CreateSyntaxSample(group, kSampleText);
  if (FSample != nullptr) {
    FSample->Widget().setObjectName("SyntaxSample");
    Place(&FSample->Widget(), kSampleRect);
    // The kind's ordinal is used as the row, so kKindNames must keep the order of TTokenKind.
    // Changing the row then runs ShowKind through currentRowChanged.
    FSample->SetOnTokenClick([this](TTokenKind kind) { FKindList->setCurrentRow(static_cast<int>(kind)); });
  }
}

// Defined here because the header only declares ISyntaxSample, and the unique_ptr needs the
// complete type to delete it.
TOptionsSyntaxPage::~TOptionsSyntaxPage() = default;

// Works on a copy, so edits stay in FAttributes until Store. ShowKind is called explicitly because
// setCurrentRow(0) emits nothing when row 0 is already the current one.
void TOptionsSyntaxPage::Fill(const TUIConfigManager& config) {
  FAttributes.Assign(config.Editor().Attributes());
  SampleFollows();
  SetSampleFont(config.Editor().Font());
  FKindList->setCurrentRow(0);
  ShowKind();
}

void TOptionsSyntaxPage::Store(TUIConfigManager& config) { config.Editor().Attributes().Assign(FAttributes); }

void TOptionsSyntaxPage::SetSampleFont(const TFontDescription& font) {
  if (FSample) FSample->SetFont(font);
}

// The list reports -1 when no row is selected; that counts as row 0, so the cast always gets a
// kind that is not negative.
THighlighterAttribute& TOptionsSyntaxPage::Selected() {
  const int row = std::max(FKindList->currentRow(), 0);
  return *FAttributes.GetAttribute(static_cast<TTokenKind>(row));
}

void TOptionsSyntaxPage::ShowKind() {
  const THighlighterAttribute& attribute = Selected();
  FBoldCheck->setChecked((attribute.Style & kFontBold) != 0);
  FItalicCheck->setChecked((attribute.Style & kFontItalic) != 0);
  FUnderlineCheck->setChecked((attribute.Style & kFontUnderline) != 0);
  for (const TColorControls& color : FColors) {
    color.Box->SetColor(ResolvedColor(attribute.*color.Color));
    // Compared with the system colour's value, not with the RGB it resolves to.
    color.DefaultCheck->setChecked(attribute.*color.Color == color.SystemColor);
  }
}

void TOptionsSyntaxPage::SelectColor(TColorSide side) {
  TColorControls& color = FColors[side];
  TColor chosen = color.Box->Color();
  // "TokenForegroundBox" becomes "TokenForegroundColorDialog". The byte array is a named variable
  // so that the pointer passed on stays valid during the call.
  const QByteArray dialogName = QString(color.Box->objectName()).replace("Box", "ColorDialog").toLatin1();
  if (!ChooseColor(dialogName.constData(), chosen)) return;
  color.Box->SetColor(chosen);
  Selected().*color.Color = static_cast<std::int32_t>(chosen);
  // Emits no clicked signal, so the handler of the default check does not run and the colour just
  // stored stays.
  color.DefaultCheck->setChecked(false);
  SampleFollows();
}

// To be called after each change of FAttributes, since the sample does not see the page's own
// attributes.
void TOptionsSyntaxPage::SampleFollows() {
  if (FSample) FSample->SetAttributes(FAttributes);
}

}  // namespace zt
