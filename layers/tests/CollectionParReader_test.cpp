// The parameter-entry readers: reading an entry of a file, a stream or clipboard text; installing the entries a
// parameter text embeds into the user's formula files (and never outside them); collecting errors and warnings.

#include "layers/CollectionParReader.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "formula/entries/EntryFiles.h"
#include "foundation/AbortException.h"
#include "foundation/streams/Stream.h"
#include "layers/tests/LayersTestFiles.h"
#include "layers/tests/support/TestAbstractFormula.h"

namespace zt {
namespace {

using testing::TTestAbstractFormula;

// Bodies hold their own CR LF line ends and no braces, since EntryText adds those. kSpiral and
// kUsersSpiral differ in the loop and in the bailout (4 against 16), so comparing the stored body
// shows which copy a file holds.
const char* const kSpiral = "loop:\r\n  z = sqr(z) + #pixel\r\nbailout:\r\n  |z| <= 4\r\n";
const char* const kUsersSpiral = "loop:\r\n  z = z * z + #pixel\r\nbailout:\r\n  |z| <= 16\r\n";
const char* const kCircle = "public:\r\n  func Apply(complex p)\r\n    return p\r\n  endfunc\r\n";

// An entry's identifier, kind and body.
struct TStoredEntry {
  std::string Identifier;
  TEntryKind Kind;
  std::string Body;
  // Compares all three members, so EXPECT_EQ on two vectors checks identifiers, kinds, bodies and
  // the order of entries at once.
  bool operator==(const TStoredEntry&) const = default;
};

// A class entry gets the word "class " in front: Circle becomes "class Circle {", its body, then
// "}" and a blank line. The body must end with its own line break, or the closing brace would join
// its last line.
std::string EntryText(const TStoredEntry& entry) {
  return (entry.Kind == TEntryKind::ekClass ? "class " : "") + entry.Identifier + " {\r\n" + entry.Body + "}\r\n\r\n";
}

class CollectionParReader : public test::TLayersTest {
 protected:
  // The formula folder is "formulas"; "outside" is its sibling in the same scratch folder, so a
  // file that escapes through ".." or a link lands where a test can see it. Both must exist before
  // a test writes files or makes the link.
  CollectionParReader() {
    std::filesystem::create_directories(FFolder.Path("formulas/sub"));
    std::filesystem::create_directories(FFolder.Path("outside"));
    ConfigManager()->Folder().SetFolders(TFolderType::foFormula, Formulas() + "/");
  }

  // An empty name yields the folder itself without a trailing slash, which is why callers that set
  // the formula folder append "/".
  std::string Formulas(const std::string& name = {}) const {
    return FFolder.Path("formulas") + (name.empty() ? "" : "/" + name);
  }

  // A parameter entry "Fractal" whose formula is Entry of FileName, followed by Embedded.
  static std::string ParameterText(const std::string& fileName, const std::string& entry,
                                   const std::vector<TStoredEntry>& embedded) {
    // The file name goes between the quotes unchanged, without escaping, so backslashes and ".."
    // reach the reader exactly as a test gives them.
    std::string text = "Fractal {\r\nformula:\r\n  filename=\"" + fileName + "\"\r\n  entry=\"" + entry + "\"\r\n}\r\n\r\n";
    for (const TStoredEntry& e : embedded) text += EntryText(e);
    return text;
  }

  // Reads the file back through TEntryReader, bodies included, and returns its entries in index
  // order, so expectations depend on their position in the file too.
  static std::vector<TStoredEntry> Entries(const std::string& path) {
    std::vector<TStoredEntry> entries;
    auto file = TEntryReader::CreateFromFile(path, elLoadContents);
    for (std::int32_t i = 0; i < file->Count(); ++i) {
      TEntryData& data = file->GetEntryData(i);
      entries.push_back({data.Identifier(), data.Kind(), data.Contents()});
    }
    return entries;
  }

  // Loads the formula of a parameter text through a reporting reader.
  std::unique_ptr<TTestAbstractFormula> Load(TReportingParReader& reader) {
    // Exceptions from LoadFromPar pass through to the caller; the tests of refused and missing
    // entries rely on that. The caller owns the returned object.
    auto object = std::make_unique<TTestAbstractFormula>(&FRoot);
    object->LoadFromPar(reader);
    return object;
  }
};

// Folders are cut at either kind of slash and blanks in the file name become underscores; the
// blank in "/home/a b" goes away with its folder. An empty entry name leaves just the prefix,
// which a later test uses to build identifiers by hand.
TEST(ParEntryIdentifier, NamesTheFileWithoutFoldersAndBlanks) {
  EXPECT_EQ(ParEntryIdentifier("my formulas.zfm", "Spiral", false), "my_formulas.zfm:Spiral");
  EXPECT_EQ(ParEntryIdentifier("/home/a b/shapes.zlb", "Circle", true), "shapes.zlb:class:Circle");
  EXPECT_EQ(ParEntryIdentifier("C:\\Formulas\\old one.zcl", "Rings", false), "old_one.zcl:Rings");
  EXPECT_EQ(ParEntryIdentifier("shapes.zlb", "", true), "shapes.zlb:class:");
}

TEST_F(CollectionParReader, AnEmbeddedEntryIsInstalledIntoTheFormulaFolderAndFoundOnTheSecondSearch) {
  // The present form of the identifier and the older one.
  const struct {
    std::string File;
    std::string Identifier;
  } cases[] = {{"my formulas.zfm", "my_formulas.zfm:Spiral"}, {"older formulas.zfm", "FRM:Spiral"}};
  // Each case names its own file, so what the first one installs cannot satisfy the second.
  // "FRM:Spiral" carries no file name at all, yet the entry must still go into the file the
  // formula names.
  for (const auto& c : cases) {
    TReportingParReader reader(TParEntrySource::CreateFromClipboard(
        ParameterText(c.File, "Spiral", {{c.Identifier, TEntryKind::ekEntry, kSpiral}})));
    auto object = Load(reader);
    // The parameter text gives a bare file name; after loading, the object holds the full path of
    // the file in the formula folder.
    EXPECT_EQ(object->FileName(), Formulas(c.File)) << c.Identifier;
    EXPECT_EQ(object->Entry(), "Spiral");
    EXPECT_FALSE(object->ContainsErrors());
    // The prefix is dropped on installing: "my_formulas.zfm:Spiral" is stored as plain "Spiral",
    // the name the formula asks for.
    EXPECT_EQ(Entries(Formulas(c.File)), (std::vector<TStoredEntry>{{"Spiral", TEntryKind::ekEntry, kSpiral}}));
    EXPECT_TRUE(reader.Errors().empty());
  }
}

TEST_F(CollectionParReader, TheUsersOwnEntryIsNeverOverwritten) {
  // The user's file has to exist before loading, with the same entry name as the embedded copy but
  // another body; otherwise an overwrite would leave no trace.
  FFolder.Write("formulas/my formulas.zfm", EntryText({"Spiral", TEntryKind::ekEntry, kUsersSpiral}));
  TReportingParReader reader(TParEntrySource::CreateFromClipboard(ParameterText(
      "my formulas.zfm", "Spiral", {{"my_formulas.zfm:Spiral", TEntryKind::ekEntry, kSpiral}})));
  // Found at once, and asked for directly: the reader installs nothing.
  auto object = Load(reader);
  EXPECT_EQ(object->FileName(), Formulas("my formulas.zfm"));
  // GetValidEntry takes the file name by reference and replaces the bare name with the full path
  // of the file it found.
  std::string fileName = "my formulas.zfm", entry = "Spiral";
  EXPECT_TRUE(reader.GetValidEntry(fileName, entry, TFileTypeId::fiFormula, {}));
  EXPECT_EQ(fileName, Formulas("my formulas.zfm"));
  EXPECT_EQ(Entries(Formulas("my formulas.zfm")),
            (std::vector<TStoredEntry>{{"Spiral", TEntryKind::ekEntry, kUsersSpiral}}));
}

TEST_F(CollectionParReader, WithoutAnEmbeddedCopyTheAnswerIsNoAndAnAbort) {
  TReportingParReader reader(TParEntrySource::CreateFromClipboard(
      ParameterText("my formulas.zfm", "Spiral", {{"other.zfm:Spiral", TEntryKind::ekEntry, kSpiral}})));
  std::string fileName = "my formulas.zfm", entry;
  // The embedded entry belongs to "other.zfm", so its prefix does not match. Asked directly, the
  // reader answers false; a whole load turns the same answer into EAbortException. Neither may
  // leave a new file behind.
  EXPECT_FALSE(reader.GetValidEntry(fileName, entry, TFileTypeId::fiFormula, {}));
  EXPECT_THROW(Load(reader), EAbortException);
  EXPECT_FALSE(std::filesystem::exists(Formulas("my formulas.zfm")));
}

TEST_F(CollectionParReader, ClassEntriesAreInstalledIntoTheirLibrary) {
  const std::vector<TStoredEntry> installed = {{"Circle", TEntryKind::ekClass, kCircle},
                                               {"Square", TEntryKind::ekClass, kCircle}};
  const struct {
    std::string Name;      // as the formula names the library
    std::string Existing;  // a library already there (relative to the scratch folder), or none
    std::string Target;    // where the classes go
  } cases[] = {
      // A library named by a path outside the formula folder gets its classes under its name in the folder.
      {FFolder.Path("outside/shapes1.zlb"), "", Formulas("shapes1.zlb")},
      {"shapes2.zlb", "formulas/sub/shapes2.zlb", Formulas("sub/shapes2.zlb")},
      {"shapes3.zlb", "", Formulas("shapes3.zlb")},
      {"sub\\shapes4.zlb", "", Formulas("sub/shapes4.zlb")},
      {Formulas("sub/shapes5.zlb"), "", Formulas("sub/shapes5.zlb")},
  };
  // The cases share one formula folder, so each has its own library name; a class installed by one
  // round would otherwise count as already present in the next.
  for (const auto& c : cases) {
    // The existing library starts with Square alone, which the parameter text embeds as well.
    if (!c.Existing.empty()) FFolder.Write(c.Existing, EntryText({"Square", TEntryKind::ekClass, kCircle}));
    // The prefix is matched without regard to case; another library's classes stay out.
    std::string upper = ParEntryIdentifier(c.Name, "", true);
    // Gives a prefix such as "SHAPES2.ZLB:CLASS:"; "Square" is added afterwards and keeps its
    // case. The cast to unsigned char is needed because toupper is undefined for negative values
    // other than EOF.
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    TReportingParReader reader(TParEntrySource::CreateFromClipboard(
        ParameterText("x.zfm", "X", {{ParEntryIdentifier(c.Name, "Circle", true), TEntryKind::ekClass, kCircle},
                                     {upper + "Square", TEntryKind::ekClass, kCircle},
                                     {"other.zlb:class:Line", TEntryKind::ekClass, kCircle}})));
    std::string name = c.Name;
    reader.AdjustEntryFile(name);
    // The name must come back as the formula wrote it, even when the classes went to another path.
    EXPECT_EQ(name, c.Name);
    const std::vector<TStoredEntry> expected =
        c.Existing.empty() ? installed : std::vector<TStoredEntry>{installed[1], installed[0]};
    EXPECT_EQ(Entries(c.Target), expected) << c.Name;
  }
}

TEST_F(CollectionParReader, EmbeddedEntriesNeverGoOutsideTheFormulaFolderNorIntoOtherFiles) {
  // "link/x.zfm" contains no ".." and looks like a path inside the formula folder; it is refused
  // only if the link is resolved before the folders are compared.
  std::filesystem::create_symlink(FFolder.Path("outside"), Formulas("link"));
  const struct {
    std::string Name;
    TFileTypeId Kind;  // fiClass: the classes of a library
    // The expected end of the error message; the start is built from the case's identifier.
    std::string Why;
  } cases[] = {
      {"../outside/x.zfm", TFileTypeId::fiFormula, "the file lies outside the formula folder"},
      {"sub/../../outside/x.zfm", TFileTypeId::fiFormula, "the file lies outside the formula folder"},
      {"..\\outside\\x.zfm", TFileTypeId::fiFormula, "the file lies outside the formula folder"},
      {"link/x.zfm", TFileTypeId::fiFormula, "the file lies outside the formula folder"},
      {"../outside/x.zlb", TFileTypeId::fiClass, "the file lies outside the formula folder"},
      {"link/x.zlb", TFileTypeId::fiClass, "the file lies outside the formula folder"},
      {"x.txt", TFileTypeId::fiFormula, "only files ending in .zfm .frm receive such entries"},
      {"x.zcl", TFileTypeId::fiFormula, "only files ending in .zfm .frm receive such entries"},
      {"x.zfm", TFileTypeId::fiInside, "only files ending in .zcl receive such entries"},
      {"x.zpr", TFileTypeId::fiTransform, "only files ending in .zxf receive such entries"},
      {FFolder.Path("outside/.profile"), TFileTypeId::fiFormula, "only files ending in .zfm .frm receive such entries"},
      {FFolder.Path("outside/x.zpr"), TFileTypeId::fiClass,
       "only files ending in .zfm .frm .zcl .zxf .zlb receive such entries"},
      {"x.zfm", TFileTypeId::fiParameters, "entries of this kind are never installed"},
  };
  for (const auto& c : cases) {
    // Libraries go through AdjustEntryFile and the other kinds through GetValidEntry, so both ways
    // of installing are held to the same limits.
    const bool isClass = c.Kind == TFileTypeId::fiClass;
    TReportingParReader reader(TParEntrySource::CreateFromClipboard(ParameterText(
        "y.zfm", "Y", {{ParEntryIdentifier(c.Name, "X", isClass), isClass ? TEntryKind::ekClass : TEntryKind::ekEntry,
                        kSpiral}})));
    std::string fileName = c.Name, entry = "X";
    try {
      if (isClass) {
        reader.AdjustEntryFile(fileName);
      } else {
        // The answer is ignored because every case must leave by an exception; reaching the line
        // after the branches is the failure.
        reader.GetValidEntry(fileName, entry, c.Kind, {});
      }
      ADD_FAILURE() << "installed for " << c.Name;
    } catch (const EEntryError& error) {
      const std::string message = error.what();
      // With a start position of 0, rfind tests the beginning alone: it returns 0 when the message
      // starts with this text and npos otherwise.
      EXPECT_EQ(message.rfind("Cannot install the embedded entry '" + ParEntryIdentifier(c.Name, "X", isClass) +
                                  "' into '", 0), 0u) << message;
      EXPECT_EQ(message.substr(message.size() - c.Why.size()), c.Why) << message;
    }
  }
  // Checked after all cases, so a stray file from any of them shows. The next two checks cover
  // names inside the formula folder that were refused for their kind, and must come before the
  // later loads that do install x.zfm.
  EXPECT_TRUE(std::filesystem::is_empty(FFolder.Path("outside")));
  EXPECT_FALSE(std::filesystem::exists(Formulas("x.zfm")));
  EXPECT_FALSE(std::filesystem::exists(Formulas("x.zcl")));

  // Without a formula folder a relative name has nowhere to go (and is never taken from the working folder).
  ConfigManager()->Folder().SetFolders(TFolderType::foFormula, {});
  for (const bool isClass : {false, true}) {
    const std::string fileName = isClass ? "shapes.zlb" : "x.zfm";
    TReportingParReader reader(TParEntrySource::CreateFromClipboard(ParameterText(
        "y.zfm", "Y", {{ParEntryIdentifier(fileName, "X", isClass), isClass ? TEntryKind::ekClass : TEntryKind::ekEntry,
                        kSpiral}})));
    std::string name = fileName, entry = "X";
    try {
      if (isClass) reader.AdjustEntryFile(name);
      if (!isClass) reader.GetValidEntry(name, entry, TFileTypeId::fiFormula, {});
      ADD_FAILURE() << "installed without a formula folder";
    } catch (const EEntryError& error) {
      EXPECT_NE(std::string(error.what()).find("no formula folder is set"), std::string::npos) << error.what();
    }
  }
  // The loads below need the formula folder again.
  ConfigManager()->Folder().SetFolders(TFolderType::foFormula, Formulas() + "/");

  // A name with a path outside the formula folder, of this system or another, is the file of that name in the
  // folder; a load that refuses ends with the reason.
  for (const std::string& name : {FFolder.Path("outside/x.zfm"), std::string("C:\\Formulas\\x.zfm")}) {
    TReportingParReader reader(TParEntrySource::CreateFromClipboard(
        ParameterText(name, "X", {{"x.zfm:X", TEntryKind::ekEntry, kSpiral}})));
    EXPECT_EQ(Load(reader)->FileName(), Formulas("x.zfm")) << name;
  }
  EXPECT_TRUE(std::filesystem::is_empty(FFolder.Path("outside")));
  TReportingParReader refused(TParEntrySource::CreateFromClipboard(
      ParameterText("../x.zfm", "X", {{"x.zfm:X", TEntryKind::ekEntry, kSpiral}})));
  // A refusal surfaces as EEntryError, whereas a missing embedded copy ends in EAbortException.
  EXPECT_THROW(Load(refused), EEntryError);
  EXPECT_FALSE(std::filesystem::exists(FFolder.Path("x.zfm")));
}

TEST_F(CollectionParReader, ABrokenFormulaOfTenLayersIsOneErrorAndParametersWarnOnce) {
  // The loop section ends in a dangling "+", so the entry is found but does not compile.
  const std::string broken = FFolder.Write("formulas/broken.zfm", "Broken {\r\nloop:\r\n  z = sqr(z) +\r\n}\r\n");
  TReportingParReader reader(TParEntrySource::CreateFromClipboard(ParameterText("y.zfm", "Y", {})));
  // Ten objects share one reader and one broken entry. The reader receives "power" ten times and
  // must keep it once.
  for (int layer = 0; layer < 10; ++layer) {
    TTestAbstractFormula object(&FRoot);
    object.AssignFormula(&reader, broken, "Broken", nullptr, TFormulaAssignContext::facFormulaParameters);
    reader.InvalidParameter(broken, "Broken", "power");
  }
  // The same entry with another parameter name is a separate warning, so two remain, in the order
  // they were first reported.
  reader.InvalidParameter(broken, "Broken", "seed");
  EXPECT_EQ(reader.Errors(), std::vector<std::string>{"Error compiling 'Broken' in '" + broken + "'."});
  EXPECT_EQ(reader.Warnings(), (std::vector<std::string>{
                                   "Could not locate parameter 'power' in 'Broken' in '" + broken + "'.",
                                   "Could not locate parameter 'seed' in 'Broken' in '" + broken + "'."}));
}

TEST_F(CollectionParReader, ReadsAnEntryOfAFileAStreamAClipboardTextOrACollection) {
  const std::string text = EntryText({"First", TEntryKind::ekEntry, "one=1\r\n"}) +
                           EntryText({"Second", TEntryKind::ekEntry, "two=2\r\n"});
  const std::string file = FFolder.Write("params.zpr", text);
  // Takes an rvalue reference so that temporaries and the moved stream reader both fit.
  // ReadSetting returns the name without its value: "one=1" gives "one".
  const auto firstSetting = [](TParReader&& reader) { return reader.Entry() + " " + reader.ReadSetting(); };

  // The lookup ignores case, and Entry() reports the file's spelling: "second" yields "Second".
  EXPECT_EQ(firstSetting(TCollectionParReader(TParEntrySource::CreateFromFile(file, "second"))), "Second two");
  EXPECT_EQ(firstSetting(TCollectionParReader(TParEntrySource::CreateFromFile(file, 1))), "Second two");
  // Text before the first entry is skipped.
  EXPECT_EQ(firstSetting(TCollectionParReader(TParEntrySource::CreateFromClipboard("junk\r\n" + text))), "First one");
  TMemoryStream stream;
  const std::string bytes = "header" + text;
  stream.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  // Steps over the six bytes of "header". Reading starts at the stream's current position; from 0
  // the word would run into the first identifier as "headerFirst".
  stream.SetPosition(6);
  TCollectionParReader fromStream(TParEntrySource::CreateFromStream(stream));
  EXPECT_EQ(fromStream.EntryCollection().Count(), 2);
  EXPECT_EQ(firstSetting(std::move(fromStream)), "First one");
  auto collection = TEntryReader::CreateFromString(text, 0);
  EXPECT_EQ(firstSetting(TCollectionParReader(TParEntrySource::Create(*collection, 1))), "Second two");

  EXPECT_THROW(TParEntrySource::CreateFromFile(file, "Third"), EEntryError);
  EXPECT_THROW(TParEntrySource::CreateFromFile(FFolder.Path("none.zpr"), "First"), EEntryError);
  // Indexes count from 0, so 2 is one past the last of the two entries.
  EXPECT_THROW(TCollectionParReader(TParEntrySource::CreateFromFile(file, 2)), EEntryError);
  // Input without any entry raises EInvalidParFile, as does an empty stream, while a missing file
  // or an unknown entry raises EEntryError.
  EXPECT_THROW(TParEntrySource::CreateFromClipboard("no entry here"), EInvalidParFile);
  TMemoryStream empty;
  EXPECT_THROW(TParEntrySource::CreateFromStream(empty), EInvalidParFile);
}

// Stands in for the user interface's reader and notes that ShowWarnings was called. The inherited
// constructors let CreateParReaderOf build it from an entry source.
class TRecordingInteractiveReader : public TInteractiveParReaderBase {
 public:
  using TInteractiveParReaderBase::TInteractiveParReaderBase;
  void ShowWarnings() override { Shown = true; }
  bool Shown = false;
};

TEST_F(CollectionParReader, TheInteractiveReaderClassIsTheBaseUntilTheUserInterfaceSetsItsOwn) {
  const std::string text = EntryText({"First", TEntryKind::ekEntry, "one=1\r\n"});
  auto reader = CreateInteractiveParReader(TParEntrySource::CreateFromClipboard(text));
  // typeid compares the exact class of the object; a dynamic_cast would also accept a derived one.
  EXPECT_EQ(typeid(*reader), typeid(TInteractiveParReaderBase));
  reader->ShowWarnings();

  // The setting affects readers created afterwards, so a new one is made below.
  SetInteractiveParReaderClass(&CreateParReaderOf<TRecordingInteractiveReader>);
  reader = CreateInteractiveParReader(TParEntrySource::CreateFromClipboard(text));
  reader->ShowWarnings();
  // The cast to a reference throws std::bad_cast if the factory made some other class, which fails
  // the test.
  EXPECT_TRUE(dynamic_cast<TRecordingInteractiveReader&>(*reader).Shown);
  // A null pointer restores the base class. Without this, the registration would outlive the test
  // and reach others in the same process.
  SetInteractiveParReaderClass(nullptr);
  EXPECT_EQ(InteractiveParReaderClass(), &CreateParReaderOf<TInteractiveParReaderBase>);
}

}  // namespace
}  // namespace zt
