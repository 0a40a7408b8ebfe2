#pragma once
// The rows of plug-in and image parameters in the formula parameter panel. A plug-in row shows the label, the
// selected plug-in's caption in bold (or "(Multiple selected)" when the shown formulas chose different ones), a
// help button and a browse button with the shared plug-in menu: browse, recent plug-ins, copy, paste, reset the
// plug-in, reset its parameters, edit its source. An image row shows a framed preview of the chosen picture with an
// open button and the shared image menu (open, clear). Neither is animatable, so neither has an adapter.
//
// A plug-in picked in the browser or from the recent list is applied by a TClassParamLoader that the panel runs
// as a queued call, after the menu or dialog has closed: it keeps the panel by a weak pointer and the parameter
// by its id, never the row, which the resulting pass may free.
//
// The browse, recent, edit and open-image commands use the editor's services of the shell and stay disabled while
// those are empty. User-interface thread only.

#include <QPointer>
#include <QImage>
#include <string>

#include "tools/adapters/ParamRows.h"

class QMenu;

namespace zt {

class TAdvPanel;
class TClassParam;

// "(Multiple selected)"
extern const char* const kMultipleSelected;
// "Cannot set plug-in parameter"
extern const char* const kCannotSetPlugInParameter;

class TClassInterface : public TLabelInterface {
 public:
  explicit TClassInterface(TFormulaInterface& panel);
  void SetPosition(int top, int tabOrder) override;
  void Update(const std::vector<TParam*>& params, int indent) override;

  TAdvLabel& ClassLabel() const { return *FClassLabel; }
  TAdvSpeedButton& BrowseButton() const { return *FBrowseButton; }
  TAdvSpeedButton& HelpButton() const { return *FHelpButton; }
  // The shared plug-in menu, made ready for this row as when it opens.
  QMenu& PrepareMenu();

  // The commands of the button and the menu.
  void Browse();
  void Help();
  void CopyClass();
  void PasteClass();
  void ResetClass();
  void ResetClassParameters();
  void EditClass();
  // A recent plug-in was picked.
  void SelectRecent(const std::string& fileName, const std::string& entry);

 private:
  TClassParam& FirstClassParam() const;
  // The selected plug-in's file and identifier; empty when it is no class library file.
  bool ClassLibraryEntry(std::string& fileName, std::string& entry) const;

  TAdvSpeedButton* FBrowseButton;
  TAdvSpeedButton* FHelpButton;
  TAdvLabel* FClassLabel;
};

class TImageInterface : public TLabelInterface {
 public:
  explicit TImageInterface(TFormulaInterface& panel);
  int GetDynamicHeight() const override;
  void SetPosition(int top, int tabOrder) override;
  void Update(const std::vector<TParam*>& params, int indent) override;

  TAdvPanel& PreviewPanel() const { return *FPanel; }
  TAdvSpeedButton& OpenButton() const { return *FOpenButton; }
  const QImage& Preview() const { return FPreview; }
  bool IsAmbiguous() const { return FIsAmbiguous; }
  // The shared image menu, made ready for this row as when it opens.
  QMenu& PrepareMenu();

  void Open();
  void Clear();

 private:
  void PaintPreview(QPainter& painter);
  void FitPanel();

  bool FIsAmbiguous = false;
  TAdvSpeedButton* FOpenButton;
  TAdvPanel* FPanel;
  QImage FPreview;
};

// Applies a plug-in to the same parameter of every formula of a panel, from a queued call.
class TClassParamLoader {
 public:
  // Takes the parameter's id in the panel's first formula and queues itself on the panel.
  static void Post(TFormulaInterface& panel, TParam& param, const std::string& fileName, const std::string& entry);

  // One update of the active document: every formula takes the plug-in; a compile error reloads that formula
  // silently and tries once more. Recorded as a recent plug-in only when every formula took it.
  void Execute();

 private:
  TClassParamLoader(TFormulaInterface& panel, TParam& param, std::string fileName, std::string entry);
  // Whether the formula took the plug-in.
  bool Apply(TAbstractFormula& formula);

  QPointer<TFormulaInterface> FInterface;
  std::string FFileName;
  std::string FEntry;
  std::string FInheritance;
  std::string FTitle;
  std::string FParamId;
};

}  // namespace zt
