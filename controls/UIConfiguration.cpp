/*
 * Describes the user interface settings as tables of keys, defaults and limits, one per section,
 * which SerializeSettings walks. Each Serialize first runs its base configuration and then its own
 * rows; values that need more than one key, such as fonts, mouse actions and file names, go
 * through static routines named in the table. Sections also depend on each other: the general one
 * sets the UI font, from which the browser's entry font takes its default. The remaining functions
 * look up mouse actions and last file names in the serialized fields.
 */
#include "controls/UIConfiguration.h"

#include <algorithm>

#include "controls/SettingTable.h"
#include "foundation/DesktopServices.h"
#include "foundation/FileTypes.h"
#include "foundation/SettingSerializer.h"

namespace zt {
namespace {

// Masks cut bits off while limits clamp: with kByteMask a stored 0x1FF becomes 0xFF, and
// kColorMask keeps the low 24 bits of a colour.
constexpr std::uint32_t kColorMask = 0xFFFFFF;
constexpr std::uint32_t kByteMask = 0xFF;
constexpr std::int32_t kMaxColorCyclingSpeed = 400;
constexpr std::int32_t kSmallestMaxHeight = 120;
constexpr std::int32_t kSmallestMaxWidth = 160;
constexpr double kMaxPreviewFramesPerSecond = 50;
constexpr std::int32_t kExportFormatCount = 7;
constexpr std::int32_t kMaxExportQuality = 100;
constexpr std::int32_t kMaxFileHistorySize = 9;
constexpr std::uint8_t kFontStyleBits = kFontBold | kFontItalic | kFontUnderline | kFontStrikeOut;

// Position is the event number, shared with both default tables below, MouseActionEventPrefixes
// and the section's own arrays. An event added or moved in one must be added or moved in all of
// them. These strings are part of the stored keys.
constexpr std::array<const char*, kMouseActionEventCount> kMouseEventKeys = {
    "Click", "ShiftClick", "CtrlClick", "AltClick", "ShiftCtrlClick", "CtrlAltClick"};

using enum TMouseAction;
// Read by position against kMouseEventKeys: a plain left click selects, Shift zooms and Ctrl
// drags.
constexpr std::array<TMouseAction, kMouseActionEventCount> kDefaultMouseLeft = {maSelect, maZoom,    maDrag,
                                                                                maRotate, maStretch, maSkew};
constexpr std::array<TMouseAction, kMouseActionEventCount> kDefaultMouseRight = {maPopupMenu, maNothing, maNothing,
                                                                                 maNothing,   maNothing, maNothing};

constexpr const char* kPreferredEditorFont = "Consolas";
constexpr const char* kFallbackEditorFont = "Courier New";
constexpr std::int32_t kEditorFontSize = 10;

// Changes only A to Z, so the result doesn't depend on the locale and other bytes of a family name
// must match exactly.
char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool FontInstalled(const std::string& name) {
  const auto same = [&](const std::string& family) {
    // The sizes are compared first because std::equal takes its length from family alone and would
    // otherwise read past the end of a shorter name.
    return family.size() == name.size() && std::equal(family.begin(), family.end(), name.begin(),
                                                      [](char a, char b) { return LowerAscii(a) == LowerAscii(b); });
  };
  const std::vector<std::string> families = DesktopServices().FontFamilies();
  return std::any_of(families.begin(), families.end(), same);
}

}  // namespace

// Text put before an action's description, in event order; the plain click has none.
const std::array<const char*, kMouseActionEventCount> MouseActionEventPrefixes = {
    "", "Shift + ", "Ctrl + ", "Alt + ", "Shift + Ctrl + ", "Ctrl + Alt + "};

// Uses three keys made from the prefix: "UIFont" gives "UIFontName", "UIFontSize" and
// "UIFontStyle". The defaults are passed on to the serializer, while the font's current values go
// in as the values to store. The size is not limited here.
void SerializeFont(TStructuredSerializer& s, TFontDescription& font, const std::string& prefix,
                   const std::string& defaultName, std::int32_t defaultSize, std::uint8_t defaultStyle) {
  font.Name = s.SerializeString(prefix + "Name", font.Name, defaultName);
  font.Size = s.SerializeInteger(prefix + "Size", font.Size, defaultSize);
  // Masking comes before the narrowing, so a stored 0x101 keeps only what its lowest bits say
  // about the style.
  font.Style = static_cast<std::uint8_t>(s.SerializeInteger(prefix + "Style", font.Style, defaultStyle) &
                                         kFontStyleBits);
}

// ---- Fractal ----

void TFractalUIConfiguration::SerializeMouseActions(TStructuredSerializer& s, TFractalUIConfiguration& section) {
  constexpr auto kLast = static_cast<std::int32_t>(maPopupMenu);
  for (std::size_t i = 0; i < kMouseActionEventCount; ++i) {
    // Left and right alternate in the store: "MouseLeftClick", "MouseRightClick", then
    // "MouseLeftShiftClick" and so on.
    const std::string event = kMouseEventKeys[i];
    section.FMouseLeft[i] = SerializeEnum(s, "MouseLeft" + event, section.FMouseLeft[i], kDefaultMouseLeft[i],
                                          static_cast<TMouseAction>(kLast));
    section.FMouseRight[i] = SerializeEnum(s, "MouseRight" + event, section.FMouseRight[i], kDefaultMouseRight[i],
                                           static_cast<TMouseAction>(kLast));
  }
}

void TFractalUIConfiguration::Serialize(TStructuredSerializer& s) {
  using T = TFractalUIConfiguration;
  // The table sits inside the member function because it takes the addresses of the section's own
  // fields and routines. Rows with limits pull a stored value to the nearest end: 60 preview
  // frames per second become 50, and a MaxHeight of 10 becomes 120. The key of a custom row, such
  // as "Mouse", is not handed to its routine, which forms its own keys.
  static constexpr TSettingRow<T> kRows[] = {
      IntegerSetting("ColorCyclingSpeed", &T::FColorCyclingSpeed, 2, 1, kMaxColorCyclingSpeed),
      BoolSetting("CrosshairCursor", &T::FCrosshairCursor, false),
      IntegerSetting("DockBarWidth", &T::FDockBarWidth, 0),
      BoolSetting("DockBarRolledUp", &T::FDockBarRolledUp, false),
      MaskedSetting("FormBackgroundColor", &T::FFormBackgroundColor, 0x929292, kColorMask),
      IntegerSetting("FormulaLabelWidth", &T::FFormulaLabelWidth, 0),
      BoolSetting("MaintainAspect", &T::FMaintainAspect, false),
      IntegerSetting("MaxHeight", &T::FMaxHeight, 6000, kSmallestMaxHeight),
      IntegerSetting("MaxWidth", &T::FMaxWidth, 8000, kSmallestMaxWidth),
      CustomSetting<T>("Mouse", &T::SerializeMouseActions),
      IntegerSetting("NewAction", &T::FNewAction, 0),
      BoolSetting("OpenGL", &T::FOpenGL, true),
      FloatSetting("PreviewFramesPerSecond", &T::FPreviewFramesPerSecond, 10, 1, kMaxPreviewFramesPerSecond),
      BoolSetting("ResizeWithWindow", &T::FResizeWithWindow, true),
      BoolSetting("SaveWhenClosing", &T::FSaveWhenClosing, true),
      IntegerSetting("SelectMode", &T::FSelectMode, 0, 0, static_cast<std::int32_t>(TSelectMode::smStretch)),
      BoolSetting("ShowAnimationBar", &T::FShowAnimationBar, true),
      MaskedSetting("SwitchOptions", &T::FSwitchOptions,
                    swNewWindow | swOriginalSize | swOriginalColoring | swOriginalGradient, kByteMask),
  };
  // The base section's keys come first; moving this call would change the order of keys in the
  // store.
  TFractalConfiguration::Serialize(s);
  SerializeSettings<T>(s, *this, kRows);
}

// Turns button and modifier keys into one event and looks up the action set for it. There are
// fewer events than key combinations, so some modifiers win over others.
TMouseAction TFractalUIConfiguration::GetMouseAction(TMouseButton button, TShiftState shift) const {
  using enum TMouseActionEvent;
  TMouseActionEvent event;
  // Shift is tested before Alt in both branches: Ctrl+Shift+Alt counts as Shift+Ctrl, and
  // Shift+Alt without Ctrl counts as Shift.
  if (shift.Ctrl)
    event = shift.Shift ? meShiftCtrlClick : shift.Alt ? meCtrlAltClick : meCtrlClick;
  else
    event = shift.Shift ? meShiftClick : shift.Alt ? meAltClick : meClick;
  switch (button) {
    case TMouseButton::mbLeft:
      return GetMouseLeft(event);
    case TMouseButton::mbRight:
      return GetMouseRight(event);
    // Buttons other than left and right have no configurable actions.
    default:
      return maNothing;
  }
}

// ---- Gradient ----

void TGradientUIConfiguration::Serialize(TStructuredSerializer& s) {
  using T = TGradientUIConfiguration;
  // Height and Width are rows without limits, so the numbers read from the store reach the fields
  // unchanged.
  static constexpr TSettingRow<T> kRows[] = {
      BoolSetting("CommentsBar", &T::FCommentsBar, false),
      BoolSetting("ControlBar", &T::FControlBar, true),
      IntegerSetting("Height", &T::FHeight, 367),
      BoolSetting("HSLColorBar", &T::FHSLColorBar, false),
      BoolSetting("OpacityBar", &T::FOpacityBar, false),
      BoolSetting("PreviewEnabled", &T::FPreviewEnabled, true),
      BoolSetting("RGBColorBar", &T::FRGBColorBar, true),
      IntegerSetting("Width", &T::FWidth, 446),
  };
  TGradientConfiguration::Serialize(s);
  SerializeSettings<T>(s, *this, kRows);
}

// ---- Editor ----

void TEditorUIConfiguration::SerializeAttributes(TStructuredSerializer& s, TEditorUIConfiguration& section) {
  // The attributes go into an object of their own, so keys like "CommentStyle" stay apart from the
  // editor's other keys. The section is captured by reference because the routine is static.
  s.SerializeObject("Syntax", [&section](TStructuredSerializer& item) { section.FAttributes.Serialize(item); });
}

void TEditorUIConfiguration::SerializeFont(TStructuredSerializer& s, TEditorUIConfiguration& section) {
  // Looked up every time: the user may have installed the font since.
  const char* name = FontInstalled(kPreferredEditorFont) ? kPreferredEditorFont : kFallbackEditorFont;
  // The zt:: is needed, since the member of the same name hides the free function. The name chosen
  // above is only the default; a font name found in the store is not checked against the installed
  // ones.
  zt::SerializeFont(s, section.FFont, "Font", name, kEditorFontSize, 0);
}

void TEditorUIConfiguration::SerializeTemplates(TStructuredSerializer& s, TEditorUIConfiguration& section) {
  section.FTemplates.Serialize(s);
  // An emptied list brings the built-in templates back.
  if (section.FTemplates.Count() == 0) section.FTemplates.LoadDefaults();
}

void TEditorUIConfiguration::Serialize(TStructuredSerializer& s) {
  using T = TEditorUIConfiguration;
  // The -1 defaults of the find and replace positions pass through because these rows set no lower
  // limit.
  static constexpr TSettingRow<T> kRows[] = {
      CustomSetting<T>("Syntax", &T::SerializeAttributes),
      BoolSetting("AutoIndent", &T::FAutoIndent, true),
      IntegerSetting("FindLeft", &T::FFindLeft, -1),
      IntegerSetting("FindTop", &T::FFindTop, -1),
      CustomSetting<T>("Font", &T::SerializeFont),
      BoolSetting("LineNumbers", &T::FLineNumbers, false),
      IntegerSetting("ReplaceLeft", &T::FReplaceLeft, -1),
      IntegerSetting("ReplaceTop", &T::FReplaceTop, -1),
      BoolSetting("SmartHome", &T::FSmartHome, false),
      BoolSetting("SmartTab", &T::FSmartTab, true),
      BoolSetting("TabCharacters", &T::FTabCharacters, false),
      CustomSetting<T>("Template", &T::SerializeTemplates),
  };
  TEditorConfiguration::Serialize(s);
  SerializeSettings<T>(s, *this, kRows);
}

// ---- Browser ----

const TFileType& TBrowserUIConfiguration::GetLastFileNameType(int index) {
  // File type ids start at 1, so index 0 is id 1. An index outside the range is clamped rather
  // than refused: -3 gives the first type, and LastFileNameCount gives the last.
  return FileTypeList().FileTypes(static_cast<TFileTypeId>(1 + std::clamp(index, 0, LastFileNameCount - 1)));
}

// Special types share the slot of their most generic type, so a name remembered for one is found
// again for its relatives. The id itself is the index, which means FLastFileNames needs room for
// the highest generic id.
std::size_t TBrowserUIConfiguration::Slot(const TFileType& fileType) {
  return static_cast<std::size_t>(fileType.MostGenericType().Id());
}

// The reference is to the stored string, so a later SetLastFileName for the same slot changes what
// the caller sees; copy it to keep the old name.
const std::string& TBrowserUIConfiguration::GetLastFileName(const TFileType& fileType) const {
  return FLastFileNames[Slot(fileType)];
}

void TBrowserUIConfiguration::SetLastFileName(const TFileType& fileType, const std::string& value) {
  FLastFileNames[Slot(fileType)] = value;
}

void TBrowserUIConfiguration::SerializeEntryFont(TStructuredSerializer& s, TBrowserUIConfiguration& section) {
  // "General" comes first, so on loading this is the UI font just read.
  const TFontDescription& ui = GetUIFont();
  // Only name and size follow the UI font; the default style is plain.
  zt::SerializeFont(s, section.FEntryFont, "EntryFont", ui.Name, ui.Size, 0);
}

void TBrowserUIConfiguration::SerializeLastFileNames(TStructuredSerializer& s, TBrowserUIConfiguration& section) {
  for (int i = 0; i < LastFileNameCount; ++i) {
    const TFileType& type = GetLastFileNameType(i);
    std::string& name = section.FLastFileNames[Slot(type)];
    // The key contains the type's caption, so a caption that changes also changes where the name
    // is stored. As name refers to the slot, the assignment updates the section directly.
    name = s.SerializeString("Last" + type.Caption() + "FileName", name, "");
  }
}

void TBrowserUIConfiguration::Serialize(TStructuredSerializer& s) {
  using T = TBrowserUIConfiguration;
  static constexpr TSettingRow<T> kRows[] = {
      CustomSetting<T>("EntryFont", &T::SerializeEntryFont),
      CustomSetting<T>("LastFileName", &T::SerializeLastFileNames),
      StringSetting("LastLocation", &T::FLastLocation),
  };
  TBrowserConfiguration::Serialize(s);
  SerializeSettings<T>(s, *this, kRows);
}

// ---- General ----

void TGeneralUIConfiguration::SerializeUIFont(TStructuredSerializer& s, TGeneralUIConfiguration& section) {
  // A copy, unlike the reference in SerializeEntryFont, because SetUIFont below replaces the font
  // while this routine is still at work.
  const TFontDescription ui = GetUIFont();
  zt::SerializeFont(s, section.FFont, "UIFont", ui.Name, ui.Size, 0);
  // Makes the section's font the program's UI font at once, which sections serialized later rely
  // on for their own defaults. This happens whenever the section is serialized.
  SetUIFont(section.FFont);
}

void TGeneralUIConfiguration::SerializeLastFormulaUpdate(TStructuredSerializer& s,
                                                         TGeneralUIConfiguration& section) {
  // A routine instead of a FloatSetting row, which would demand a default and limits; here the
  // value is passed on without clamping.
  section.FLastFormulaUpdate = s.SerializeFloat("LastFormulaUpdate", section.FLastFormulaUpdate);
}

void TGeneralUIConfiguration::Serialize(TStructuredSerializer& s) {
  using T = TGeneralUIConfiguration;
  // UIFont stands first, so the font is in effect before the other rows are handled. Where limits
  // are given, they also repair stored values: a FileHistorySize of 20 becomes 9, an ExportQuality
  // of 0 becomes 1, and ExportFormat stays within 0 to 6, as the count itself is one past the last
  // format.
  static constexpr TSettingRow<T> kRows[] = {
      CustomSetting<T>("UIFont", &T::SerializeUIFont),
      IntegerSetting("CheckAssocAtStartup", &T::FCheckAssocAtStartup,
                     static_cast<std::int32_t>(TCheckAssociations::caCreateOnce)),
      IntegerSetting("ExportFormat", &T::FExportFormat, 2, 0, kExportFormatCount - 1),
      BoolSetting("ExportLayers", &T::FExportLayers, false),
      IntegerSetting("ExportQuality", &T::FExportQuality, 90, 1, kMaxExportQuality),
      BoolSetting("ExportTransparency", &T::FExportTransparency, false),
      IntegerSetting("FileHistorySize", &T::FFileHistorySize, kMaxFileHistorySize, 0, kMaxFileHistorySize),
      BoolSetting("HideMsgUponSuccess", &T::FHideMsgUponSuccess, true),
      CustomSetting<T>("LastFormulaUpdate", &T::SerializeLastFormulaUpdate),
      IntegerSetting("OpenFormat", &T::FOpenFormat, 0),
      BoolSetting("ShowAnimationBar", &T::FShowAnimationBar, true),
      BoolSetting("ShowHints", &T::FShowHints, true),
      BoolSetting("ShowToolbar", &T::FShowToolbar, true),
      BoolSetting("ShowStatusBar", &T::FShowStatusBar, true),
      IntegerSetting("StartupAction", &T::FStartupAction, static_cast<std::int32_t>(TStartupAction::saAutoSetup), 0,
                     static_cast<std::int32_t>(TStartupAction::saAutoSetup)),
      BoolSetting("StartupWelcome", &T::FStartupWelcome, true),
      IntegerSetting("ToolInputDelay", &T::FToolInputDelay, 500),
  };
  TGeneralConfiguration::Serialize(s);
  SerializeSettings<T>(s, *this, kRows);
}

}  // namespace zt
