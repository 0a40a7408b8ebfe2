// File > Check Class Syntax in the formula editor over plug-in libraries of the test's own (and the corpus's
// Shapes.zlb): success with the warnings of every class, the first error ending the check, an error in the library
// a class derives from, a file without classes, a save that did not happen; and the way from the command through
// the Compiler Messages window back to the error.

#include <gtest/gtest.h>

#include <QFile>
#include <QFileDialog>

#include "controls/widgets/AdvSpeedButton.h"
#include "editor/formulaeditor/ClassSyntaxCheck.h"
#include "editor/tests/MessagesFixture.h"
#include "formula/tests/support/TestCorpus.h"

namespace zt {
namespace {

// A class whose method writes a variable it never reads (a warning at row 4, column 10, 1-based).
std::string WarnedClass(const std::string& name) {
  return "class " + name +
         " {\r\npublic:\r\n  float func Value()\r\n    float unused = 1\r\n    return 2\r\n  endfunc\r\n}\r\n\r\n";
}
std::string CleanClass(const std::string& name, const std::string& base = "") {
  return "class " + name + (base.empty() ? "" : "(" + base + ")") +
         " {\r\npublic:\r\n  float func Size()\r\n    return 1\r\n  endfunc\r\n}\r\n\r\n";
}
// The statement on its fourth line (row 3) lacks its operand.
std::string BrokenClass(const std::string& name) {
  return "class " + name + " {\r\npublic:\r\n  float func Size()\r\n    return 1 +\r\n  endfunc\r\n}\r\n\r\n";
}

class ClassSyntaxCheck : public test::MessagesFixture {
 protected:
  void SetUp() override {
    MessagesFixture::SetUp();
    ConfigManager()->Folder().SetSearchPaths(FFolder.path().toStdString());
  }
  // The library in an editor window, checked through the window's command.
  TEditForm& Check(const std::string& fileName) {
    TEditForm* form = OpenInEditor(fileName);
    form->Actions().CheckClassSyntax->trigger();
    return *form;
  }
  static std::vector<TCompilerMessage> Messages() {
    std::vector<TCompilerMessage> messages;
    for (int i = 0; i < ErrorManager().Count(); ++i) messages.push_back(ErrorManager().GetMessage(i));
    return messages;
  }
};

TEST_F(ClassSyntaxCheck, CorrectClassesSucceedWithTheirWarnings) {
  const std::string file = WriteFile("Lib.zlb", WarnedClass("First") + CleanClass("Second") + WarnedClass("Third"));
  TEditForm& form = Check(file);
  EXPECT_EQ(ErrorManager().AttachedSender(), &form.CheckSender());
  EXPECT_EQ(Captions(), (std::vector<std::string>{
                            "Warning: Lib.zlb (4:11): Variable is written to but never read back.",
                            "Warning: Lib.zlb (19:11): Variable is written to but never read back.",
                            "Successfully compiled all classes in 'Lib.zlb'.",
                        }));
  EXPECT_TRUE(Tool().Visible());

  // The corpus's library of shapes.
  QFile::copy(QString::fromStdString(testing::CorpusFolder() + "/Shapes.zlb"), FFolder.path() + "/Shapes.zlb");
  Check(FFolder.path().toStdString() + "/Shapes.zlb");
  EXPECT_EQ(Captions().back(), "Successfully compiled all classes in 'Shapes.zlb'.");
  EXPECT_EQ(Window().Status(), TMessagesToolFormStatus::msSuccess);
}

TEST_F(ClassSyntaxCheck, TheFirstErrorEndsTheCheck) {
  const std::string file = WriteFile("Lib.zlb", CleanClass("First") + BrokenClass("Second") + WarnedClass("Third"));
  Check(file);
  const std::vector<TCompilerMessage> messages = Messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].Specifier(), TCompilerMessageSpecifier::cmError);
  EXPECT_EQ(messages[0].FileName(), file);
  // The second class starts on line 8; its broken statement is its fourth line.
  EXPECT_EQ(messages[0].Position().Row, 7 + 3);
  EXPECT_EQ(Images(), (std::vector<int>{miError, miFailed}));
  EXPECT_EQ(Captions()[1], "Unable to compile all classes in 'Lib.zlb'.");
}

TEST_F(ClassSyntaxCheck, AnErrorInTheBaseClassNamesItsLibrary) {
  const std::string base = WriteFile("Base.zlb", CleanClass("Good") + BrokenClass("Base"));
  const std::string derived = WriteFile("Derived.zlb", CleanClass("Derived", "Base.zlb:Base"));
  TEditForm& form = Check(derived);
  const std::vector<TCompilerMessage> messages = Messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].FileName(), base);
  EXPECT_EQ(messages[0].Position().Row, 7 + 3);
  EXPECT_EQ(Captions()[1], "Unable to compile all classes in 'Derived.zlb'.");

  // Go to Source opens that library at the error.
  ASSERT_EQ(Window().FocusedRow(), 0);
  Window().TraceItemClick();
  TEditForm* library = FindEditorWindow(base);
  ASSERT_NE(library, nullptr);
  EXPECT_NE(library, &form);
  EXPECT_EQ(library->CodePosition(), messages[0].Position());
}

TEST_F(ClassSyntaxCheck, AFileWithoutClassesSucceedsAtOnce) {
  const std::string file = WriteFile("Plain.zfm", "Spiral {\r\nloop:\r\n  z = sqr(z) +\r\n}\r\n");
  Check(file);
  EXPECT_EQ(Captions(), std::vector<std::string>{"Successfully compiled all classes in 'Plain.zfm'."});
  EXPECT_EQ(ErrorManager().Count(), 0);
}

TEST_F(ClassSyntaxCheck, NothingIsCheckedWhenTheSaveDidNotHappen) {
  TObject earlier;
  ErrorManager().Attach(&earlier, "'Spiral' in 'Spirals.zfm'");
  ErrorManager().ReportError(&earlier, TCompileError::ceExprExpected, {1, 2}, "Expression expected.", "x.zfm");
  const std::vector<std::string> before = Captions();
  TEditForm* form = NewEditorWindow(&Kind(TFileTypeId::fiClass));
  form->Edit().setPlainText(QString::fromStdString(BrokenClass("Unsaved")));
  const bool answered = test::AnswerModal<QFileDialog>([&] { form->Actions().CheckClassSyntax->trigger(); },
                                                       [](QFileDialog& dialog) { dialog.reject(); });
  EXPECT_TRUE(answered);
  EXPECT_EQ(ErrorManager().AttachedSender(), &earlier);
  EXPECT_EQ(ErrorManager().Count(), 1);
  EXPECT_EQ(Captions(), before);
}

TEST_F(ClassSyntaxCheck, FromTheCommandThroughTheMessagesBackToTheError) {
  const std::string file = WriteFile("Lib.zlb", CleanClass("First") + BrokenClass("Second"));
  TEditForm* form = OpenInEditor(file);
  form->SetCodePosition({0, 0});
  ASSERT_FALSE(Tool().Visible());
  form->Actions().CheckClassSyntax->trigger();
  EXPECT_TRUE(Tool().Visible());
  EXPECT_EQ(Window().RowImage(0), miError);
  EXPECT_EQ(Window().RowCaption(0).toStdString().rfind("Error: Lib.zlb (11:", 0), 0u);
  Window().TraceButton().Click();
  EXPECT_EQ(FindEditorWindow(file), form);
  EXPECT_EQ(form->CodePosition(), ErrorManager().GetMessage(0).Position());
  EXPECT_EQ(form->CodePosition().Row, 10);
}

}  // namespace
}  // namespace zt
