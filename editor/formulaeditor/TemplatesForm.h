#pragma once
// The Matching Templates dialog: lists the code templates whose pattern begins with an abbreviation, so that the
// user picks the one to insert; the memo below shows the focused template's text as stored (bars included).
// Rows sort by pattern or description (a click on the sorted column's header reverses it). Column widths and the
// memo's height are kept in the form's settings beside its placement.
//
// A modal dialog made for one Complete Template; it reads the template list it is given and does not own it.
// Main thread only.

#include <QDialog>
#include <string>
#include <vector>

#include "controls/settings/FormPlacement.h"

class QPlainTextEdit;
class QPushButton;
class QSplitter;

namespace zt {

class TAdvListView;
class TEditorTemplateList;

class TTemplatesForm : public QDialog, public ISerialize, public IFormBorderStyle {
 public:
  explicit TTemplatesForm(const TEditorTemplateList& templates, QWidget* parent = nullptr);
  // Saves the placement, the column widths and the memo's height.
  ~TTemplatesForm() override;

  const std::string& Pattern() const { return FPattern; }
  // Another pattern fills the list with its templates (caption "Templates Matching '<pattern>'") and focuses
  // the first row.
  void SetPattern(const std::string& value);
  // The focused template's text (what OK inserts); empty without rows.
  const std::string& Template() const { return FTemplate; }

  TAdvListView& List() const { return *FList; }
  QPlainTextEdit& Memo() const { return *FMemo; }
  QSplitter& Splitter() const { return *FSplitter; }

  // "PatternWidth", "DescriptionWidth" and "BottomHeight", each with the current value as default.
  void Serialize(TStructuredSerializer& serializer) override;
  std::int32_t AddRef() override { return -1; }
  std::int32_t Release() override { return -1; }
  TFormBorderStyle BorderStyle() const override { return TFormBorderStyle::bsSizeable; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  struct TRow {
    std::string Pattern;
    std::string Description;
    std::string Template;
  };

  void CreateControls();
  // Buttons, list and memo placed in their panels.
  void LayOut();
  // The rows in the current order into the list, the row of Focused (an index of FRows) focused.
  void FillList(int focused);
  void ColumnClicked(int column);
  void ShowTemplate(int row);
  int BottomHeight() const;

  const TEditorTemplateList& FTemplates;
  std::string FPattern;
  std::string FTemplate;
  std::vector<TRow> FRows;  // in the list's order
  int FSortColumn = 0;
  bool FSortAscending = true;
  // The memo panel's height to give the splitter when the dialog first shows.
  int FBottomHeight;
  bool FShown = false;

  QSplitter* FSplitter;
  QWidget* FTopPanel;
  QWidget* FBottomPanel;
  TAdvListView* FList;
  QPushButton* FOkButton;
  QPushButton* FCancelButton;
  QPlainTextEdit* FMemo;
};

}  // namespace zt
