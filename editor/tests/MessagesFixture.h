#pragma once
// The Compiler Messages window as the main form registers it from the shell's slot, over the program's error
// manager (emptied before and after each test), with warnings on, beside formula editor windows; compilations go
// through the compiler object of the formula kind, help pages through the real help viewer over a help folder of
// the test's own (its page openings recorded).

#include <QDir>
#include <QFileInfo>
#include <QTreeView>
#include <QUrl>
#include <memory>
#include <string>

#include "compiler/tests/support/TestFormula.h"
#include "controls/toolwindows/ToolManager.h"
#include "editor/messages/MessagesToolForm.h"
#include "editor/tests/EditorWindowFixture.h"
#include "formula/ErrorManager.h"
#include "formula/tests/support/TestFrontEnd.h"
#include "shell/help/HelpViewer.h"
#include "values/Animation.h"

namespace zt::test {

class MessagesFixture : public EditorWindowFixture {
 protected:
  void SetUp() override {
    EditorWindowFixture::SetUp();
    ResetErrorManager();
    ConfigManager()->General().SetGenerateWarnings(true);
    FMain->InitializeTools();
    UrlRecorder()->Urls.clear();
  }
  void TearDown() override {
    ResetErrorManager();
    EditorWindowFixture::TearDown();
  }

  static void ResetErrorManager() {
    ErrorManager().Attach(nullptr, std::string());
    ErrorManager().ClearRunTimeMessages();
  }
  TToolConfig& Tool() const { return FMain->ToolManager().ToolClasses("TMessagesToolForm"); }
  TMessagesToolForm& Window() const { return dynamic_cast<TMessagesToolForm&>(*Tool().Form()); }
  std::vector<std::string> Captions() const {
    std::vector<std::string> captions;
    for (int row = 0; row < Window().RowCount(); ++row) captions.push_back(Window().RowCaption(row).toStdString());
    return captions;
  }
  std::vector<int> Images() const {
    std::vector<int> images;
    for (int row = 0; row < Window().RowCount(); ++row) images.push_back(Window().RowImage(row));
    return images;
  }
  void Focus(int row) const {
    Window().List().setCurrentIndex(Window().List().model()->index(row, 0));
  }
  // A compiler of the formula kind attached to the error manager and compiled on Entry of File.
  std::unique_ptr<testing::TTestFormula> Compile(const std::string& file, const std::string& entry) {
    auto formula = std::make_unique<testing::TTestFormula>(&FRoot, *FKind);
    formula->AttachAndAssign(file, entry);
    return formula;
  }
  // A help folder with a page for each topic given, and the viewer over it.
  void HelpPages(std::initializer_list<std::string> topics) {
    for (const std::string& topic : topics) {
      QDir().mkpath(QFileInfo(FFolder.path() + "/help/" + QString::fromStdString(topic)).path());
      WriteFile("help/" + topic, "<html></html>");
    }
    FViewer = std::make_unique<THelpViewer>(THelpPlaces{FFolder.path().toStdString() + "/help/", ""});
  }
  std::string PageUrl(const std::string& topic) const {
    return QUrl::fromLocalFile(FFolder.path() + "/help/" + QString::fromStdString(topic)).toString().toStdString();
  }
  std::vector<std::string> OpenedPages() const {
    std::vector<std::string> pages;
    for (const QUrl& url : UrlRecorder()->Urls) pages.push_back(url.toString().toStdString());
    return pages;
  }

  std::unique_ptr<TCompilerConfiguration> FKind = testing::CreateFormulaKind();
  TAnimationContainer FRoot{DummyAnimationController()};
  std::unique_ptr<THelpViewer> FViewer;
};

}  // namespace zt::test
