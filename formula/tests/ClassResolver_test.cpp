/*
 * Checks how a formula finds the classes it names: among the built-in classes, in its own file and
 * in files it imports from the search folders. The fixture lays out a small folder tree with a
 * formula file, a library two folders down and a file outside the search folder, and each test
 * builds a resolver over a declaration list that collects what is found. The last tests cover
 * class references, which hold on to a declaration outside a resolver and report or pass on the
 * errors of loading it.
 */
#include "formula/language/ClassResolver.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "formula/language/ClassCache.h"
#include "formula/language/ClassReferences.h"
#include "formula/entries/EntryNames.h"
#include "formula/ErrorManager.h"
#include "formula/entries/FileManager.h"
#include "formula/tests/TestFiles.h"
#include "formula/tests/support/TestClasses.h"

namespace zt {
namespace {

using testing::TTestClassInstaller;
using testing::TTestParsedClass;

// Passed with imports and lookups so that the tests can check that an error carries the position
// it was given.
constexpr TCodePosition kAt{4, 2};

// A built-in class: no file; registered once for the whole test program.
TClassDeclaration& BuiltIn() {
  static TClassDeclaration* builtIn = [] {
    auto decl = std::make_unique<TTestParsedClass>();
    decl->InitDeclaration("BuiltInShape");
    // Taken before the move, which leaves decl empty. The registry receives the object, and the
    // static keeps only this pointer.
    TClassDeclaration* result = decl.get();
    RegisterSystemClass(std::move(decl));
    return result;
  }();
  return *builtIn;
}

// Records the names it is asked to adjust and maps one to another.
class TMappingListener : public IParserListener {
 public:
  std::int32_t AddRef() override { return -1; }
  std::int32_t Release() override { return -1; }
  // Records the name as written before replacing it, and compares it exactly, case included.
  void AdjustEntryFile(std::string& fileName) override {
    Asked.push_back(fileName);
    if (fileName == From) fileName = To;
  }
  void ReportWarning(TCompileWarning, TCodePosition, const std::string&) override {}
  std::vector<std::string> Asked;
  std::string From, To;
};

class ClassResolver : public ::testing::Test {
 protected:
  ClassResolver() {
    // Registers the built-in class before any resolver is made, so the tests can count on its
    // index in the list.
    BuiltIn();
    FFolder.Write("Formulas/Lib/Deep/Shapes.zlb", "class Disc {\n}\nclass Ring(Disc) {\n}\n");
    FFolder.Write("Outside/Secret.zlb", "class Secret {\n}\n");
    // Own.zfm has a Disc that does not compile, while the Disc in Shapes.zlb does. Which of the
    // two a lookup reaches therefore shows in whether it fails.
    FFormulaFile = &FileManager().OpenEntryFile(
        FFolder.Write("Formulas/Own.zfm", "class Local {\n}\nclass Disc {\nfail\n}\n"), TEntryFileMode::efOpenExisting);
  }
  ~ClassResolver() override { FFormulaFile->Release(); }

  // Formulas is the only search folder, which leaves Outside beside it and out of reach. The tests
  // declare the list and the listener before the resolver, so the resolver is destroyed first.
  std::unique_ptr<TClassResolver> NewResolver(TClassDeclarationList& classes, IParserListener* listener = nullptr) {
    auto resolver = std::make_unique<TClassResolver>(classes, FFormulaFile, listener);
    resolver->SetSearchPaths({FFolder.Path("Formulas/")});
    return resolver;
  }
  void ExpectNotFound(TClassResolver& resolver, const std::string& name) {
    try {
      resolver.Import(name, kAt);
      ADD_FAILURE() << name << " was imported";
    } catch (const ECompileError& e) {
      EXPECT_EQ(e.Code(), TCompileError::ceImportFileNotFound) << name;
      EXPECT_EQ(e.Position(), kAt);
      EXPECT_EQ(std::string(e.what()), "Imported file not found in search paths");
    }
  }

  TTestClassInstaller FInstaller;
  test::TScratchFolder FFolder;
  TEntryFile* FFormulaFile;
};

TEST_F(ClassResolver, ClassesComeFromTheSystemTheFormulasFileAndImports) {
  TMasterClassDeclarationList classes;
  auto resolver = NewResolver(classes);
  // The root class always comes first.
  EXPECT_EQ(classes.GetClass(0).Identifier(), "Object");
  // Index 0 is taken by Object, so the built-in class, found here in another case, comes next at
  // 1.
  EXPECT_EQ(resolver->FindClass("builtinshape", nullptr), 1);
  EXPECT_EQ(classes.GetClass(resolver->FindClass("LOCAL", nullptr)).Identifier(), "Local");
  // FindClass answers -1 for an unknown class where LookupClass throws. Ring exists on disk, but
  // its file has not been imported yet.
  EXPECT_EQ(resolver->FindClass("Ring", nullptr), -1);
  try {
    resolver->LookupClass("Ring", kAt, nullptr);
    ADD_FAILURE() << "Ring was found";
  } catch (const ECompileError& e) {
    EXPECT_EQ(e.Code(), TCompileError::ceClassNotDeclared);
    EXPECT_EQ(e.Position(), kAt);
  }
  // From a subfolder of the formula folder; its Disc hides the formula file's broken one.
  resolver->Import("Deep/Shapes.zlb", kAt);
  resolver->Import("shapes.ZLB", kAt);  // names from other systems: any case
  TClassDeclaration* ring = resolver->LookupClass("ring", kAt, nullptr);
  EXPECT_EQ(ring->Ancestor()->Identifier(), "Disc");
  EXPECT_EQ(resolver->IndexOfClass(ring), classes.IndexOf(ring));
  EXPECT_EQ(resolver->IndexOfClass(&BuiltIn()), 1);

  auto field = TVariableStorage::CreateOfClass("f", kAt, "Disc");
  // The field knows its class only by name until this call, which must give it the very
  // declaration that Ring has as its ancestor, not a second copy.
  resolver->ResolveFieldClassRef(*field);
  EXPECT_EQ(field->VariableClass(), ring->Ancestor());
}

TEST_F(ClassResolver, ImportNamesNeverLeaveTheSearchFolders) {
  TClassDeclarationList classes;
  auto resolver = NewResolver(classes);
  // The link makes the outside file reachable as Formulas/Link/Secret.zlb. Neither the name with
  // the folder nor the bare Secret.zlb, which is looked for in subfolders, may lead there.
  std::filesystem::create_directory_symlink(FFolder.Path("Outside"), FFolder.Path("Formulas/Link"));
  // Secret.zlb does exist, and from Formulas both ../Outside and Lib/../../Outside would reach it,
  // so those names are refused for where they lead and not for want of a file.
  for (const char* name : {"Missing.zlb", "../Outside/Secret.zlb", "Lib/../../Outside/Secret.zlb",
                           "Lib\\..\\..\\Outside\\Secret.zlb", "/Outside/Secret.zlb", "C:\\Secret.zlb",
                           "Link/Secret.zlb", "Secret.zlb", ""}) {
    ExpectNotFound(*resolver, name);
  }
  ExpectNotFound(*resolver, FFolder.Path("Outside/Secret.zlb"));
  // Backslashes as such are accepted: the same spelling works when the path stays inside the
  // search folder.
  resolver->Import("Lib\\Deep\\Shapes.zlb", kAt);
  EXPECT_NE(resolver->FindClass("Disc", nullptr), -1);
}

TEST_F(ClassResolver, TheListenerSeesEveryImportButTheSearchUsesTheWrittenName) {
  TClassDeclarationList classes;
  TMappingListener listener;
  listener.From = "Shapes.zlb";
  listener.To = "Renamed.zlb";
  auto resolver = NewResolver(classes, &listener);
  resolver->Import("Shapes.zlb", kAt);
  // The listener was asked exactly once. No file Renamed.zlb exists in the folder, so finding Ring
  // shows that the search went by the written name.
  EXPECT_EQ(listener.Asked, (std::vector<std::string>{"Shapes.zlb"}));
  EXPECT_NE(resolver->FindClass("Ring", nullptr), -1);
}

TEST_F(ClassResolver, AVirtualNameFromTheListenerIsOpenedAsItIs) {
  TVirtualAccount& account = FileManager().AddVirtualAccount();
  TVirtualEntryFile& net = account.GetVirtualFile("Net.zlb");
  TMemoryStream body;
  net.SaveEntry(body, "Remote", "", TEntrySaveCompression::ecUncompressed, TEntryKind::ekClass);
  {
    // The block ends the life of the resolver and the list before the account that owns their file
    // is removed.
    TMasterClassDeclarationList classes;
    TMappingListener listener;
    listener.From = "Net.zlb";
    listener.To = net.FileName();
    auto resolver = NewResolver(classes, &listener);
    resolver->Import("Net.zlb", kAt);  // found in no search folder: only the listener's name leads to it
    EXPECT_EQ(classes.GetClass(resolver->FindClass("remote", nullptr)).FileName(), net.FileName());
  }
  FileManager().RemoveVirtualAccount(account);
}

TEST_F(ClassResolver, AReportedReferenceListsTheErrorsOfItsClass) {
  TErrorManager& manager = ErrorManager();
  const std::string file = FFormulaFile->FileName();
  // Disc fails to compile, so there is no reference, and the errors are left in the error manager
  // under a description of that entry.
  EXPECT_EQ(CreateReportedClassParamReference(file, "Disc"), nullptr);
  EXPECT_EQ(manager.Description(), DescribeEntry(file, "Disc", TEntryKind::ekClass, false));
  ASSERT_GT(manager.Count(), 0);
  const TCompilerMessage message = manager.GetMessage(manager.Count() - 1);
  EXPECT_EQ(message.FileName(), file);
  auto reference = CreateReportedClassParamReference(file, "Local");
  ASSERT_NE(reference, nullptr);
  EXPECT_EQ(reference->ClassDecl()->Identifier(), "Local");
  EXPECT_TRUE(reference->IsMatch(file, "Local"));
  // Matching a reference compares the identifier with its case, unlike FindClass, which accepts
  // LOCAL for Local.
  EXPECT_FALSE(reference->IsMatch(file, "local"));
  EXPECT_EQ(CreateClassParamReferenceQuiet(file, "Disc"), nullptr);
  // The quiet form returns null for a class with errors but throws for one that is not in the
  // file.
  EXPECT_THROW(CreateClassParamReferenceQuiet(file, "Nothing"), EEntryError);
}

TEST_F(ClassResolver, ReferencesCountTheirClassesExceptBuiltInOnes) {
  auto reference = CreateClassParamReference(FFormulaFile->FileName(), "Local", nullptr);
  auto& local = static_cast<TClassDeclaration&>(*reference->ClassDecl());
  // Each reference counts once: one here, two with the duplicate, three with the one made through
  // the listener, and one again when both are gone.
  EXPECT_EQ(local.RefCount(), 1);
  auto duplicate = reference->Duplicate(nullptr);
  EXPECT_EQ(duplicate->ClassDecl(), &local);
  EXPECT_EQ(local.RefCount(), 2);
  TMappingListener listener;
  auto reread = reference->Duplicate(&listener);
  EXPECT_EQ(reread->ClassDecl(), &local);  // unchanged: the same declaration
  EXPECT_EQ(local.RefCount(), 3);
  reread.reset();
  duplicate.reset();
  EXPECT_EQ(local.RefCount(), 1);

  TConcreteClassParamReference builtIn(&BuiltIn());
  auto builtInDuplicate = builtIn.Duplicate(&listener);
  EXPECT_EQ(builtInDuplicate->ClassDecl(), &BuiltIn());
  EXPECT_EQ(BuiltIn().RefCount(), 0);
  // Neither duplicate made with this listener asked it for a file name. For the built-in class
  // there is no file to ask about, and its count stays at 0.
  EXPECT_TRUE(listener.Asked.empty());
}

}  // namespace
}  // namespace zt
