/*
 * Keeps preferences in private fields that callers read and change through inline accessors. The
 * accessors neither check nor save: a setter stores the value as given, and the settings see it
 * only when the section's Serialize runs. The zeros in the field initialisers are starting values
 * rather than the defaults, so a section has to be serialized once before its values mean
 * anything. Fonts, attributes and templates are handed out as references and edited in place. The
 * enums and bit flags at the top are the values the fields take, and the mouse event enum doubles
 * as an array index.
 */
#pragma once
// The user interface's settings sections. Each derives from the foundation's section of the same subject and adds
// its own keys after the inherited ones, in the same settings key; the keys, defaults and limits are tables in
// UIConfiguration.cpp. The user interface's configuration manager (UIConfigManager.h) creates these in place of
// the foundation's sections. This code does not use the toolkit: fonts are plain descriptions.
//
// Main thread only.

#include <array>
#include <cstdint>
#include <string>

#include "controls/EditorTemplates.h"
#include "controls/SynZentrovariumAttributes.h"
#include "foundation/images/BackingBitmap.h"
#include "foundation/settings/Configuration.h"
#include "foundation/ShiftState.h"
#include "foundation/desktop/UIFont.h"

namespace zt {

// The values 0 to 5 are the indexes into FMouseLeft and FMouseRight, so the order matters and
// kMouseActionEventCount has to grow with the list. Shift with Alt has no event of its own.
enum class TMouseActionEvent { meClick, meShiftClick, meCtrlClick, meAltClick, meShiftCtrlClick, meCtrlAltClick };
inline constexpr int kMouseActionEventCount = 6;
// maNothing has to stay first: the action arrays are value-initialised, and the zero they get must
// mean no action.
enum class TMouseAction { maNothing, maSelect, maDrag, maZoom, maRotate, maStretch, maSkew, maPopupMenu };
enum class TFractalNewAction { fnSelectFormula, fnLoadParameters };
enum class TSelectMode { smResize, smStretch };
enum class TCheckAssociations { caNever, caCheckAndAsk, caCreateOnce };
enum class TStartupAction {
  saNothing,
  saSelectFormula,
  saSelectParameters,
  saOpenBrowser,
  saLoadParameters,
  saAutoSetup
};

// Switch mode options, a bit set.
using TSwitchOptions = std::uint8_t;
// Each option is its own bit, so options combine with | and are tested with &: swNewWindow |
// swOriginalColoring is 1 + 4 = 5. A further option would take 16, and the type has room for eight
// bits.
inline constexpr TSwitchOptions swNewWindow = 1;
inline constexpr TSwitchOptions swOriginalSize = 2;
inline constexpr TSwitchOptions swOriginalColoring = 4;
inline constexpr TSwitchOptions swOriginalGradient = 8;

// TFractalUIConfiguration keeps action arrays for the left and right buttons only, so
// GetMouseAction has to settle by itself what mbMiddle gives.
enum class TMouseButton { mbLeft, mbRight, mbMiddle };

// "", "Shift + ", "Ctrl + ", ... for showing an event.
extern const std::array<const char*, kMouseActionEventCount> MouseActionEventPrefixes;

// Stores a font as <Prefix>Name, <Prefix>Size and <Prefix>Style and assigns what comes back.
void SerializeFont(TStructuredSerializer& serializer, TFontDescription& font, const std::string& prefix,
                   const std::string& defaultName, std::int32_t defaultSize, std::uint8_t defaultStyle);

class TFractalUIConfiguration : public TFractalConfiguration {
 public:
  // The inherited version has to run as well, or the foundation's own keys of this section would
  // be neither read nor written.
  void Serialize(TStructuredSerializer& serializer) override;

  // The action of Button pressed with Shift: Ctrl decides first, then Shift, then Alt.
  TMouseAction GetMouseAction(TMouseButton button, TShiftState shift) const;

  std::int32_t ColorCyclingSpeed() const { return FColorCyclingSpeed; }
  void SetColorCyclingSpeed(std::int32_t value) { FColorCyclingSpeed = value; }
  bool CrosshairCursor() const { return FCrosshairCursor; }
  void SetCrosshairCursor(bool value) { FCrosshairCursor = value; }
  bool DockBarRolledUp() const { return FDockBarRolledUp; }
  void SetDockBarRolledUp(bool value) { FDockBarRolledUp = value; }
  std::int32_t DockBarWidth() const { return FDockBarWidth; }
  void SetDockBarWidth(std::int32_t value) { FDockBarWidth = value; }
  std::uint32_t FormBackgroundColor() const { return FFormBackgroundColor; }
  void SetFormBackgroundColor(std::uint32_t value) { FFormBackgroundColor = value; }
  std::int32_t FormulaLabelWidth() const { return FFormulaLabelWidth; }
  void SetFormulaLabelWidth(std::int32_t value) { FFormulaLabelWidth = value; }
  bool MaintainAspect() const { return FMaintainAspect; }
  void SetMaintainAspect(bool value) { FMaintainAspect = value; }
  std::int32_t MaxHeight() const { return FMaxHeight; }
  void SetMaxHeight(std::int32_t value) { FMaxHeight = value; }
  std::int32_t MaxWidth() const { return FMaxWidth; }
  void SetMaxWidth(std::int32_t value) { FMaxWidth = value; }
  // The event picks the array entry directly. Neither Index nor operator[] checks the range, so
  // only the six named events may be passed.
  TMouseAction GetMouseLeft(TMouseActionEvent event) const { return FMouseLeft[Index(event)]; }
  void SetMouseLeft(TMouseActionEvent event, TMouseAction value) { FMouseLeft[Index(event)] = value; }
  TMouseAction GetMouseRight(TMouseActionEvent event) const { return FMouseRight[Index(event)]; }
  void SetMouseRight(TMouseActionEvent event, TMouseAction value) { FMouseRight[Index(event)] = value; }
  TFractalNewAction NewAction() const { return FNewAction; }
  void SetNewAction(TFractalNewAction value) { FNewAction = value; }
  bool OpenGL() const { return FOpenGL; }
  void SetOpenGL(bool value) { FOpenGL = value; }
  double PreviewFramesPerSecond() const { return FPreviewFramesPerSecond; }
  void SetPreviewFramesPerSecond(double value) { FPreviewFramesPerSecond = value; }
  bool ResizeWithWindow() const { return FResizeWithWindow; }
  void SetResizeWithWindow(bool value) { FResizeWithWindow = value; }
  bool SaveWhenClosing() const { return FSaveWhenClosing; }
  void SetSaveWhenClosing(bool value) { FSaveWhenClosing = value; }
  TSelectMode SelectMode() const { return FSelectMode; }
  void SetSelectMode(TSelectMode value) { FSelectMode = value; }
  bool ShowAnimationBar() const { return FShowAnimationBar; }
  void SetShowAnimationBar(bool value) { FShowAnimationBar = value; }
  // The field is a 32-bit number and is cut to eight bits here, so a stored 259 would come out as
  // 3.
  TSwitchOptions SwitchOptions() const { return static_cast<TSwitchOptions>(FSwitchOptions); }
  void SetSwitchOptions(TSwitchOptions value) { FSwitchOptions = value; }

 private:
  static std::size_t Index(TMouseActionEvent event) { return static_cast<std::size_t>(event); }
  void SerializeMouseActions(TStructuredSerializer& serializer);

  std::int32_t FColorCyclingSpeed = 0;
  bool FCrosshairCursor = false;
  bool FDockBarRolledUp = false;
  std::int32_t FDockBarWidth = 0;
  std::uint32_t FFormBackgroundColor = 0;
  std::int32_t FFormulaLabelWidth = 0;
  bool FMaintainAspect = false;
  std::int32_t FMaxHeight = 0;
  std::int32_t FMaxWidth = 0;
  std::array<TMouseAction, kMouseActionEventCount> FMouseLeft{};
  std::array<TMouseAction, kMouseActionEventCount> FMouseRight{};
  TFractalNewAction FNewAction = TFractalNewAction::fnSelectFormula;
  bool FOpenGL = false;
  // Frames per second, not a frame time: 25 means 40 ms a frame. It is 0 until the section is
  // serialized, so do not divide by it before that.
  double FPreviewFramesPerSecond = 0;
  bool FResizeWithWindow = false;
  bool FSaveWhenClosing = false;
  TSelectMode FSelectMode = TSelectMode::smResize;
  bool FShowAnimationBar = false;
  std::int32_t FSwitchOptions = 0;
};

class TGradientUIConfiguration : public TGradientConfiguration {
 public:
  void Serialize(TStructuredSerializer& serializer) override;

  // There is no setter, so callers can read this flag but only the class itself can change it.
  bool CommentsBar() const { return FCommentsBar; }
  bool ControlBar() const { return FControlBar; }
  void SetControlBar(bool value) { FControlBar = value; }
  // The Gradient window's client size at 96 DPI.
  std::int32_t Height() const { return FHeight; }
  void SetHeight(std::int32_t value) { FHeight = value; }
  bool HSLColorBar() const { return FHSLColorBar; }
  void SetHSLColorBar(bool value) { FHSLColorBar = value; }
  bool OpacityBar() const { return FOpacityBar; }
  void SetOpacityBar(bool value) { FOpacityBar = value; }
  bool PreviewEnabled() const { return FPreviewEnabled; }
  void SetPreviewEnabled(bool value) { FPreviewEnabled = value; }
  bool RGBColorBar() const { return FRGBColorBar; }
  void SetRGBColorBar(bool value) { FRGBColorBar = value; }
  std::int32_t Width() const { return FWidth; }
  // Expects the width already brought back to 96 DPI, as nothing is converted here: a client area
  // 900 pixels wide at 144 DPI is passed as 600.
  void SetWidth(std::int32_t value) { FWidth = value; }

 private:
  bool FCommentsBar = false;
  bool FControlBar = false;
  std::int32_t FHeight = 0;
  bool FHSLColorBar = false;
  bool FOpacityBar = false;
  bool FPreviewEnabled = false;
  bool FRGBColorBar = false;
  std::int32_t FWidth = 0;
};

class TEditorUIConfiguration : public TEditorConfiguration {
 public:
  void Serialize(TStructuredSerializer& serializer) override;

  // Returns the section's own object, so a change made through the reference is a change of the
  // section, with no setter to call afterwards. The font and the templates below work the same
  // way. The references must not outlive the section.
  TSynZentrovariumAttributes& Attributes() { return FAttributes; }
  TFontDescription& Font() { return FFont; }
  TEditorTemplateList& Templates() { return FTemplates; }

  bool AutoIndent() const { return FAutoIndent; }
  void SetAutoIndent(bool value) { FAutoIndent = value; }
  // Screen positions of the Find and Replace dialogs; -1 while never placed.
  TPoint FindDialogPosition() const { return {FFindLeft, FFindTop}; }
  // Takes screen coordinates, so a position inside another window has to be mapped first: 50, 40
  // within a window at 300, 200 is stored as 350, 240.
  void SetFindDialogPosition(TPoint value) { FFindLeft = value.X, FFindTop = value.Y; }
  TPoint ReplaceDialogPosition() const { return {FReplaceLeft, FReplaceTop}; }
  void SetReplaceDialogPosition(TPoint value) { FReplaceLeft = value.X, FReplaceTop = value.Y; }
  bool LineNumbers() const { return FLineNumbers; }
  void SetLineNumbers(bool value) { FLineNumbers = value; }
  bool SmartHome() const { return FSmartHome; }
  void SetSmartHome(bool value) { FSmartHome = value; }
  bool SmartTab() const { return FSmartTab; }
  void SetSmartTab(bool value) { FSmartTab = value; }
  bool TabCharacters() const { return FTabCharacters; }
  void SetTabCharacters(bool value) { FTabCharacters = value; }

 private:
  TSynZentrovariumAttributes FAttributes;
  TFontDescription FFont;
  TEditorTemplateList FTemplates;
  bool FAutoIndent = false;
  // Starts at 0, which is a real screen position and not the -1 of a dialog never placed. The two
  // can be told apart only after Serialize has run.
  std::int32_t FFindLeft = 0;
  std::int32_t FFindTop = 0;
  bool FLineNumbers = false;
  std::int32_t FReplaceLeft = 0;
  std::int32_t FReplaceTop = 0;
  bool FSmartHome = false;
  bool FSmartTab = false;
  bool FTabCharacters = false;
};

class TBrowserUIConfiguration : public TBrowserConfiguration {
 public:
  // The index of GetLastFileNameType runs from 0 to 4. FLastFileNames is sized by kFileTypeCount
  // instead, so use this constant for walking the types and not for the array.
  static constexpr int LastFileNameCount = 5;

  void Serialize(TStructuredSerializer& serializer) override;

  // The file type of slot Index: parameters, gradient, transformation, formula, coloring.
  static const TFileType& GetLastFileNameType(int index);
  // By the file type's most generic type, so all colorings share one name.
  const std::string& GetLastFileName(const TFileType& fileType) const;
  // Replaces the name for the whole generic group: once it is set with one coloring type, asking
  // with another coloring type gives the new name too.
  void SetLastFileName(const TFileType& fileType, const std::string& value);

  TFontDescription& EntryFont() { return FEntryFont; }
  // The reference is to the field itself, so it shows the new text after SetLastLocation. Copy it
  // where the old location is still needed.
  const std::string& LastLocation() const { return FLastLocation; }
  void SetLastLocation(const std::string& value) { FLastLocation = value; }

 private:
  // Types that share a most generic type must give the same entry here, or a name set under one of
  // them would not be found under another.
  static std::size_t Slot(const TFileType& fileType);

  TFontDescription FEntryFont;
  std::array<std::string, kFileTypeCount> FLastFileNames;
  std::string FLastLocation;
};

class TGeneralUIConfiguration : public TGeneralConfiguration {
 public:
  void Serialize(TStructuredSerializer& serializer) override;

  // The user-interface font as stored; the shared UI font takes it whenever the section is serialized.
  TFontDescription& Font() { return FFont; }

  TCheckAssociations CheckAssocAtStartup() const { return FCheckAssocAtStartup; }
  void SetCheckAssocAtStartup(TCheckAssociations value) { FCheckAssocAtStartup = value; }
  // The field has 32 bits, but SetExportFormat accepts only eight, so a number set through it
  // comes back unchanged.
  std::uint8_t ExportFormat() const { return static_cast<std::uint8_t>(FExportFormat); }
  void SetExportFormat(std::uint8_t value) { FExportFormat = value; }
  // Layers, quality and transparency of the export have no setters here, unlike the format.
  bool ExportLayers() const { return FExportLayers; }
  std::int32_t ExportQuality() const { return FExportQuality; }
  bool ExportTransparency() const { return FExportTransparency; }
  std::int32_t FileHistorySize() const { return FFileHistorySize; }
  void SetFileHistorySize(std::int32_t value) { FFileHistorySize = value; }
  bool HideMsgUponSuccess() const { return FHideMsgUponSuccess; }
  void SetHideMsgUponSuccess(bool value) { FHideMsgUponSuccess = value; }
  // A day number; 0 before the first formula library update.
  double LastFormulaUpdate() const { return FLastFormulaUpdate; }
  // Counts days, so the difference of two values is an age in days: 45010 - 45003 is one week.
  void SetLastFormulaUpdate(double value) { FLastFormulaUpdate = value; }
  std::int32_t OpenFormat() const { return FOpenFormat; }
  void SetOpenFormat(std::int32_t value) { FOpenFormat = value; }
  // A separate flag from the one of the same name in TFractalUIConfiguration: setting either
  // leaves the other as it is.
  bool ShowAnimationBar() const { return FShowAnimationBar; }
  void SetShowAnimationBar(bool value) { FShowAnimationBar = value; }
  bool ShowHints() const { return FShowHints; }
  void SetShowHints(bool value) { FShowHints = value; }
  bool ShowStatusBar() const { return FShowStatusBar; }
  void SetShowStatusBar(bool value) { FShowStatusBar = value; }
  bool ShowToolbar() const { return FShowToolbar; }
  void SetShowToolbar(bool value) { FShowToolbar = value; }
  TStartupAction StartupAction() const { return FStartupAction; }
  void SetStartupAction(TStartupAction value) { FStartupAction = value; }
  bool StartupWelcome() const { return FStartupWelcome; }
  void SetStartupWelcome(bool value) { FStartupWelcome = value; }
  // Milliseconds; -1 applies an edited value only on Enter or when leaving the field.
  std::int32_t ToolInputDelay() const { return FToolInputDelay; }
  // Takes milliseconds, so half a second is 500. As -1 is a mode and not a duration, test for it
  // before starting a timer with the value.
  void SetToolInputDelay(std::int32_t value) { FToolInputDelay = value; }

 private:
  TFontDescription FFont;
  TCheckAssociations FCheckAssocAtStartup = TCheckAssociations::caNever;
  std::int32_t FExportFormat = 0;
  bool FExportLayers = false;
  std::int32_t FExportQuality = 0;
  bool FExportTransparency = false;
  std::int32_t FFileHistorySize = 0;
  bool FHideMsgUponSuccess = false;
  double FLastFormulaUpdate = 0;
  std::int32_t FOpenFormat = 0;
  bool FShowAnimationBar = false;
  bool FShowHints = false;
  bool FShowStatusBar = false;
  bool FShowToolbar = false;
  TStartupAction FStartupAction = TStartupAction::saNothing;
  bool FStartupWelcome = false;
  std::int32_t FToolInputDelay = 0;
};

}  // namespace zt
