// The formula editor window's Insert commands: Complete Template and New Formula.

#include <QTextBlock>
#include <QTextCursor>

#include "controls/settings/UIConfigManager.h"
#include "editor/formulaeditor/CodeInserts.h"
#include "editor/formulaeditor/FormEditor.h"
#include "editor/formulaeditor/FormulaEdit.h"
#include "editor/formulaeditor/FormulaSkeletons.h"
#include "editor/formulaeditor/NewFormulaForm.h"

namespace zt {
namespace {

// Without a window manager nobody gives the focus back to the window once a dialog has gone.
void RefocusText(TEditForm& form) {
  if (form.isVisible()) form.activateWindow();
  form.Edit().setFocus();
}

}  // namespace

void TEditForm::CompleteItemClick() {
  if (UIConfigManager() == nullptr) return;
  // The templates come from the configuration manager, hence the test above.
  CompleteTemplate(*this, *FEdit, UIConfigManager()->Editor().Templates());
  RefocusText(*this);
}

void TEditForm::NewEntryItemClick() {
  if (FMode == nullptr || !FNewEntryAllowed) return;
  TNewEntrySettings settings;
  {
    TNewFormulaForm dialog(this);
    dialog.SetMode(FMode);
    const int result = dialog.exec();
    // Runs before the result is looked at, so a cancelled dialog gives the focus back too.
    RefocusText(*this);
    if (result != QDialog::Accepted) return;
    // The dialog is destroyed at the end of this block, so its fields are copied out first.
    settings = {dialog.Title(), dialog.Setting(), dialog.InsertComments(), dialog.InsertGlobalSection()};
  }
  std::vector<std::string> lines;
  for (QTextBlock block = FEdit->document()->begin(); block.isValid(); block = block.next())
    lines.push_back(block.text().toStdString());
  // The name is chosen against the text as it stands before the skeleton goes in.
  const std::string identifier = NewEntryIdentifier(settings.Title, FEdit->toPlainText().toStdString());
  std::string text = FormulaSkeleton(FMode->Id(), identifier, settings);
  const TSkeletonPlace place = SkeletonPlace(lines);
  // The skeleton opens with a line break of its own, which ends the line the cursor stands on;
  // this second one leaves an empty row. With the last text in row 4, row 5 stays empty and the
  // entry's heading lands in row 6.
  if (place.EmptyLineFirst) text.insert(0, "\r\n");
  QTextCursor cursor(FEdit->document()->findBlockByNumber(place.Line));
  cursor.movePosition(QTextCursor::EndOfBlock);
  cursor.beginEditBlock();
  cursor.insertText(QString::fromStdString(text).replace("\r\n", "\n"));
  cursor.endEditBlock();
  FEdit->setTextCursor(cursor);
  Seek(identifier);
}

}  // namespace zt
