/*
 * Compiles short class texts through the class cache and checks the resulting TClassCompiler
 * objects: their titles, sections, inheritance, errors and saved source. Texts come either from a
 * real file in a scratch folder or from virtual files, whose names the listener supplies when a
 * class option mentions them. Retrieve leads each request through the cache and keeps the result
 * in FClasses, so a returned reference stays good until the fixture is torn down. Tests of failing
 * classes also compare the cache count before and after, since a refused class must not remain
 * there.
 */
#include "formula/language/ClassCompiler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formula/language/ClassCache.h"
#include "formula/CompilerMessages.h"
#include "formula/entries/EntryFiles.h"
#include "formula/entries/EntryWriter.h"
#include "formula/language/ExpressionList.h"
#include "formula/entries/FileManager.h"
#include "formula/parameters/ParamInfo.h"
#include "formula/language/Variables.h"
#include "formula/parameters/Params.h"
#include "formula/tests/TestFiles.h"
#include "formula/tests/support/TestFrontEnd.h"
#include "foundation/streams/Stream.h"
#include "platform/AsciiCase.h"

namespace zt {
namespace {

// Maps file names written in class options to the virtual files of the test.
class TVirtualFileListener : public IParserListener {
 public:
  // The fixture owns the listener as a member, so references to it are not counted.
  std::int32_t AddRef() override { return -1; }
  std::int32_t Release() override { return -1; }
  // Compares without regard to ASCII case: an option that says shapes.zlb is led to the virtual
  // file registered as Shapes.zlb. Names that match no pair are left as they are.
  void AdjustEntryFile(std::string& fileName) override {
    for (const auto& [written, actual] : Files) {
      if (SameTextAscii(fileName, written)) fileName = actual;
    }
  }
  void ReportWarning(TCompileWarning, TCodePosition, const std::string&) override {}
  std::vector<std::pair<std::string, std::string>> Files;
};

class ClassCompiler : public ::testing::Test {
 protected:
  // The order matters: the classes go first, then the files they were read from, then the virtual
  // account. Left to itself, FClasses would be destroyed only after this body, when the files had
  // already been released.
  ~ClassCompiler() override {
    FClasses.Clear();
    for (TEntryFile* file : FOpened) file->Release();
    if (FAccount != nullptr) FileManager().RemoveVirtualAccount(*FAccount);
  }

  // Writes to the same file name on each call, so a test puts all its classes into one text and
  // calls this once.
  TEntryFile& Library(const std::string& text) {
    FOpened.push_back(&FileManager().OpenEntryFile(FFolder.Write("Shapes.zlb", text), TEntryFileMode::efOpenExisting));
    return *FOpened.back();
  }
  // A virtual class-library file that options reach under Name.
  TVirtualEntryFile& VirtualLibrary(const std::string& name) {
    // The account is created on first use and shared by all virtual files of the test, so the
    // destructor has at most one to remove.
    if (FAccount == nullptr) FAccount = &FileManager().AddVirtualAccount();
    TVirtualEntryFile& file = FAccount->GetVirtualFile(name);
    FListener.Files.emplace_back(name, file.FileName());
    return file;
  }
  // Saves the body as an uncompressed class entry. The option is what a class text has in
  // parentheses: the ancestor, written as Class or File:Class, or empty for none.
  static void AddClass(TVirtualEntryFile& file, const std::string& identifier, const std::string& option,
                       const std::string& body) {
    TMemoryStream stream;
    stream.WriteBuffer(body.data(), static_cast<std::int64_t>(body.size()));
    file.SaveEntry(stream, identifier, option, TEntrySaveCompression::ecUncompressed, TEntryKind::ekClass);
  }
  TClassCompiler& Retrieve(TEntryFile& file, const std::string& identifier) {
    const int index = ClassCompilerCache().RetrieveClass(FClasses, file, UpperCaseIdentifier(identifier), nullptr,
                                                         &FListener, -1);
    // This is not an ECompileError, so ExpectError does not catch it: a misspelt class name fails
    // the test instead of passing for a compile error.
    if (index == -1) throw std::runtime_error("no class " + identifier);
    // Casting to a reference throws std::bad_cast if the cache returned another kind of
    // declaration.
    return dynamic_cast<TClassCompiler&>(FClasses.GetClass(index));
  }
  // Besides code and text, the error has to carry a file name, so that a message about a class can
  // tell where the class lies.
  void ExpectError(TEntryFile& file, const std::string& identifier, TCompileError code, const char* message) {
    try {
      Retrieve(file, identifier);
      ADD_FAILURE() << identifier << ": no error";
    } catch (const ECompileError& e) {
      EXPECT_EQ(e.Code(), code) << identifier;
      EXPECT_EQ(std::string(e.what()), message) << identifier;
      EXPECT_FALSE(e.FileName().empty()) << identifier;
    }
  }

  test::TScratchFolder FFolder;
  std::vector<TEntryFile*> FOpened;
  TVirtualAccount* FAccount = nullptr;
  TVirtualFileListener FListener;
  TMasterClassDeclarationList FClasses;
};

TEST_F(ClassCompiler, ReadsCaptionAndHelpFromItsDefaultSection) {
  TEntryFile& file = Library(
      "class Plain {\nfloat x\n}\n"
      "class Described {\ndefault:\ntitle = \"A described shape\"\nrating = recommended\n"
      "helpfile = \"shapes.html\"\nhelptopic = \"described\"\n}\n");
  TClassCompiler& plain = Retrieve(file, "plain");
  // Without a default section the caption falls back to the identifier as declared, hence Plain
  // although the class was asked for as plain.
  EXPECT_EQ(plain.Caption(), "Plain");
  EXPECT_EQ(plain.HelpFile(), "");
  EXPECT_EQ(plain.HelpTopic(), "");
  EXPECT_EQ(plain.FrontEnd().GetSectionSettings("DEFAULT"), nullptr);
  TClassCompiler& described = Retrieve(file, "Described");
  EXPECT_EQ(described.Caption(), "A described shape");
  EXPECT_EQ(described.HelpFile(), "shapes.html");
  EXPECT_EQ(described.HelpTopic(), "described");
}

// The four classes fail for different reasons: a setting that classes do not have, a rating given
// as a string instead of an identifier, a label unknown in class files, and a public section after
// a private one.
TEST_F(ClassCompiler, RefusesOtherDefaultSettingsAndBadLabels) {
  TEntryFile& file = Library(
      "class Authored {\ndefault:\nauthor = \"Me\"\n}\n"
      "class Rated {\ndefault:\nrating = \"good\"\n}\n"
      "class Labelled {\nfloat x\ninit:\n}\n"
      "class Backwards {\nprivate:\nfloat x\npublic:\n}\n");
  const int cached = ClassCompilerCache().Count();
  ExpectError(file, "Authored", TCompileError::ceInvalidSetting, "Invalid setting");
  ExpectError(file, "Rated", TCompileError::ceInvalidSetting, "Invalid setting");
  ExpectError(file, "Labelled", TCompileError::ceInvalidLabel, "Invalid label encountered");
  ExpectError(file, "Backwards", TCompileError::ceInvalidLabel, "Invalid label encountered");
  EXPECT_EQ(FClasses.Count(), 0);
  EXPECT_EQ(ClassCompilerCache().Count(), cached);
}

TEST_F(ClassCompiler, StatementsBeforeTheFirstLabelArePublic) {
  TEntryFile& file = Library("class Shape {\nfloat x\nprivate:\nfloat y\n}\n");
  TClassCompiler& shape = Retrieve(file, "Shape");
  // The statement float x stands before any label, yet the first expression is a section: the
  // compiler puts in the omitted public label itself.
  TExpressionNode* first = shape.GetExpressionList().First();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(testing::PrintExpression(first->Expression()), "SECTION PUBLIC");
  EXPECT_EQ(static_cast<TSectionExpression*>(first->Expression())->Section()->Visibility(), mvPublic);
  ASSERT_NE(shape.Fields().Find("x"), nullptr);
  EXPECT_EQ(shape.Fields().Find("x")->Visibility(), mvPublic);
  // The field is declared as y and found as Y, so the lookup ignores case.
  ASSERT_NE(shape.Fields().Find("Y"), nullptr);
  EXPECT_EQ(shape.Fields().Find("Y")->Visibility(), mvPrivate);
}

TEST_F(ClassCompiler, InheritsFromItsOptionOrFromObject) {
  TEntryFile& file = Library(
      "class Base {\ndefault:\nparam size\ndefault = 1.5\nendparam\n}\n"
      "class Derived(Base) {\ndefault:\nparam angle\ndefault = 2\nendparam\n}\n");
  TClassCompiler& derived = Retrieve(file, "Derived");
  TClassCompiler& base = dynamic_cast<TClassCompiler&>(*derived.Ancestor());
  EXPECT_EQ(base.Identifier(), "Base");
  // Base names no ancestor and so gets the default system class, Object.
  EXPECT_EQ(base.Ancestor(), DefaultSystemClass());
  EXPECT_EQ(DefaultSystemClass()->Identifier(), "Object");
  EXPECT_TRUE(derived.InheritsFrom(&base));
  // Inherited parameters come first: size from Base has index 0 and angle, declared by Derived
  // itself, has index 1.
  ASSERT_EQ(derived.Params().Count(), 2);
  EXPECT_EQ(derived.Params().GetParam(0).Name(), "size");
  EXPECT_EQ(derived.Params().GetParam(1).Name(), "angle");
  // The symbol tables are chained like the classes, so a lookup in Derived can go on into Base.
  EXPECT_EQ(derived.Fields().Ancestor(), &base.Fields());
  EXPECT_EQ(derived.Functions().Ancestor(), &base.Functions());
}

TEST_F(ClassCompiler, AnAncestorMayLieInAnotherFile) {
  TVirtualEntryFile& shapes = VirtualLibrary("Shapes.zlb");
  TVirtualEntryFile& rings = VirtualLibrary("Rings.zlb");
  AddClass(shapes, "Disc", "", "float radius\n");
  AddClass(rings, "Ring", "shapes.zlb:Disc", "float width\n");
  // Only Ring is asked for. Disc is reached through the option shapes.zlb:Disc, whose file part
  // the listener turns into the name of the virtual file.
  TClassCompiler& ring = Retrieve(rings, "Ring");
  EXPECT_EQ(ring.Ancestor()->Identifier(), "Disc");
  EXPECT_EQ(ring.Ancestor()->FileName(), shapes.FileName());
}

TEST_F(ClassCompiler, RefusesCircularInheritance) {
  TEntryFile& file = Library(
      "class Itself(Itself) {\n}\n"
      "class Left(Right) {\n}\n"
      "class Right(Left) {\n}\n"
      "class Below(Left) {\n}\n");
  const int cached = ClassCompilerCache().Count();
  // Itself is a loop of one class and Left a loop of two. Below is not part of a loop, but its
  // ancestor is, so following its ancestors would never end either.
  for (const char* identifier : {"Itself", "Left", "Below"}) {
    ExpectError(file, identifier, TCompileError::ceCircularInheritance, "Circular inheritance is not allowed");
  }
  // Through a class of another file that names this one as its ancestor.
  TVirtualEntryFile& one = VirtualLibrary("One.zlb");
  TVirtualEntryFile& two = VirtualLibrary("Two.zlb");
  AddClass(one, "First", "Two.zlb:Second", "");
  AddClass(two, "Second", "One.zlb:First", "");
  ExpectError(one, "First", TCompileError::ceCircularInheritance, "Circular inheritance is not allowed");
  EXPECT_EQ(FClasses.Count(), 0);
  EXPECT_EQ(ClassCompilerCache().Count(), cached);
}

TEST_F(ClassCompiler, WritesItsSourceIntoEmbeddedEntries) {
  class TRecordingWriter : public TEmbeddedEntryWriter {
   public:
    using TEmbeddedEntryWriter::TEmbeddedEntryWriter;

   protected:
    // Keeps the entry name unchanged, so the saved entry can be expected under the name of its
    // class.
    std::string GetEntryName(std::string_view, std::string_view entry, TEntryKind) override {
      return std::string(entry);
    }
  };
  TEntryFile& file = Library("class Base {\n}\nclass Derived(Base) {\nfloat x\n}\n");
  TClassCompiler& derived = Retrieve(file, "Derived");
  TVirtualEntryFile& collection = VirtualLibrary("Saved.zpr");
  TRecordingWriter writer(collection, TEntrySaveCompression::ecUncompressed);
  derived.WriteEmbeddedEntry(writer);
  // One entry only: Base is named in the option of the saved class but is not written along with
  // it.
  ASSERT_EQ(collection.Count(), 1);
  EXPECT_EQ(collection.GetEntryData(0).Identifier(), "Derived");
  EXPECT_EQ(collection.GetEntryData(0).Option(), "Base");
  // Searching backwards from position 0 can match only at the start, so this checks that the
  // contents begin with the raw code.
  EXPECT_EQ(collection.GetEntryData(0).Contents().rfind(derived.FrontEnd().RawCode(), 0), 0u);
}

TEST_F(ClassCompiler, LinksOnlyThroughTheBackEnd) {
  TClassCompiler& shape = Retrieve(Library("class Shape {\n}\n"), "Shape");
  TParamList params(nullptr);
  // Both calls must throw even with null arguments: a class compiler on its own cannot link a
  // class.
  EXPECT_THROW(shape.GetContext(nullptr, params), EInternalCompilerError);
  EXPECT_THROW(shape.CreateParamContext(nullptr, params, nullptr), EInternalCompilerError);
}

// Every class lists the classes its ancestors use, so a chain of ancestors reaches its first class along very
// many paths: the up-to-date check visits each class once, and a chain of 200 compiles and is checked at once.
TEST_F(ClassCompiler, ALongChainOfAncestorsIsCheckedOnceForEachClass) {
  constexpr int kChain = 200;
  std::string text = "class K0 {\nfloat x0\n}\n";
  // For i = 1 this adds class K1(K0) with a field x1, so each class inherits from the one before
  // it and adds one field.
  for (int i = 1; i < kChain; ++i)
    text += "class K" + std::to_string(i) + "(K" + std::to_string(i - 1) + ") {\nfloat x" + std::to_string(i) + "\n}\n";
  TEntryFile& file = Library(text);
  TClassCompiler& last = Retrieve(file, "K" + std::to_string(kChain - 1));
  // The last class is K199. It lists K0 to K198, which are 199 classes, and Object, which makes
  // 200.
  EXPECT_EQ(last.ClassList().Count(), kChain);  // its ancestors and Object
  // Inherited fields are counted too: x0 to x199.
  EXPECT_EQ(last.Fields().Count(), kChain);
  EXPECT_TRUE(last.IsUpToDate());
  TClassDeclaration& first = *last.ClassList().Find("K0");
  // The check that has just passed through K0 must leave no mark on it.
  EXPECT_TRUE(first.State().Empty());
  // Only the time changes and the text stays the same, which already makes every class of the file
  // out of date.
  test::SetModificationTime(FFolder.Path("Shapes.zlb"), 1000000);
  EXPECT_FALSE(last.IsUpToDate());
  EXPECT_FALSE(first.IsUpToDate());
}

}  // namespace
}  // namespace zt
