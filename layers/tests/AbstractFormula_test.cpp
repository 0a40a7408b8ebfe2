// The formula object base: binding to entries through a reader that may replace missing ones, the object's section
// of parameter text with nested plug-in and image parameters, parameter identifiers, and what each link leaves.

#include "layers/AbstractFormula.h"

#include <gtest/gtest.h>

#include <fstream>

#include "compiler/runtime/ImageClass.h"
#include "compiler/StorageAllocator.h"
#include "compiler/tests/support/TestEngine.h"
#include "formula/entries/FileManager.h"
#include "foundation/streams/Stream.h"
#include "formula/parameters/Params.h"
#include "foundation/AbortException.h"
#include "foundation/AlignedMemory.h"
#include "layers/tests/LayersTestFiles.h"
#include "layers/tests/support/TestAbstractFormula.h"
#include "values/Animation.h"

namespace zt {
namespace {

using testing::TTestAbstractFormula;
using testing::TTestParReader;

// Objects has a float, a complex, a plug-in, an image and a function parameter. Remembering sizes
// its array by #maxiter, so its data grows with the iteration limit. Nested_Picture declares no
// image parameter itself and reaches one only through its plug-in. Plain has no parameters and no
// GLOBAL section.
const char* const kFormulas = R"(Objects {
init:
  import "PlugIns.zlb"
  Warp w = new @outer
  z = 0
loop:
  z = sqr(z) + w.Apply(#pixel) + @seed
bailout:
  |z| <= @limit
default:
  title = "Objects"
  float param limit
    default = 4.0
  endparam
  complex param seed
    default = (0, 0)
  endparam
  Warp param outer
    default = Warp
    selectable = true
  endparam
  Image param picture
  endparam
  func fn
    default = sqr()
  endfunc
  heading
    caption = "More"
  endheading
}

Remembering {
global:
  float g = #maxiter
init:
  complex past[#maxiter + 1]
  past[0] = g
  z = 0
loop:
  z = sqr(z) + #pixel
bailout:
  |z| <= 4
}

Nested_Picture {
init:
  import "PlugIns.zlb"
  z = 0
loop:
  z = sqr(z) + #pixel
bailout:
  |z| <= 4
default:
  Textured param texture
    default = Textured
  endparam
}

Plain {
loop:
  z = sqr(z) + #pixel
bailout:
  |z| <= 4
}
)";

// A 2 x 1 picture, 24 bits per pixel.
void WriteBitmap(const std::string& path) {
  const unsigned char file[] = {'B', 'M', 62, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0,
                                0, 1, 0, 24, 0, 0, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                0, 0, 0, 0, 255, 255, 255, 255, 0, 0};
  // The temporary stream closes at the end of the statement, so the picture is complete on disk
  // when the function returns. The folder must exist already, since a stream creates none.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file), sizeof file);
}

// Each test gets a new fixture, and so its own Objects.zfm, written before the test body starts.
class AbstractFormula : public test::TLayersTest {
 protected:
  AbstractFormula() { FFile = FFolder.Write("Objects.zfm", kFormulas); }

  // Binds an entry directly, with no parameter text and no reader. Each call gives a separate
  // object with its own parameters, even for the same entry.
  std::unique_ptr<TTestAbstractFormula> Assigned(const std::string& entry = "Objects") {
    auto object = std::make_unique<TTestAbstractFormula>(&FRoot);
    object->AssignFormula(nullptr, FFile, entry, nullptr, TFormulaAssignContext::facFormulaParameters);
    return object;
  }
  // Reads Body into a new object.
  std::unique_ptr<TTestAbstractFormula> Read(const std::string& body, TTestParReader* reader = nullptr) {
    auto object = std::make_unique<TTestAbstractFormula>(&FRoot);
    TTestParReader own(body);
    // A reader passed in wins over Body. Tests that look at its Calls or queue Replacements put
    // the text in the reader, and may leave Body empty.
    object->LoadFromPar(reader ? *reader : own);
    return object;
  }
  // Ends right after the entry key with a line break, so a test can append indented parameter
  // keys. They have to follow the entry to be applied.
  std::string Head(const std::string& entry = "Objects") const {
    return "formula:\n  filename=\"" + FFile + "\"\n  entry=\"" + entry + "\"\n";
  }
  // The id must name an existing parameter, because the result of the lookup is dereferenced. A
  // parameter of another kind makes the cast throw std::bad_cast. Image parameters are class
  // parameters too, so "picture" works here.
  static TClassParam& PlugIn(TAbstractFormula& object, const std::string& id) {
    return dynamic_cast<TClassParam&>(*object.GetParamFromId(id));
  }

  std::string FFile;
};

// The object gets settings that differ from its defaults at several nesting levels, then goes to
// text, into a new object and to text again. Comparing whole texts also catches a lost setting
// that the list of expected items does not name.
TEST_F(AbstractFormula, ASectionWrittenReadAndWrittenAgainGivesTheSameText) {
  auto object = Assigned();
  ASSERT_FALSE(object->ContainsErrors());
  object->SetCaption("Mine");
  SetAnimatedValueText(object->GetParamFromId("seed")->ValueInterface(), "1/2@#0LL3/-4@#480");
  TClassParam& inner = PlugIn(*object, "outer/inner");
  // With a plug-in parameter as the fourth argument, the class is bound to that parameter and the
  // object's own entry stays. The value of deeper is set afterwards through its path, so it lands
  // in the DoubleScale just assigned.
  object->AssignFormula(nullptr, "PlugIns.zlb", "DoubleScale", &inner, TFormulaAssignContext::facFormulaParameters);
  dynamic_cast<TFloatParam&>(*object->GetParamFromId("outer/inner/deeper")).Value().SetValue("2.5");
  // The function is chosen by its index but written by name: 3 becomes f_outer.fn=asinh, while the
  // untouched outermost function gives f_fn=sqr.
  dynamic_cast<TFuncParam&>(*object->GetParamFromId("outer/fn")).Value().SetValue(3);
  PlugIn(*object, "outer").SetExpanded(true);
  std::filesystem::create_directories(FFolder.Path("images/sub"));
  WriteBitmap(FFolder.Path("images/sub/dot.bmp"));
  PlugIn(*object, "picture").SetValue(CreateImageReference(FFolder.Path("images/sub/dot.bmp")));
  object->Note = "kept";

  const std::string text = Section(*object, {TFormulaSaveOption::fsSaveFormulaUIState});
  // Only the search for items uses the unwrapped form; the copy is read from the text as it was
  // written.
  const std::string items = Unwrapped(text);
  // The slashes of a parameter identifier become dots in a key: outer/inner/deeper is written as
  // p_outer.inner.deeper. Functions take the prefix f_ instead of p_, and a plug-in's value is its
  // file and class joined by a colon.
  for (const std::string& expected :
       {std::string("caption=\"Mine\""), std::string("note=\"kept\""), std::string("p_seed=1/2@#0LL3/-4@#480"),
        "p_outer=\"" + Corpus("PlugIns.zlb") + ":Warp\"", std::string("p_outer.#expanded=yes"),
        "p_outer.inner=\"" + Corpus("PlugIns.zlb") + ":DoubleScale\"", std::string("p_outer.inner.deeper=2.5"),
        std::string("f_outer.fn=asinh"), std::string("f_fn=sqr"),
        "p_picture=\"" + FFolder.Path("images/sub/dot.bmp") + "\""}) {
    EXPECT_NE(items.find(expected), std::string::npos) << expected << " in\n" << text;
  }

  auto copy = Read(text);
  EXPECT_EQ(copy->Caption(), "Mine");
  EXPECT_EQ(copy->Note, "kept");
  EXPECT_TRUE(copy->HasImageParams());
  EXPECT_EQ(Section(*copy, {TFormulaSaveOption::fsSaveFormulaUIState}), text);
  // Without the interface state no expanded flags; the caption only while it differs from the title.
  EXPECT_EQ(Section(*copy).find("#expanded"), std::string::npos);
  copy->SetCaption("Objects");
  EXPECT_EQ(Section(*copy).find("caption"), std::string::npos);
  // With fsSaveCaption the caption is written even though it equals the title, which the line
  // above shows being left out by default.
  EXPECT_NE(Section(*copy, {TFormulaSaveOption::fsSaveCaption}).find("caption=\"Objects\""), std::string::npos);
}

TEST_F(AbstractFormula, RelativePathsLeaveTheFolderOutsideOfPicturesOutsideTheImageFolder) {
  auto object = Assigned();
  std::filesystem::create_directories(FFolder.Path("images"));
  WriteBitmap(FFolder.Path("images/in.bmp"));
  WriteBitmap(FFolder.Path("out.bmp"));
  // With this option the formula file is written by its bare name, and a picture in the image
  // folder relative to that folder: images/in.bmp becomes in.bmp.
  const TFormulaSaveOptions relative{TFormulaSaveOption::fsSaveRelativePaths};
  PlugIn(*object, "picture").SetValue(CreateImageReference(FFolder.Path("images/in.bmp")));
  std::string text = Unwrapped(Section(*object, relative));
  EXPECT_NE(text.find("filename=\"Objects.zfm\""), std::string::npos) << text;
  EXPECT_NE(text.find("p_picture=\"in.bmp\""), std::string::npos) << text;
  // Read back, the name alone is found in the image folder.
  auto copy = Read(Head() + "  p_picture=\"in.bmp\"\n");
  // ASSERT rather than EXPECT, because the next line dereferences the pointer.
  ASSERT_NE(GetImageParamClass(PlugIn(*copy, "picture")), nullptr);
  EXPECT_EQ(GetImageParamClass(PlugIn(*copy, "picture"))->ImageFileName(), FFolder.Path("images/in.bmp"));

  // out.bmp lies beside the image folder, not in it. A bare name would be looked for in the image
  // folder on reading and not be found, so the full path is kept despite the option.
  PlugIn(*object, "picture").SetValue(CreateImageReference(FFolder.Path("out.bmp")));
  text = Unwrapped(Section(*object, relative));
  EXPECT_NE(text.find("p_picture=\"" + FFolder.Path("out.bmp") + "\""), std::string::npos) << text;
}

TEST_F(AbstractFormula, RelativePictureNamesAreLookedForInTheImageFolderOnly) {
  std::filesystem::create_directories(FFolder.Path("images/deep"));
  WriteBitmap(FFolder.Path("images/deep/found.bmp"));
  // This picture lies outside the image folder. It is the bait for the last part, where its own
  // folder becomes the current one.
  WriteBitmap(FFolder.Path("here.bmp"));
  // A separator written the other system's way, and a picture in a subfolder.
  auto object = Read(Head() + "  p_picture=\"deep\\found.bmp\"\n");
  ASSERT_NE(GetImageParamClass(PlugIn(*object, "picture")), nullptr);
  EXPECT_EQ(GetImageParamClass(PlugIn(*object, "picture"))->ImageFileName(), FFolder.Path("images/deep/found.bmp"));
  // Without an image folder a relative name is not looked for in the current folder.
  ConfigManager()->Folder().SetFolders(TFolderType::foImage, {});
  // The current folder belongs to the whole process, so it is put back at the end. EXPECT_THROW
  // does not leave the test when it fails, so the restoring line is still reached.
  const std::filesystem::path current = std::filesystem::current_path();
  std::filesystem::current_path(FFolder.Path());
  TTestParReader reader(Head() + "  p_picture=\"here.bmp\"\n");
  EXPECT_THROW(Read({}, &reader), EAbortException);
  std::filesystem::current_path(current);
}

TEST_F(AbstractFormula, EdgeCasesOfReadingASection) {
  struct TCase {
    const char* Name;
    std::string Body;
    std::string Caption;
    std::string Limit;  // the value of p_limit afterwards; empty for an empty object
    std::vector<std::string> Calls;
  };
  const std::string file = FFile;
  // The entry key does the binding, so order matters: p_limit=9 before it leaves the default 4,
  // after it gives 9. A key that cannot be applied is reported and reading goes on, so p_limit=7
  // after an undeclared key still counts. Captions work the other way round: "Mine" before the
  // entry is kept, while "late" after it has no effect and the title stays.
  const TCase cases[] = {
      {"filename without entry", "formula:\n  filename=\"" + file + "\"\n  p_limit=9\n", "(None)", "", {}},
      {"keys before the entry are ignored", "formula:\n  p_limit=9\n  filename=\"" + file + "\"\n  entry=\"Objects\"\n",
       "Objects", "4", {}},
      {"keys after it applied", Head() + "  p_limit=9\n", "Objects", "9", {}},
      {"an undeclared key is reported, the rest read", Head() + "  p_nothing=1\n  p_limit=7\n", "Objects", "7",
       {"InvalidParameter " + file + " Objects nothing"}},
      {"a value that does not read is reported", Head() + "  p_limit=abc\n  caption=\"late\"\n", "Objects", "4",
       {"InvalidParameter " + file + " Objects limit"}},
      {"a caption", "formula:\n  caption=\"Mine\"\n  filename=\"" + file + "\"\n  entry=\"Objects\"\n", "Mine", "4",
       {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TTestParReader reader(c.Body);
    auto object = Read(c.Body, &reader);
    EXPECT_EQ(object->Caption(), c.Caption);
    EXPECT_EQ(reader.Calls, c.Calls);
    if (c.Limit.empty()) {
      EXPECT_TRUE(object->None());
      EXPECT_EQ(object->Params().Count(), 0);
    } else {
      EXPECT_EQ(dynamic_cast<TFloatParam&>(*object->GetParamFromId("limit")).Value().Value(), c.Limit);
    }
  }
  // An empty object read without an entry loses a caption it was given.
  auto empty = std::make_unique<TTestAbstractFormula>(&FRoot);
  empty->SetCaption("Mine");
  // The text brings a caption as well, and it is dropped too: neither "Mine" nor "Other" is left.
  TTestParReader noEntry("formula:\n  caption=\"Other\"\n");
  empty->LoadFromPar(noEntry);
  EXPECT_EQ(empty->Caption(), "(None)");
  // Another label is an invalid entry.
  EXPECT_THROW(Read("inside:\n  filename=\"" + file + "\"\n  entry=\"Objects\"\n"), EInvalidParFile);
  // A failure while applying the kind's own settings is one too.
  auto object = std::make_unique<TTestAbstractFormula>(&FRoot);
  // The switch has to be set before loading, so the object is made here and not by Read, which
  // creates its own.
  object->FailApply = true;
  TTestParReader reader(Head());
  EXPECT_THROW(object->LoadFromPar(reader), EInvalidParFile);
}

TEST_F(AbstractFormula, ACompileErrorIsReportedAndTheEntryStaysBound) {
  // The sum lacks its right operand, so the entry is found but does not compile.
  const std::string broken = FFolder.Write("Broken.zfm", "Broken {\nloop:\n  z = sqr(z) +\nbailout:\n  |z| < 4\n}\n");
  TTestParReader reader("formula:\n  filename=\"" + broken + "\"\n  entry=\"Broken\"\n  p_x=1\n");
  auto object = Read({}, &reader);
  EXPECT_TRUE(object->ContainsErrors());
  EXPECT_EQ(object->Entry(), "Broken");
  // Reading continues past the compile error: the formula is reported first, then p_x, which the
  // broken entry does not declare.
  EXPECT_EQ(reader.Calls, (std::vector<std::string>{"InvalidFormula " + broken + " Broken",
                                                    "InvalidParameter " + broken + " Broken x"}));
}

TEST_F(AbstractFormula, AMissingEntryAsksTheReaderWhoseReplacementIsSearchedAgain) {
  // A plug-in named with a drive letter: split at the last colon, the path keeps its drive.
  TTestParReader reader(Head() + "  p_outer=\"C:\\Lib\\PlugIns.zlb:Warp\"\n");
  // The replacement is searched for like the original name, so the bare file name ends up at the
  // corpus file.
  reader.Replacements.push_back({"PlugIns.zlb", "Warp"});
  auto object = Read({}, &reader);
  ASSERT_EQ(reader.Calls.size(), 1u);
  // The request carries the path up to the last colon and the class after it, then ends with the
  // inheritance of the parameter's class. For the formula itself, further down, that last part is
  // empty.
  EXPECT_EQ(reader.Calls[0], "GetValidEntry C:\\Lib\\PlugIns.zlb Warp 8 " +
                                 PlugIn(*object, "outer").ClassInfo().Inheritance());
  EXPECT_EQ(PlugIn(*object, "outer").Value().ClassDecl()->FileName(), Corpus("PlugIns.zlb"));

  // The formula itself, replaced by a relative name found in the formula folder's tree.
  const std::string moved = FFolder.Write("elsewhere.zfm", kFormulas);
  TTestParReader second("formula:\n  filename=\"gone.zfm\"\n  entry=\"Objects\"\n");
  // A replacement may change the entry as well as the file: Objects in gone.zfm becomes Plain in
  // the other file, and the object reports the new names.
  second.Replacements.push_back({moved, "Plain"});
  object = Read({}, &second);
  EXPECT_EQ(second.Calls, std::vector<std::string>{"GetValidEntry gone.zfm Objects 4 "});
  EXPECT_EQ(object->FileName(), moved);
  EXPECT_EQ(object->Entry(), "Plain");
}

TEST_F(AbstractFormula, ADeclinedReplacementAbandonsTheLoadNamingTheEntry) {
  // One case each for the formula entry, a plug-in and a picture. No replacement is queued, so the
  // reader is asked once, declines, and the load is abandoned.
  const struct {
    std::string Body;
    std::string Message;
  } cases[] = {
      {"formula:\n  filename=\"" + FFile + "\"\n  entry=\"Nowhere\"\n", "Could not find 'Nowhere' in '"},
      {Head() + "  p_outer=\"PlugIns.zlb:Missing\"\n", "Could not find plug-in 'Missing' in '"},
      {Head() + "  p_picture=\"none.bmp\"\n", "Could not find none.bmp"},
  };
  for (const auto& c : cases) {
    TTestParReader reader(c.Body);
    try {
      Read({}, &reader);
      ADD_FAILURE() << "no abort for " << c.Body;
    } catch (const EAbortException& error) {
      // Searching backwards from position 0 can match only at the start, so this tests the
      // beginning of the message and leaves what follows open.
      EXPECT_EQ(std::string(error.what()).rfind(c.Message, 0), 0u) << error.what();
    }
    EXPECT_EQ(reader.Calls.size(), 1u);
  }
}

TEST_F(AbstractFormula, AReplacementThatRepeatsOneTriedEndsTheSearch) {
  // A reader that keeps naming the same missing entry (or picture) is not asked for ever.
  for (const std::string& body : {"formula:\n  filename=\"" + FFile + "\"\n  entry=\"Nowhere\"\n",
                                  Head() + "  p_picture=\"none.bmp\"\n"}) {
    TTestParReader reader(body);
    const bool picture = body.find("none.bmp") != std::string::npos;
    // Entry: Nowhere fails (call 1, answer Elsewhere), Elsewhere fails (call 2, answer Nowhere),
    // Nowhere is searched once more and fails (call 3), and the same answer ends it. Picture:
    // none.bmp fails (call 1, answer the formula file), that gives no picture (call 2), and
    // none.bmp again ends it at once.
    reader.Replacements.push_back({FFile, picture ? "" : "Elsewhere"});
    // Far more answers are queued than are used. An empty queue would abort the load too, so the
    // call count is what shows that the repetition ended the search.
    for (int i = 0; i < 50; ++i) reader.Replacements.push_back({picture ? "none.bmp" : FFile, picture ? "" : "Nowhere"});
    EXPECT_THROW(Read({}, &reader), EAbortException);
    // An entry is searched once more after the reader named it again (it may have installed it there).
    EXPECT_EQ(reader.Calls.size(), picture ? 2u : 3u) << body;
  }
}

TEST_F(AbstractFormula, AFileChangedUnderTheReadIsReadAgainWithoutAskingTheReader) {
  // An in-memory file whose entry moved after its scan: reading the entry's body finds other bytes.
  TVirtualAccount& account = FileManager().AddVirtualAccount();
  TVirtualEntryFile& file = account.GetVirtualFile("moving.zfm");
  const auto save = [&](const std::string& identifier, const std::string& body) {
    TMemoryStream stream;
    stream.WriteBuffer(body.data(), static_cast<std::int64_t>(body.size()));
    // Writing left the position at the end of the stream, so it is set back before the entry is
    // taken from it.
    stream.SetPosition(0);
    file.SaveEntry(stream, identifier, {}, TEntrySaveCompression::ecUncompressed, TEntryKind::ekEntry);
  };
  const std::string plain = "loop:\n  z = sqr(z) + #pixel\nbailout:\n  |z| <= 4\n";
  // The padding pushes Plain more than 400 bytes into the file. The storage put in later is only
  // 58 bytes long, with Plain at its start, so the position found by the scan lies beyond the end.
  save("Padding", std::string(400, ';') + "\n");
  save("Plain", plain);
  // The storage is replaced behind the scan's back: the entry now lies where the padding was.
  const std::string moved = "Plain {\n" + plain + "}\n";
  file.Stream().Clear();
  file.Stream().WriteBuffer(moved.data(), static_cast<std::int64_t>(moved.size()));
  TTestParReader reader("formula:\n  filename=\"" + file.FileName() + "\"\n  entry=\"Plain\"\n");
  auto object = Read({}, &reader);
  EXPECT_EQ(reader.Calls, std::vector<std::string>{});
  EXPECT_FALSE(object->ContainsErrors());
  // A compiled LOOP section shows that the body was read from its new place, not just that the
  // name was known.
  EXPECT_NE(object->BackEnd().GetCompiledSection("LOOP"), nullptr);
  FileManager().RemoveVirtualAccount(account);
}

TEST_F(AbstractFormula, ParameterIdentifiersNameNestedParametersAndFunctions) {
  auto object = Assigned();
  TParam* deeper = object->GetParamFromId("outer/inner/deeper");
  ASSERT_NE(deeper, nullptr);
  EXPECT_EQ(deeper->Info().Name(), "deeper");
  EXPECT_EQ(object->GetIdFromParam(*deeper), "outer/inner/deeper");
  TParam* fn = object->GetParamFromId("outer/fn");
  ASSERT_NE(fn, nullptr);
  EXPECT_EQ(fn->Specifier(), tyFunction);
  EXPECT_EQ(object->GetIdFromParam(*fn), "outer/fn");
  // Two lookups give the same pointer: a lookup finds the parameter the object holds and does not
  // make a new one.
  EXPECT_EQ(object->GetParamFromId("fn"), object->GetParamFromId("fn"));
  EXPECT_NE(object->GetParamFromId("fn"), nullptr);
  // A path that steps into something without parameters, such as limit/deeper or one level below
  // deeper, gives null just as an unknown name does.
  for (const char* missing : {"outer/nothing", "limit/deeper", "nothing", "outer/inner/deeper/more"}) {
    EXPECT_EQ(object->GetParamFromId(missing), nullptr) << missing;
  }
  auto other = Assigned();
  // The parameter belongs to another object bound to the same entry. A parameter is recognised by
  // identity, not by name, so the answer is empty although this object has a limit too.
  EXPECT_EQ(object->GetIdFromParam(*other->GetParamFromId("limit")), "");
}

TEST_F(AbstractFormula, EveryRelinkRebuildsTheGlobalRoutineAndTheDataFigures) {
  auto object = Assigned("Remembering");
  ASSERT_FALSE(object->ContainsErrors());
  object->Constants().SetMaxIter(100);
  EXPECT_GT(object->GlobalRoutine().RoutineSize(), 0);
  const std::int64_t small = object->DataSize();
  // The array holds #maxiter + 1 complex values, 101 of them at 100 iterations. At 16 bytes each
  // that is 1616, just over the bound of 1600.
  EXPECT_GT(small, 100 * 16);
  EXPECT_EQ(object->RunTimeError(), TRunTimeError::reNone);
  object->Constants().SetMaxIter(1000);
  EXPECT_GT(object->DataSize(), small);
  EXPECT_GT(object->GlobalRoutine().RoutineSize(), 0);
  // More iterations than the instance data can hold.
  object->Constants().SetMaxIter(2000000000);
  // About two billion elements of 16 bytes would need some 32 GB. The failure is kept as a state
  // of the object and not thrown, and the next relink with a smaller limit clears it and gives the
  // old size again.
  EXPECT_EQ(object->RunTimeError(), TRunTimeError::reStorageExceeded);
  object->Constants().SetMaxIter(100);
  EXPECT_EQ(object->RunTimeError(), TRunTimeError::reNone);
  EXPECT_EQ(object->DataSize(), small);

  // The GLOBAL routine runs once per strip with the thread's record.
  testing::TTestEngine engine(object->FloatConfig());
  // The order matters: the block is sized by the current DataSize, initialized, and hung on the
  // record before the routine runs, since the GLOBAL code stores its variable through the record.
  // Afterwards it is finalized before it is freed.
  void* data = AllocData(static_cast<std::uint64_t>(object->DataSize()));
  object->BackEnd().InstanceAllocator().InitializeData(data, nullptr);
  engine.Record()->FormData = data;
  object->ExecuteGlobalCode(engine.Record());
  object->BackEnd().InstanceAllocator().FinalizeData(data);
  FreeData(data);

  object->AssignFormula(nullptr, FFile, "Plain", nullptr, TFormulaAssignContext::facFormulaParameters);
  EXPECT_EQ(object->GlobalRoutine().RoutineSize(), 0);
  EXPECT_FALSE(object->HasImageParams());
  // Plain has no GLOBAL section, so there is no routine to run and the call must simply return.
  object->ExecuteGlobalCode(engine.Record());
  // A picture at any depth of plug-in parameters counts.
  object->AssignFormula(nullptr, FFile, "Nested_Picture", nullptr, TFormulaAssignContext::facFormulaParameters);
  EXPECT_TRUE(object->HasImageParams());
}

TEST_F(AbstractFormula, PrepareCalculationRelinksOnceForBothChanges) {
  auto object = Assigned("Plain");
  // Drops the events recorded while the entry was assigned, so that the list compared below holds
  // those of PrepareCalculation alone.
  object->TakeEvents();
  TFloatConfiguration floatConfig;
  floatConfig.SetPrecision(fpExtended);
  TFormulaConstants constants;
  constants.SetMaxIter(321);
  constants.SetWidth(640);
  object->PrepareCalculation(floatConfig, constants);
  EXPECT_EQ(object->FloatConfig().Precision(), fpExtended);
  EXPECT_EQ(object->Constants().MaxIter(), 321);
  // Precision and constants both changed, yet there is one link and one recalculation between a
  // single start and end. The second call brings the same values and causes no event.
  EXPECT_EQ(object->TakeEvents(), (std::vector<std::string>{"start", "link", "recalculate ", "end"}));
  object->PrepareCalculation(floatConfig, constants);
  EXPECT_EQ(object->TakeEvents(), std::vector<std::string>{});
}

TEST_F(AbstractFormula, APlugInSectionCarriesOnePlugInWithItsParameters) {
  auto object = Assigned();
  TClassParam& outer = PlugIn(*object, "outer");
  object->AssignFormula(nullptr, "PlugIns.zlb", "DoubleScale", &PlugIn(*object, "outer/inner"),
                        TFormulaAssignContext::facFormulaParameters);
  dynamic_cast<TFloatParam&>(*object->GetParamFromId("outer/inner/deeper")).Value().SetValue("3");
  TParWriter writer;
  // The section describes the plug-in as if it stood alone, so keys start below it: p_inner.deeper
  // here, where a formula section has p_outer.inner.deeper. Files are named without their folder.
  object->SaveClassToPar(writer, outer);
  writer.WriteEnd();
  const std::string text = writer.GetRawText();
  const std::string items = Unwrapped(text);
  for (const char* expected : {"plugin:", "filename=\"PlugIns.zlb\"", "class=\"Warp\"",
                               "p_inner=\"PlugIns.zlb:DoubleScale\"", "p_inner.#expanded=", "p_inner.deeper=3"}) {
    EXPECT_NE(items.find(expected), std::string::npos) << expected << " in\n" << text;
  }
  auto copy = Assigned();
  TTestParReader reader(text);
  copy->LoadClassFromPar(reader, PlugIn(*copy, "outer"));
  EXPECT_EQ(reader.Calls, std::vector<std::string>{});
  // A newly assigned object has 1 here, so the 3 can only have come from the text.
  EXPECT_EQ(dynamic_cast<TFloatParam&>(*copy->GetParamFromId("outer/inner/deeper")).Value().Value(), "3");
  TParWriter again;
  copy->SaveClassToPar(again, PlugIn(*copy, "outer"));
  again.WriteEnd();
  EXPECT_EQ(again.GetRawText(), text);

  // A setting that is no parameter key, another label, and a class of another line are errors of the text.
  for (const std::string& body : {std::string("plugin:\n  filename=\"PlugIns.zlb\"\n  class=\"Warp\"\n  x=1\n"),
                                  std::string("formula:\n  filename=\"PlugIns.zlb\"\n  class=\"Warp\"\n")}) {
    TTestParReader wrong(body);
    EXPECT_THROW(copy->LoadClassFromPar(wrong, PlugIn(*copy, "outer")), EInvalidParFile) << body;
  }
  // Offset exists in the file but does not fit the class the parameter asks for. Loading the
  // plug-in section throws for this, while a formula section reports it and keeps the default
  // Warp.
  TTestParReader other("plugin:\n  filename=\"PlugIns.zlb\"\n  class=\"Offset\"\n");
  EXPECT_THROW(copy->LoadClassFromPar(other, PlugIn(*copy, "outer")), EClassIncompatibleError);
  // Inside a formula section the same class is only reported.
  TTestParReader inside(Head() + "  p_outer=\"PlugIns.zlb:Offset\"\n");
  auto third = Read({}, &inside);
  EXPECT_EQ(inside.Calls, std::vector<std::string>{"InvalidFormula " + Corpus("PlugIns.zlb") + " Offset"});
  EXPECT_EQ(PlugIn(*third, "outer").Value().ClassDecl()->Identifier(), "Warp");
  // Without the class the plug-in goes back to its default.
  TTestParReader partial("plugin:\n  filename=\"PlugIns.zlb\"\n");
  copy->LoadClassFromPar(partial, PlugIn(*copy, "outer"));
  // The third object still holds the default plug-in, since its replacement was refused, and so
  // serves as the measure. In the copy, deeper falls back from 3 to its default 1.
  EXPECT_EQ(PlugIn(*copy, "outer").Params().Count(), PlugIn(*third, "outer").Params().Count());
  EXPECT_EQ(dynamic_cast<TFloatParam&>(*copy->GetParamFromId("outer/inner/deeper")).Value().Value(), "1");
}

}  // namespace
}  // namespace zt
