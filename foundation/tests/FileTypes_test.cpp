/*
 * Checks the table of file kinds: captions, folders and extensions, lookup by extension,
 * compatibility, the open dialog filter and visitor dispatch. The tests read one list through
 * FileTypeList, and several compare addresses, because kinds and extensions are expected to be
 * shared objects rather than copies. Dispatch leads from an extension or a kind to one method of a
 * visitor, and two visitor classes record these calls so that their order and arguments can be
 * compared.
 */
#include "foundation/files/FileTypes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zt {
namespace {

using enum TFileTypeId;

// Hands out a reference into the list; the tests compare addresses of kinds and of their
// extensions, which a copy would break.
const TFileType& Type(TFileTypeId id) { return FileTypeList().FileTypes(id); }

TEST(FileTypes, TableHoldsEveryKind) {
  struct Case {
    TFileTypeId id;
    const char* caption;
    const char* entryCaption;
    TFolderType folder;
    const char* extensions;
    bool inOpenDialog;
    // The kind a specialised one falls back to: inside and outside coloring lead to fiColoring,
    // alpha and map palette to fiGradient, and the others to themselves.
    TFileTypeId mostGeneric;
  };
  using enum TFolderType;
  const Case cases[] = {
      {fiFractal, "Fractal", "Fractal", foFractal, "*.zfr", true, fiFractal},
      {fiParameters, "Parameter", "Parameter Set", foParameters, "*.zpr;*.par", true, fiParameters},
      {fiGradient, "Gradient", "Gradient", foGradient, "*.zgr;*.zal;*.map", true, fiGradient},
      {fiTransform, "Transformation", "Transformation", foFormula, "*.zxf", true, fiTransform},
      {fiFormula, "Formula", "Formula", foFormula, "*.zfm;*.frm", true, fiFormula},
      {fiColoring, "Coloring", "Coloring Algorithm", foFormula, "*.zcl", true, fiColoring},
      {fiInside, "Inside Coloring", "Inside Coloring Algorithm", foFormula, "*.zcl", false, fiColoring},
      {fiOutside, "Outside Coloring", "Outside Coloring Algorithm", foFormula, "*.zcl", false, fiColoring},
      {fiClass, "Plug-In Library", "Plug-In", foFormula, "*.zlb", true, fiClass},
      {fiAlpha, "", "", foGradient, "*.zal", false, fiGradient},
      {fiMapPalette, "", "", foGradient, "*.map", false, fiGradient},
      {fiRenderJob, "Render Job", "Render Job", foExport, "*.zrj", true, fiRenderJob},
      {fiLayerPreset, "Layer", "Layer", foSystem, "*.zps", false, fiLayerPreset},
      {fiTransformPreset, "Transformation", "Transformation", foSystem, "*.zps", false, fiTransformPreset},
      {fiFormulaPreset, "Fractal Formula", "Fractal Formula", foSystem, "*.zps", false, fiFormulaPreset},
      {fiInsidePreset, "Inside Coloring Algorithm", "Inside Coloring Algorithm", foSystem, "*.zps", false,
       fiInsidePreset},
      {fiOutsidePreset, "Outside Coloring Algorithm", "Outside Coloring Algorithm", foSystem, "*.zps", false,
       fiOutsidePreset},
  };
  // The number of rows must match kFileTypeCount, so a kind added there needs a row here.
  ASSERT_EQ(std::size(cases), static_cast<std::size_t>(kFileTypeCount));
  for (const Case& c : cases) {
    const TFileType& type = Type(c.id);
    // Fails if a kind is stored under an identifier other than its own.
    EXPECT_EQ(type.Id(), c.id);
    EXPECT_EQ(type.Caption(), c.caption);
    EXPECT_EQ(type.EntryCaption(), c.entryCaption);
    EXPECT_EQ(type.DefaultFolder(), c.folder) << c.caption;
    EXPECT_EQ(type.ExtensionList(), c.extensions) << c.caption;
    EXPECT_EQ(type.HasOption(TFileTypeOption::fioInOpenDialog), c.inOpenDialog) << c.caption;
    EXPECT_EQ(type.MostGenericType().Id(), c.mostGeneric) << c.caption;
  }
}

TEST(FileTypes, ExtensionsAreRegisteredOnceAndShared) {
  const TFileTypeList& list = FileTypeList();
  std::vector<std::string> texts;
  // Seventeen kinds share thirteen extensions, listed in the order of first use when the kinds are
  // walked by identifier. So .zcl appears once for three kinds and .zps once for five.
  for (int i = 0; i < list.ExtensionCount(); ++i) texts.push_back(list.Extensions(i).Text());
  EXPECT_EQ(texts, (std::vector<std::string>{".zfr", ".zpr", ".par", ".zgr", ".zal", ".map", ".zxf", ".zfm", ".frm",
                                             ".zcl", ".zlb", ".zrj", ".zps"}));
  // Equal addresses prove that one registered object serves several kinds, where equal text would
  // also fit separate copies. Extensions counts from 0, so index 1 of the gradient kind is .zal.
  EXPECT_EQ(&Type(fiInside).Extension(), &Type(fiColoring).Extension());
  EXPECT_EQ(&Type(fiAlpha).Extension(), &Type(fiGradient).Extensions(1));
  EXPECT_EQ(&Type(fiOutsidePreset).Extension(), &Type(fiLayerPreset).Extension());
  EXPECT_EQ(Type(fiFractal).Extension().Description(), "Fractal Image");
  EXPECT_EQ(Type(fiFractal).Extension().Icon(), 8);
  EXPECT_EQ(Type(fiParameters).Extensions(1).Description(), "");
  // The display text has a space after each semicolon, unlike the pattern from ExtensionList.
  EXPECT_EQ(Type(fiGradient).FileDescription(), "Gradient files (*.zgr; *.zal; *.map)");
}

TEST(FileTypes, FindPrefersTheHighestIdentifier) {
  struct Case {
    const char* extension;
    const TFileType* expected;
  };
  // Where kinds share an extension, the highest identifier wins: .zcl belongs to 5, 6 and 7 and
  // yields fiOutside, while .zal belongs to 2 and 9 and yields fiAlpha. Letter case is ignored,
  // but the leading dot is required, so zfm finds nothing.
  const Case cases[] = {
      {".ZFM", &Type(fiFormula)},      {".zcl", &Type(fiOutside)},      {".zal", &Type(fiAlpha)},
      {".map", &Type(fiMapPalette)},   {".zps", &Type(fiOutsidePreset)}, {".Zpr", &Type(fiParameters)},
      {".txt", nullptr},               {"zfm", nullptr},                 {"", nullptr},
  };
  for (const Case& c : cases) EXPECT_EQ(FileTypeList().Find(c.extension), c.expected) << c.extension;
}

TEST(FileTypes, CompatibilityGoesOneLevelTowardsTheGeneralKind) {
  // The relation has a direction: coloring accepts inside coloring, but inside coloring does not
  // accept plain coloring. A null argument gives false.
  EXPECT_TRUE(Type(fiColoring).IsCompatible(&Type(fiInside)));
  EXPECT_TRUE(Type(fiColoring).IsCompatible(&Type(fiColoring)));
  EXPECT_FALSE(Type(fiInside).IsCompatible(&Type(fiColoring)));
  EXPECT_FALSE(Type(fiColoring).IsCompatible(nullptr));
  EXPECT_FALSE(Type(fiFormula).IsCompatible(&Type(fiGradient)));
}

TEST(FileTypes, OpenFilterListsTheOpenDialogKinds) {
  // Each entry is a description and a pattern divided by a bar, in identifier order, with the
  // entry for all files last. Kinds without fioInOpenDialog are left out, so *.zcl is listed once,
  // under Coloring.
  EXPECT_EQ(FileTypeList().OpenFilter(),
            "Fractal files (*.zfr)|*.zfr|Parameter files (*.zpr; *.par)|*.zpr;*.par|"
            "Gradient files (*.zgr; *.zal; *.map)|*.zgr;*.zal;*.map|Transformation files (*.zxf)|*.zxf|"
            "Formula files (*.zfm; *.frm)|*.zfm;*.frm|Coloring files (*.zcl)|*.zcl|"
            "Plug-In Library files (*.zlb)|*.zlb|Render Job files (*.zrj)|*.zrj|All files (*.*)|*.*");
}

// Records the calls it gets; overrides only the coloring kind.
class TColoringVisitor : public TFileTypeVisitor {
 public:
  void VisitColoring(const TFileType* fileType) override { Calls.push_back("Coloring:" + fileType->Caption()); }
  // The pointer is null when an extension belongs to no kind, so it is tested before the caption
  // is read.
  void VisitUnknown(const TFileType* fileType) override {
    Calls.push_back(fileType != nullptr ? "Unknown:" + fileType->Caption() : "Unknown:nil");
  }
  std::vector<std::string> Calls;
};

TEST(FileTypes, VisitorsGetTheirKindOrVisitUnknown) {
  const TInterfacePtr<TColoringVisitor> visitor = MakeInterfaced<TColoringVisitor>();
  // The list looks up the extension and then visits the kind it found, or passes null to
  // VisitUnknown. A method that the visitor does not override also ends in VisitUnknown, but with
  // the kind itself, hence Unknown:Fractal.
  FileTypeList().Visit(".zfr", *visitor);
  FileTypeList().Visit(".txt", *visitor);
  Type(fiColoring).Visit(*visitor);
  FileTypeList().Visit(".zcl", *visitor);  // the outside kind, not overridden
  EXPECT_EQ(visitor->Calls, (std::vector<std::string>{"Unknown:Fractal", "Unknown:nil", "Coloring:Coloring",
                                                      "Unknown:Outside Coloring"}));
}

// Every kind reaches its own method.
class TRecordingVisitor : public IFileTypeVisitor, public TInterfacedObject {
 public:
// Defines one override that records its own name: #Method turns the name into text, and the
// std::string in the middle makes the + operators join strings instead of adding to pointers.
#define ZT_RECORD(Method) \
  void Method(const TFileType* fileType) override { Calls.push_back(#Method + std::string(":") + Name(fileType)); }
  ZT_RECORD(VisitFractal) ZT_RECORD(VisitParameters) ZT_RECORD(VisitGradient) ZT_RECORD(VisitTransform)
  ZT_RECORD(VisitFormula) ZT_RECORD(VisitColoring) ZT_RECORD(VisitInside) ZT_RECORD(VisitOutside)
  ZT_RECORD(VisitClass) ZT_RECORD(VisitAlpha) ZT_RECORD(VisitMapPalette) ZT_RECORD(VisitRenderJob)
  ZT_RECORD(VisitLayerPreset) ZT_RECORD(VisitTransformPreset) ZT_RECORD(VisitFormulaPreset)
  ZT_RECORD(VisitInsidePreset) ZT_RECORD(VisitOutsidePreset) ZT_RECORD(VisitUnknown)
#undef ZT_RECORD
  static std::string Name(const TFileType* fileType) {
    // The identifier is recorded because captions are not unique: fiTransform and
    // fiTransformPreset share one, and fiAlpha has an empty one.
    return fileType != nullptr ? std::to_string(static_cast<int>(fileType->Id())) : "nil";
  }
  std::vector<std::string> Calls;
};

TEST(FileTypes, EachKindCallsItsOwnMethod) {
  const TInterfacePtr<TRecordingVisitor> visitor = MakeInterfaced<TRecordingVisitor>();
  // The cast relies on identifiers running from 0 to kFileTypeCount - 1 without gaps.
  for (int id = 0; id < kFileTypeCount; ++id) Type(static_cast<TFileTypeId>(id)).Visit(*visitor);
  // Each entry pairs a method with an identifier, so a wrong dispatch and a renumbered kind both
  // fail. VisitUnknown must not appear, since each kind has a method of its own.
  const std::vector<std::string> expected = {
      "VisitFractal:0",       "VisitParameters:1",     "VisitGradient:2",       "VisitTransform:3",
      "VisitFormula:4",       "VisitColoring:5",       "VisitInside:6",         "VisitOutside:7",
      "VisitClass:8",         "VisitAlpha:9",          "VisitMapPalette:10",    "VisitRenderJob:11",
      "VisitLayerPreset:12",  "VisitTransformPreset:13", "VisitFormulaPreset:14", "VisitInsidePreset:15",
      "VisitOutsidePreset:16"};
  EXPECT_EQ(visitor->Calls, expected);
}

}  // namespace
}  // namespace zt
