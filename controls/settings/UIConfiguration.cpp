/*
 * Defines the user interface's settings sections: for each one the keys, defaults and limits, and
 * the code that passes them through a serializer in either direction. Each section first runs its
 * base class's Serialize and then its own tables; values that need more than a table entry, such
 * as fonts, mouse actions and file names, are handled by code between or around them. The sections
 * also depend on each other: the general one sets the UI font, from which the browser section
 * takes the defaults of its entry font.
 */
#include "controls/settings/UIConfiguration.h"

#include <algorithm>

#include "foundation/desktop/DesktopServices.h"
#include "foundation/files/FileTypes.h"
#include "foundation/settings/SettingSerializer.h"
#include "foundation/settings/SettingTable.h"
#include "platform/AsciiCase.h"

namespace zt {
namespace {

constexpr std::int32_t kByteMax = 0xFF;
constexpr std::int32_t kMaxColorCyclingSpeed = 400;
// Lower bounds for the settings MaxHeight and MaxWidth, not for the size of an image.
constexpr std::int32_t kSmallestMaxHeight = 120;
constexpr std::int32_t kSmallestMaxWidth = 160;
constexpr double kMaxPreviewFramesPerSecond = 50;
constexpr std::int32_t kExportFormatCount = 7;
constexpr std::int32_t kMaxExportQuality = 100;
constexpr std::int32_t kMaxFileHistorySize = 9;
constexpr std::uint8_t kFontStyleBits = kFontBold | kFontItalic | kFontUnderline | kFontStrikeOut;

// The index is the mouse event's number, and the default actions and the display prefixes below
// use the same order. A new or moved event has to change all of these arrays together, or a stored
// action ends up under another key combination.
constexpr std::array<const char*, kMouseActionEventCount> kMouseEventKeys = {
    "Click", "ShiftClick", "CtrlClick", "AltClick", "ShiftCtrlClick", "CtrlAltClick"};

using enum TMouseAction;
// Read by column against the keys above: a plain left click selects, Shift zooms, Ctrl drags, Alt
// rotates, Shift with Ctrl stretches and Ctrl with Alt skews.
constexpr std::array<TMouseAction, kMouseActionEventCount> kDefaultMouseLeft = {maSelect, maZoom,    maDrag,
                                                                                maRotate, maStretch, maSkew};
constexpr std::array<TMouseAction, kMouseActionEventCount> kDefaultMouseRight = {maPopupMenu, maNothing, maNothing,
                                                                                 maNothing,   maNothing, maNothing};

constexpr const char* kPreferredEditorFont = "Consolas";
constexpr const char* kFallbackEditorFont = "Courier New";
constexpr std::int32_t kEditorFontSize = 10;

bool FontInstalled(const std::string& name) {
  // Family names are compared without regard to ASCII case, so "consolas" counts as "Consolas".
  const auto same = [&](const std::string& family) { return SameTextAscii(family, name); };
  const std::vector<std::string> families = DesktopServices().FontFamilies();
  return std::any_of(families.begin(), families.end(), same);
}

}  // namespace

// Parallel to the event keys: index 4 is "ShiftCtrlClick" there and "Shift + Ctrl + " here. The
// plain click has an empty prefix.
const std::array<const char*, kMouseActionEventCount> MouseActionEventPrefixes = {
    "", "Shift + ", "Ctrl + ", "Alt + ", "Shift + Ctrl + ", "Ctrl + Alt + "};

// Spreads one font over three keys made from the prefix: "EntryFont" gives "EntryFontName",
// "EntryFontSize" and "EntryFontStyle". Style bits other than the four known ones are masked off,
// so a stored number with extra bits still yields a valid style.
void SerializeFont(TStructuredSerializer& s, TFontDescription& font, const std::string& prefix,
                   const std::string& defaultName, std::int32_t defaultSize, std::uint8_t defaultStyle) {
  font.Name = s.SerializeString(prefix + "Name", font.Name, defaultName);
  font.Size = s.SerializeInteger(prefix + "Size", font.Size, defaultSize);
  font.Style =
      static_cast<std::uint8_t>(s.SerializeInteger(prefix + "Style", font.Style, defaultStyle) & kFontStyleBits);
}

// ---- Fractal ----

void TFractalUIConfiguration::SerializeMouseActions(TStructuredSerializer& s) {
  // The upper limit of the clamp relies on maPopupMenu being the last action. An action added
  // after it would be turned into maPopupMenu until this constant is changed.
  static constexpr auto kLast = static_cast<std::int32_t>(maPopupMenu);
  const auto serialize = [&s](const std::string& key, TMouseAction& action, TMouseAction defaultValue) {
    // The clamp comes before the cast, so a stored number outside the range still becomes an
    // existing action: -1 turns into action 0, and a number that is too large into maPopupMenu.
    action = static_cast<TMouseAction>(std::clamp(
        s.SerializeInteger(key, static_cast<std::int32_t>(action), static_cast<std::int32_t>(defaultValue)), 0, kLast));
  };
  for (std::size_t i = 0; i < kMouseActionEventCount; ++i) {
    // Left and right alternate for each event: "MouseLeftClick", "MouseRightClick",
    // "MouseLeftShiftClick" and so on.
    serialize(std::string("MouseLeft") + kMouseEventKeys[i], FMouseLeft[i], kDefaultMouseLeft[i]);
    serialize(std::string("MouseRight") + kMouseEventKeys[i], FMouseRight[i], kDefaultMouseRight[i]);
  }
}

void TFractalUIConfiguration::Serialize(TStructuredSerializer& s) {
  using C = TFractalUIConfiguration;
  // The settings are split into two tables so that the mouse actions, which live in arrays and
  // need a loop, are serialized between them. The tables hold member pointers instead of
  // addresses, so one static copy serves any instance of the class.
  static const TSetting<C> kBeforeMouse[] = {
      IntegerSetting("ColorCyclingSpeed", &C::FColorCyclingSpeed, 2, 1, kMaxColorCyclingSpeed),
      BooleanSetting("CrosshairCursor", &C::FCrosshairCursor, false),
      IntegerSetting("DockBarWidth", &C::FDockBarWidth, 0),
      BooleanSetting("DockBarRolledUp", &C::FDockBarRolledUp, false),
      ColorSetting("FormBackgroundColor", &C::FFormBackgroundColor, 0x929292),
      IntegerSetting("FormulaLabelWidth", &C::FFormulaLabelWidth, 0),
      BooleanSetting("MaintainAspect", &C::FMaintainAspect, false),
      IntegerSetting("MaxHeight", &C::FMaxHeight, 6000, kSmallestMaxHeight),
      IntegerSetting("MaxWidth", &C::FMaxWidth, 8000, kSmallestMaxWidth),
  };
  static const TSetting<C> kAfterMouse[] = {
      EnumSetting<&C::FNewAction>("NewAction", TFractalNewAction::fnSelectFormula, TFractalNewAction::fnLoadParameters),
      BooleanSetting("OpenGL", &C::FOpenGL, true),
      FloatSetting("PreviewFramesPerSecond", &C::FPreviewFramesPerSecond, 10, 1, kMaxPreviewFramesPerSecond),
      BooleanSetting("ResizeWithWindow", &C::FResizeWithWindow, true),
      BooleanSetting("SaveWhenClosing", &C::FSaveWhenClosing, true),
      EnumSetting<&C::FSelectMode>("SelectMode", TSelectMode::smResize, TSelectMode::smStretch),
      BooleanSetting("ShowAnimationBar", &C::FShowAnimationBar, true),
      IntegerSetting("SwitchOptions", &C::FSwitchOptions,
                     swNewWindow | swOriginalSize | swOriginalColoring | swOriginalGradient, 0, kByteMax),
  };
  // The base class's settings share this serializer and go first.
  TFractalConfiguration::Serialize(s);
  SerializeSettings(s, *this, kBeforeMouse);
  SerializeMouseActions(s);
  SerializeSettings(s, *this, kAfterMouse);
}

TMouseAction TFractalUIConfiguration::GetMouseAction(TMouseButton button, TShiftState shift) const {
  using enum TMouseActionEvent;
  TMouseActionEvent event;
  // Ctrl is tested first, and Shift wins over Alt in both branches. Ctrl, Shift and Alt together
  // therefore count as meShiftCtrlClick, and Shift with Alt counts as meShiftClick.
  if (shift.Ctrl)
    event = shift.Shift ? meShiftCtrlClick : shift.Alt ? meCtrlAltClick : meCtrlClick;
  else
    event = shift.Shift ? meShiftClick : shift.Alt ? meAltClick : meClick;
  switch (button) {
    case TMouseButton::mbLeft:
      return GetMouseLeft(event);
    case TMouseButton::mbRight:
      return GetMouseRight(event);
    default:
      // Buttons other than left and right have no configurable action.
      return maNothing;
  }
}

// ---- Gradient ----

void TGradientUIConfiguration::Serialize(TStructuredSerializer& s) {
  using C = TGradientUIConfiguration;
  // No setting here needs code of its own, so a single table is enough.
  static const TSetting<C> kSettings[] = {
      BooleanSetting("CommentsBar", &C::FCommentsBar, false),
      BooleanSetting("ControlBar", &C::FControlBar, true),
      IntegerSetting("Height", &C::FHeight, 367),
      BooleanSetting("HSLColorBar", &C::FHSLColorBar, false),
      BooleanSetting("OpacityBar", &C::FOpacityBar, false),
      BooleanSetting("PreviewEnabled", &C::FPreviewEnabled, true),
      BooleanSetting("RGBColorBar", &C::FRGBColorBar, true),
      IntegerSetting("Width", &C::FWidth, 446),
  };
  TGradientConfiguration::Serialize(s);
  SerializeSettings(s, *this, kSettings);
}

// ---- Editor ----

void TEditorUIConfiguration::Serialize(TStructuredSerializer& s) {
  using C = TEditorUIConfiguration;
  // Two tables again, because the default font name depends on the installed fonts and can't be
  // fixed in a static table.
  static const TSetting<C> kBeforeFont[] = {
      BooleanSetting("AutoIndent", &C::FAutoIndent, true),
      IntegerSetting("FindLeft", &C::FFindLeft, -1),
      IntegerSetting("FindTop", &C::FFindTop, -1),
  };
  static const TSetting<C> kAfterFont[] = {
      BooleanSetting("LineNumbers", &C::FLineNumbers, false),
      IntegerSetting("ReplaceLeft", &C::FReplaceLeft, -1),
      IntegerSetting("ReplaceTop", &C::FReplaceTop, -1),
      BooleanSetting("SmartHome", &C::FSmartHome, false),
      BooleanSetting("SmartTab", &C::FSmartTab, true),
      BooleanSetting("TabCharacters", &C::FTabCharacters, false),
  };
  TEditorConfiguration::Serialize(s);
  // The syntax attributes go into a nested object, which keeps their keys apart from the editor's
  // own.
  s.SerializeObject("Syntax", [this](TStructuredSerializer& item) { FAttributes.Serialize(item); });
  SerializeSettings(s, *this, kBeforeFont);
  // Looked up every time: the user may have installed the font since.
  const char* fontName = FontInstalled(kPreferredEditorFont) ? kPreferredEditorFont : kFallbackEditorFont;
  SerializeFont(s, FFont, "Font", fontName, kEditorFontSize, 0);
  SerializeSettings(s, *this, kAfterFont);
  // The check for an empty list must come after this call. On loading, the list is only then
  // filled, and an earlier check would look at the old contents.
  FTemplates.Serialize(s);
  // An emptied list brings the built-in templates back.
  if (FTemplates.Count() == 0) FTemplates.LoadDefaults();
}

// ---- Browser ----

const TFileType& TBrowserUIConfiguration::GetLastFileNameType(int index) {
  // Maps a position in the list of remembered names to a file type id. Ids used here start at 1,
  // so index 0 gives id 1. The clamp turns a negative index into the first type and one that is
  // too large into the last.
  return FileTypeList().FileTypes(static_cast<TFileTypeId>(1 + std::clamp(index, 0, LastFileNameCount - 1)));
}

// File types with the same most generic type share one slot, so a name remembered for one of them
// is also returned for the others. The id is used as the array index without a check, so the array
// must reach the highest such id.
std::size_t TBrowserUIConfiguration::Slot(const TFileType& fileType) {
  return static_cast<std::size_t>(fileType.MostGenericType().Id());
}

// The reference points into the section itself: a later SetLastFileName for the same slot changes
// the text behind it. Copy it if the old name is still needed.
const std::string& TBrowserUIConfiguration::GetLastFileName(const TFileType& fileType) const {
  return FLastFileNames[Slot(fileType)];
}

void TBrowserUIConfiguration::SetLastFileName(const TFileType& fileType, const std::string& value) {
  FLastFileNames[Slot(fileType)] = value;
}

void TBrowserUIConfiguration::Serialize(TStructuredSerializer& s) {
  using C = TBrowserUIConfiguration;
  static const TSetting<C> kSettings[] = {
      StringSetting("LastLocation", &C::FLastLocation),
  };
  TBrowserConfiguration::Serialize(s);
  // "General" comes first, so on loading this is the UI font just read.
  const TFontDescription& ui = GetUIFont();
  SerializeFont(s, FEntryFont, "EntryFont", ui.Name, ui.Size, 0);
  for (int i = 0; i < LastFileNameCount; ++i) {
    const TFileType& type = GetLastFileNameType(i);
    std::string& name = FLastFileNames[Slot(type)];
    // The key contains the type's caption, as in "Last" + caption + "FileName". If a caption
    // changes, the name stored under the old one is no longer found.
    name = s.SerializeString("Last" + type.Caption() + "FileName", name, "");
  }
  SerializeSettings(s, *this, kSettings);
}

// ---- General ----

void TGeneralUIConfiguration::Serialize(TStructuredSerializer& s) {
  using C = TGeneralUIConfiguration;
  static const TSetting<C> kBeforeUpdate[] = {
      EnumSetting<&C::FCheckAssocAtStartup>("CheckAssocAtStartup", TCheckAssociations::caCreateOnce,
                                            TCheckAssociations::caCreateOnce),
      IntegerSetting("ExportFormat", &C::FExportFormat, 2, 0, kExportFormatCount - 1),
      BooleanSetting("ExportLayers", &C::FExportLayers, false),
      IntegerSetting("ExportQuality", &C::FExportQuality, 90, 1, kMaxExportQuality),
      BooleanSetting("ExportTransparency", &C::FExportTransparency, false),
      IntegerSetting("FileHistorySize", &C::FFileHistorySize, kMaxFileHistorySize, 0, kMaxFileHistorySize),
      BooleanSetting("HideMsgUponSuccess", &C::FHideMsgUponSuccess, true),
  };
  static const TSetting<C> kAfterUpdate[] = {
      IntegerSetting("OpenFormat", &C::FOpenFormat, 0),
      BooleanSetting("ShowAnimationBar", &C::FShowAnimationBar, true),
      BooleanSetting("ShowHints", &C::FShowHints, true),
      BooleanSetting("ShowToolbar", &C::FShowToolbar, true),
      BooleanSetting("ShowStatusBar", &C::FShowStatusBar, true),
      EnumSetting<&C::FStartupAction>("StartupAction", TStartupAction::saAutoSetup, TStartupAction::saAutoSetup),
      BooleanSetting("StartupWelcome", &C::FStartupWelcome, true),
      IntegerSetting("ToolInputDelay", &C::FToolInputDelay, 500),
  };
  TGeneralConfiguration::Serialize(s);
  // The UI font in force serves as the default, so without stored values FFont takes it over and
  // SetUIFont changes nothing. The copy stays as it is when SetUIFont replaces the font below.
  const TFontDescription ui = GetUIFont();
  SerializeFont(s, FFont, "UIFont", ui.Name, ui.Size, 0);
  // Makes the font take effect for the whole program. It has to happen before the browser section
  // is serialized and before ApplyUIFont runs for a form, since both ask GetUIFont for the current
  // font.
  SetUIFont(FFont);
  SerializeSettings(s, *this, kBeforeUpdate);
  // Its own value is the default: 0 until the first formula library update.
  FLastFormulaUpdate = s.SerializeFloat("LastFormulaUpdate", FLastFormulaUpdate);
  // The tables are split around the update time because its default is the member's current value,
  // which a static table can't hold.
  SerializeSettings(s, *this, kAfterUpdate);
}

}  // namespace zt
