/*
 * Checks that the class cache hands one declaration of a class to every compilation that asks for
 * it, and drops it when the last list using it lets go. The fixture notes how many classes the
 * cache holds before a test and measures against that number, since the cache is reached through a
 * global function and not owned here. Classes enter through Retrieve, which adds them to a
 * declaration list and returns their index. Clearing or destroying the lists must bring both the
 * cache count and the live object count back to where they were.
 */
#include "formula/language/ClassCache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "formula/entries/EntryFiles.h"
#include "formula/entries/FileManager.h"
#include "formula/tests/TestFiles.h"
#include "formula/tests/support/TestClasses.h"

namespace zt {
namespace {

using testing::TTestClassInstaller;
using testing::TTestParsedClass;

// A class file in a scratch folder, opened through a file manager of its own, with the test declaration class
// installed.
class ClassCache : public ::testing::Test {
 protected:
  ClassCache() : FBaseline(ClassCompilerCache().Count()) {}
  // Releases each opened file once in the body, which runs before the members are destroyed, so
  // FManager still exists at that point.
  ~ClassCache() override {
    for (TEntryFile* file : FOpened) file->Release();
  }

  TEntryFile& Open(const std::string& name, const std::string& text) {
    FOpened.push_back(&FManager.OpenEntryFile(FFolder.Write(name, text), TEntryFileMode::efOpenExisting));
    return *FOpened.back();
  }
  // Sets the modification time explicitly, so the change does not depend on how finely the file
  // system's clock tells two quick writes apart.
  void Rewrite(const std::string& name, const std::string& text, long seconds) {
    FFolder.Write(name, text);
    test::SetModificationTime(FFolder.Path(name), seconds);
  }
  // Expects the identifier in upper case and returns -1 when the file has no such class. It
  // touches no fixture state, so several threads may call it at once.
  int Retrieve(TClassDeclarationList& list, TEntryFile& file, const std::string& upperId) {
    return ClassCompilerCache().RetrieveClass(list, file, upperId, nullptr, nullptr, -1);
  }

  TTestClassInstaller FInstaller;
  test::TScratchFolder FFolder;
  TFileManager FManager;
  std::vector<TEntryFile*> FOpened;
  int FBaseline;
};

const char* const kShapes =
    "class Base {\n"
    "}\n"
    "class Circle(Base) {\n"
    "}\n"
    "class Broken {\n"
    "Base fail\n"
    "}\n"
    "class Ping {\n"
    "Pong\n"
    "}\n"
    "class Pong {\n"
    "Ping\n"
    "}\n";

TEST_F(ClassCache, CompilationsShareOneDeclarationUntilTheFileIsSaved) {
  TEntryFile& file = Open("Shapes.zlb", kShapes);
  // Held by pointer so that this list can be destroyed halfway through the test while the second
  // one still uses the same declarations.
  auto first = std::make_unique<TMasterClassDeclarationList>();
  TMasterClassDeclarationList second;
  TClassDeclaration& circle = first->GetClass(Retrieve(*first, file, "CIRCLE"));
  EXPECT_EQ(&second.GetClass(Retrieve(second, file, "CIRCLE")), &circle);
  EXPECT_EQ(circle.Identifier(), "Circle");
  EXPECT_EQ(circle.Ancestor()->Identifier(), "Base");
  EXPECT_EQ(circle.RefCount(), 2);
  EXPECT_EQ(circle.Ancestor()->RefCount(), 2);  // each master list counts the classes Circle uses
  EXPECT_EQ(first->Count(), 2);
  EXPECT_EQ(ClassCompilerCache().Count(), FBaseline + 2);
  EXPECT_EQ(Retrieve(second, file, "MISSING"), -1);
  EXPECT_TRUE(circle.IsUpToDate());

  // Taken while one pair, Circle and Base, is alive. The new pair makes it live + 2, and when the
  // old pair goes the count is back at live, with the new pair still held by the third list.
  const int live = TTestParsedClass::LiveCount();
  Rewrite("Shapes.zlb", std::string(kShapes) + "\n", 1000000);
  TMasterClassDeclarationList third;
  TClassDeclaration& fresh = third.GetClass(Retrieve(third, file, "CIRCLE"));
  EXPECT_NE(&fresh, &circle);
  EXPECT_FALSE(circle.IsUpToDate());
  EXPECT_EQ(TTestParsedClass::LiveCount(), live + 2);
  first.reset();
  EXPECT_EQ(circle.RefCount(), 1);
  // From here on circle refers to a destroyed object and must not be used.
  second.Clear();  // the last user of the old ones: they go
  EXPECT_EQ(TTestParsedClass::LiveCount(), live);
  third.Clear();
  EXPECT_EQ(ClassCompilerCache().Count(), FBaseline);
}

TEST_F(ClassCache, AFailingParseLeavesNothingBehind) {
  TEntryFile& file = Open("Shapes.zlb", kShapes);
  const int live = TTestParsedClass::LiveCount();
  TMasterClassDeclarationList list;
  // The body of Broken names Base before it fails, so Base has already been retrieved when the
  // error is thrown.
  EXPECT_THROW(Retrieve(list, file, "BROKEN"), ECompileError);
  EXPECT_EQ(ClassCompilerCache().Count(), FBaseline);  // Base, pulled in, went too
  EXPECT_EQ(TTestParsedClass::LiveCount(), live);
  EXPECT_EQ(list.Count(), 0);
}

TEST_F(ClassCache, ClassesThatUseEachOtherAreUpToDate) {
  TEntryFile& file = Open("Shapes.zlb", kShapes);
  TMasterClassDeclarationList list;
  // Ping and Pong name each other, so both the retrieval and the up-to-date check have to end
  // although the references form a loop.
  TClassDeclaration& ping = list.GetClass(Retrieve(list, file, "PING"));
  TClassDeclaration& pong = *ping.ClassList().Find("pong");
  EXPECT_EQ(pong.ClassList().Find("PING"), &ping);
  EXPECT_TRUE(ping.IsUpToDate());
  EXPECT_TRUE(pong.IsUpToDate());
  // The check must not leave a mark behind in the state of the classes it visited.
  EXPECT_TRUE(ping.State().Empty());
  EXPECT_EQ(list.Count(), 2);
  // Marking Pong is enough to make Ping stale, because a class is current only if the classes it
  // uses are.
  pong.MarkOutOfDate();
  EXPECT_FALSE(ping.IsUpToDate());
  EXPECT_TRUE(list.HasFileChanged());
}

TEST_F(ClassCache, AReloadMarksTheClassesOfTheCompilationOutOfDate) {
  TEntryFile& file = Open("Shapes.zlb", kShapes);
  TMasterClassDeclarationList list;
  TClassDeclaration& circle = list.GetClass(Retrieve(list, file, "CIRCLE"));
  ClassCompilerCache().BeginReload(list, nullptr);
  ClassCompilerCache().EndReload();
  EXPECT_EQ(circle.State(), TClassDeclarationState{cdsOutOfDate});
  TMasterClassDeclarationList next;
  // The file was not rewritten, so only the mark forces a new compilation. The old list still
  // holds circle, so the new declaration cannot have been given the same address.
  EXPECT_NE(&next.GetClass(Retrieve(next, file, "CIRCLE")), &circle);
}

// Runs under the ThreadSanitizer build too.
class ClassCacheThreads : public ClassCache {};

TEST_F(ClassCacheThreads, EightThreadsRetrieveAndReleaseWhileAnotherReloads) {
  std::string text;
  constexpr int kThreads = 8;
  // The Own classes come before Base in the text, so their ancestor is declared further down the
  // file.
  for (int t = 0; t < kThreads; ++t) text += "class Own" + std::to_string(t) + "(Base) {\n}\n";
  text += "class Base {\n}\nclass Shared(Base) {\n}\n";
  TEntryFile& file = Open("Many.zlb", text);
  const int live = TTestParsedClass::LiveCount();
  std::atomic<bool> done{false};
  std::thread reloader([&] {
    while (!done) {
      TMasterClassDeclarationList list;
      Retrieve(list, file, "SHARED");
      ClassCompilerCache().BeginReload(list, nullptr);
      ClassCompilerCache().EndReload();
    }
  });
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // The thread number is captured by value because the loop goes on changing t while the threads
    // run.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 40; ++i) {
        // A new list each round drops its classes at the end of the round, so releases and
        // retrievals keep overlapping between threads.
        TMasterClassDeclarationList list;
        Retrieve(list, file, "SHARED");
        Retrieve(list, file, "OWN" + std::to_string(t));
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  // Set only after all workers have joined, so reloading goes on for as long as any of them is
  // running. The counts below are exact because by then every list is gone.
  done = true;
  reloader.join();
  EXPECT_EQ(ClassCompilerCache().Count(), FBaseline);
  EXPECT_EQ(TTestParsedClass::LiveCount(), live);
}

}  // namespace
}  // namespace zt
