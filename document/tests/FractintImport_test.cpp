// The import of Fractint entries through the document's reader, on stand-ins of the three library files written
// here (data/fractint): the layer it builds, each setting's effect, the "colors" codes and what is refused, sizes
// from "viewwindows", palettes named by "colors=@", and the replay of the fuzz target's corpus. The suite that
// calculates ends in "Threads".

#include "document/FractintImport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "document/fuzz/FractintImportFuzzTarget.h"
#include "document/tests/DocumentTestFixture.h"
#include "formula/parameters/ParReader.h"
#include "foundation/AbortException.h"
#include "foundation/settings/ConfigManager.h"
#include "foundation/tests/support/CorpusReplay.h"
#include "layers/Coloring.h"
#include "layers/Formula.h"
#include "layers/Mapping.h"
#include "layers/Transform.h"

namespace zt {
namespace {

namespace fs = std::filesystem;

// ZT_TEST_DATA must be a macro that expands to a string literal, because it is joined here to the
// literal after it at compile time.
const std::string kLibrary = ZT_TEST_DATA "/fractint";

// A palette file of 256 lines "red green blue".
void WriteMap(const std::string& fileName) {
  std::ofstream file(fileName);
  // Red rises while green falls and blue stays 0, so the lines run from "0 255 0" to "255 0 0" and
  // no two of them are equal.
  for (int i = 0; i < 256; ++i) file << i << " " << 255 - i << " 0\n";
}

// The settings go on a single line between the braces, so a test can pass several of them
// separated by spaces. Lines end in CR LF.
std::string Entry(const std::string& settings) { return "Imported {\r\n  " + settings + "\r\n}\r\n"; }

// Finds a parameter by its id and casts it to the class the test expects. A missing id and a
// parameter of another class both end in the exception, which names the entry and the id, so a
// test fails with a readable message instead of dereferencing null.
template <class TParamClass>
TParamClass& Param(TAbstractFormula& formula, const std::string& name) {
  auto* param = dynamic_cast<TParamClass*>(formula.GetParamFromId(name));
  if (!param) throw std::runtime_error(formula.Entry() + " has no parameter " + name);
  return *param;
}
std::int32_t IntParam(TAbstractFormula& formula, const std::string& name) {
  return Param<TIntParam>(formula, name).Value().Value();
}
// The number is compared as text, so a test's expected value must match the stored spelling, such
// as "820" and not "820.0".
std::string FloatParam(TAbstractFormula& formula, const std::string& name) {
  return Param<TFloatParam>(formula, name).Value().Value();
}
bool BoolParam(TAbstractFormula& formula, const std::string& name) {
  return Param<TBoolParam>(formula, name).Value().Value() != 0;
}
// Joins the real and imaginary texts with a slash, the same form in which the settings write a
// pair, for example "0.25/-0.5".
std::string ComplexParam(TAbstractFormula& formula, const std::string& name) {
  IComplexValue& value = Param<TComplexParam>(formula, name).Value();
  return value.RealValue() + "/" + value.ImagValue();
}
// Lists the entry names in the order of the transforms, separated by commas, so one comparison
// checks which transforms exist, how many and in what order. A mapping with an inversion gives
// "ViewWindow,Inverse".
std::string Entries(TMapping& mapping) {
  std::string entries;
  for (int i = 0; i < mapping.Transforms().Count(); ++i)
    entries += (i ? "," : "") + mapping.Transforms().GetTransform(i).Entry();
  return entries;
}

class FractintImport : public test::TDocumentTest {
 protected:
  // Gives each test its own copy of the library files, so a test may delete one without touching
  // the shared data. The default size is pinned to 640 by 480 because the sizes expected for
  // "viewwindows" are worked out from it.
  FractintImport() {
    for (const char* name : {"Fractint.zfm", "Fractint.zcl", "Fractint.zxf"})
      fs::copy_file(kLibrary + "/" + name, FFolder.Path("formulas") + "/" + name);
    fs::create_directories(FFolder.Path("gradients"));
    ConfigManager()->Folder().SetFolders(TFolderType::foGradient, FFolder.Path("gradients") + "/");
    TFractalConfiguration& settings = ConfigManager()->Fractal();
    settings.SetDefaultWidth(640);
    settings.SetDefaultHeight(480);
  }
  // The configuration outlives the fixture, so the gradient folder is cleared and the default size
  // put back; otherwise later tests in the same process would see this fixture's values.
  ~FractintImport() override {
    ConfigManager()->Folder().SetFolders(TFolderType::foGradient, {});
    ConfigManager()->Fractal().SetDefaultWidth(FDefaultWidth);
    ConfigManager()->Fractal().SetDefaultHeight(FDefaultHeight);
  }

  // Loads into the same fractal on every call, so a test with several cases also shows that
  // nothing of the previous import lingers. The count check does not stop the test; it only
  // records a failure before layer 0 is fetched.
  TLayer& Import(const std::string& settings, TFractalLoadOptions options = kFullLoadOptions) {
    Load(*FFractal, Entry(settings), options);
    EXPECT_EQ(FFractal->All().Count(), 1);
    return *FFractal->All().GetLayer(0);
  }

  std::unique_ptr<testing::TRecordingFractal> FFractal = NewFractal(32, 24);
  // These initialisers run before the constructor's body, so they hold the values from before the
  // fixture overwrites the defaults. Setting them inside the body after the setters would save 640
  // and 480 instead.
  const std::int32_t FDefaultWidth = ConfigManager()->Fractal().DefaultWidth();
  const std::int32_t FDefaultHeight = ConfigManager()->Fractal().DefaultHeight();
};

TEST_F(FractintImport, AnEntryWithATypeAndCornersBecomesOneLayerOnTheLibraryEntries) {
  // The document had two layers of its own before.
  Load(*FFractal, "Own {\r\nfractal:\r\n  layers=2\r\nlayer:\r\n  caption=\"A\"\r\nlayer:\r\n  caption=\"B\"\r\n}\r\n");
  TLayer& layer = Import("type=mandel corners=-2.5/1.5/-1.5/1.5");
  EXPECT_EQ(layer.Caption(), "Background");
  EXPECT_EQ(layer.Formula().Entry(), "mandel");
  EXPECT_EQ(fs::path(layer.Formula().FileName()).filename(), "Fractint.zfm");
  EXPECT_FALSE(layer.Formula().ContainsErrors());
  EXPECT_EQ(layer.Inside().Entry(), "inside");
  EXPECT_EQ(layer.Inside().Transfer().Value(), static_cast<std::int32_t>(TColoringTransfer::trLinear));
  EXPECT_EQ(Entries(layer.Mapping()), "ViewWindow");
  EXPECT_EQ(layer.Outside().Entry(), "outside");
  EXPECT_EQ(IntParam(layer.Outside(), "outside"), 1);
  EXPECT_EQ(IntParam(layer.Outside(), "n"), 1);
  EXPECT_EQ(IntParam(layer.Outside(), "logmap"), 0);
  EXPECT_EQ(IntParam(layer.Outside(), "biomorph"), -1);
  EXPECT_TRUE(BoolParam(layer.Outside(), "smooth"));
  EXPECT_TRUE(BoolParam(layer.Inside(), "smooth"));
  // The entry gives no maxiter. The stored limit is one below Fractint's, whose default is 150; in
  // the same way maxiter=1000 is expected as 999 further down.
  EXPECT_EQ(layer.Formula().MaxIter().Value(), 149);
  TMapping& mapping = layer.Mapping();
  // Corners come as left/right/bottom/top, so the top left takes the first and fourth numbers and
  // the bottom right the second and third.
  EXPECT_EQ(mapping.LeftTop().RealValue() + "/" + mapping.LeftTop().ImagValue(), "-2.5/1.5");
  EXPECT_EQ(mapping.RightBottom().RealValue() + "/" + mapping.RightBottom().ImagValue(), "1.5/-1.5");
  EXPECT_EQ(mapping.RightTop().RealValue() + "/" + mapping.RightTop().ImagValue(), "1.5/1.5");
}

using FractintImportThreads = FractintImport;

// Combines a seed, a rotated and skewed view, an inversion, a palette and a decomposition, so that
// all of them take part in one calculation. The palette text gives 1 + 100 + 1 + 100 + 1 = 203
// colours, which is within the 256 allowed.
TEST_F(FractintImportThreads, TheImportedLayerCalculates) {
  Import("type=julia params=0.3/0.5 center-mag=0/0/1/1.2/10/0.1 invert=1 colors=000<100>z00<100>zzz decomp=16");
  EXPECT_TRUE(Calculate(*FFractal));
}

TEST_F(FractintImport, EachSettingHasItsEffect) {
  struct TCase {
    std::string Settings;
    std::function<void(TLayer&)> Check;
  };
  // Each case pairs the settings of one entry with the checks on the layer that comes out. The
  // checks receive the layer by reference, straight after its import.
  const std::vector<TCase> cases = {
      {"type=mandel maxiter=1000", [](TLayer& l) { EXPECT_EQ(l.Formula().MaxIter().Value(), 999); }},
      {"type=mandel passes=g6", [](TLayer& l) { EXPECT_EQ(l.Method().Value(), fmGuessing); }},
      {"type=mandel passes=g", [](TLayer& l) { EXPECT_EQ(l.Method().Value(), fmGuessing); }},
      {"type=mandel passes=2", [](TLayer& l) { EXPECT_EQ(l.Method().Value(), fmMultiPass); }},
      {"type=mandel passes=1", [](TLayer& l) { EXPECT_EQ(l.Method().Value(), fmLinear); }},
      {"type=mandel center-mag=0/0/1/1/90",
       [](TLayer& l) {
         TMapping& m = l.Mapping();
         EXPECT_EQ(m.Center().RealValue() + "/" + m.Center().ImagValue(), "0/0");
         // A magnification of 1 is expected as 1.5 in the mapping. The rotation changes direction:
         // 90 becomes 360 - 90 = 270.
         EXPECT_EQ(m.Magnification().Value(), "1.5");
         EXPECT_EQ(m.Angle().Value(), "270");
         EXPECT_EQ(Entries(m), "ViewWindow");
       }},
      {"type=mandel center-mag=0/0/1/2/0/0.5",
       [](TLayer& l) {
         TMapping& m = l.Mapping();
         // A stretch other than 1 or a skew other than 0 needs a transform of its own, placed
         // after the view window. The case above, with a stretch of 1 and no skew, has only the
         // view window.
         EXPECT_EQ(Entries(m), "ViewWindow,SkewStretch");
         EXPECT_EQ(FloatParam(m.Transforms().GetTransform(1), "xmag"), "2");
         EXPECT_EQ(FloatParam(m.Transforms().GetTransform(1), "skew"), "0.5");
       }},
      {"type=mandel decomp=256",
       [](TLayer& l) {
         EXPECT_EQ(l.Outside().Entry(), "decomp");
         // The parameter holds the power of two less one: 2 gives 0, 4 gives 1 and 256 = 2^8 gives
         // 7. The value 100000 below shows that the result stops at 8.
         EXPECT_EQ(IntParam(l.Outside(), "decomp"), 7);
         EXPECT_TRUE(BoolParam(l.Outside(), "smooth"));
       }},
      {"type=mandel decomp=2", [](TLayer& l) { EXPECT_EQ(IntParam(l.Outside(), "decomp"), 0); }},
      {"type=mandel decomp=4 logmap=old", [](TLayer& l) {
         EXPECT_EQ(IntParam(l.Outside(), "decomp"), 1);
         EXPECT_EQ(IntParam(l.Outside(), "logmap"), -1);
       }},
      {"type=mandel decomp=100000", [](TLayer& l) { EXPECT_EQ(IntParam(l.Outside(), "decomp"), 8); }},
      {"type=mandel bailout=10 potential=255/820",
       [](TLayer& l) {
         EXPECT_EQ(l.Outside().Entry(), "potential");
         EXPECT_EQ(IntParam(l.Outside(), "maxcol"), 255);
         EXPECT_EQ(FloatParam(l.Outside(), "slope"), "820");
         // With "potential" present, the entry's bailout=10 does not reach the formula, whose
         // bailout is expected to be 0.
         EXPECT_EQ(FloatParam(l.Formula(), "bailout"), "0");
       }},
      {"type=mandel reset=2004 bailout=25 bailoutest=manr outside=summ logmap=yes biomorph=3",
       [](TLayer& l) {
         EXPECT_EQ(FloatParam(l.Formula(), "bailout"), "25");
         // Named choices are stored as numbers: "manr" as 6 here, and "summ" as 5 on the next
         // line.
         EXPECT_EQ(IntParam(l.Formula(), "test"), 6);
         EXPECT_EQ(IntParam(l.Outside(), "outside"), 5);
         EXPECT_EQ(IntParam(l.Outside(), "logmap"), 1);
         EXPECT_EQ(IntParam(l.Outside(), "biomorph"), 3);
       }},
      {"type=mandel outside=7 inside=bof61", [](TLayer& l) {
         // A plain number selects choice 0 and goes into "n", while a name such as "bof61" selects
         // a choice of its own.
         EXPECT_EQ(IntParam(l.Outside(), "outside"), 0);
         EXPECT_EQ(IntParam(l.Outside(), "n"), 7);
         EXPECT_EQ(IntParam(l.Inside(), "inside"), 3);
       }},
      {"type=mandel inside=12", [](TLayer& l) {
         EXPECT_EQ(IntParam(l.Inside(), "n"), 12);
         EXPECT_EQ(IntParam(l.Inside(), "inside"), 0);
       }},
      {"type=mandel periodicity=no", [](TLayer& l) { EXPECT_EQ(l.Formula().PerCheck().Value(), pcNone); }},
      {"type=mandel periodicity=4", [](TLayer& l) { EXPECT_EQ(l.Formula().PerCheck().Value(), pcConservative); }},
      {"type=mandel periodicity=x", [](TLayer& l) { EXPECT_EQ(l.Formula().PerCheck().Value(), pcNormal); }},
      // Complex parameters take two numbers, others one, of any type; the functions take the names in order.
      {"type=julia params=0.25/-0.5/3.6/1/7 function=cosh/sqr",
       [](TLayer& l) {
         // The first two numbers fill the complex seed, and the third, 3.6, goes to an integer
         // parameter and is rounded to 4. The bailout is not among the numbers and stays at 4.
         EXPECT_EQ(ComplexParam(l.Formula(), "seed"), "0.25/-0.5");
         EXPECT_EQ(IntParam(l.Formula(), "degree"), 4);
         EXPECT_FALSE(BoolParam(l.Formula(), "flag"));
         EXPECT_EQ(FloatParam(l.Formula(), "scale"), "7");
         EXPECT_EQ(FloatParam(l.Formula(), "bailout"), "4");
       }},
      {"type=fn(z*z)", [](TLayer& l) { EXPECT_EQ(l.Formula().Entry(), "fn[z*z]"); }},
      {"type=formula formulaname=\"Own_Formula\" params=1/2/3/4/5 function=cos",
       [](TLayer& l) {
         EXPECT_EQ(l.Formula().Entry(), "Own_Formula");
         EXPECT_EQ(ComplexParam(l.Formula(), "p1"), "1/2");
         EXPECT_EQ(ComplexParam(l.Formula(), "p2"), "3/4");
       }},
      {"type=mandel invert=2/0.5/-1", [](TLayer& l) {
         TMapping& m = l.Mapping();
         EXPECT_EQ(Entries(m), "ViewWindow,Inverse");
         // The first number is the radius and the next two are the centre. A radius of 0, as in
         // the case below, adds no transform.
         EXPECT_EQ(FloatParam(m.Transforms().GetTransform(1), "radius"), "2");
         EXPECT_EQ(ComplexParam(m.Transforms().GetTransform(1), "center"), "0.5/-1");
       }},
      {"type=mandel invert=0", [](TLayer& l) { EXPECT_EQ(Entries(l.Mapping()), "ViewWindow"); }},
      // The third corner stands for the bottom-left one.
      {"type=mandel corners=-2/2/-1/1/-3/-1", [](TLayer& l) {
         TMapping& m = l.Mapping();
         // The fourth corner completes the parallelogram: top left (-2, 1) plus bottom right (2,
         // -1) minus bottom left (-3, -1) gives (3, 1).
         EXPECT_EQ(m.RightTop().RealValue() + "/" + m.RightTop().ImagValue(), "3/1");
       }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Settings);
    c.Check(Import(c.Settings));
  }
}

TEST_F(FractintImport, ViewWindowsSetTheSizeWithinTheDocumentsLimits) {
  struct TCase {
    std::string Values;
    std::int32_t Width, Height;
    std::string Ratio;  // the view window's
  };
  // The ratio is height over width, fitted into 640 by 480. Ratio 2 keeps the height and gives 480
  // / 2 = 240. Ratio 0.5 would need a width of 960, so the width stays 640 and the height becomes
  // 320. Ratio 20 would leave a width of 24, and the defaults are expected instead, with 480 / 640
  // = 0.75. Explicit sizes win, and a width alone takes its height from the ratio.
  for (const TCase& c : {TCase{"1/1", 480, 480, "1"}, TCase{"1/2", 240, 480, "2"}, TCase{"1/0.5", 640, 320, "0.5"},
                         TCase{"1/20", 640, 480, "0.75"}, TCase{"1/1/yes/300", 300, 300, "1"},
                         TCase{"1/0.5/no/100/70", 100, 70, "0.5"}}) {
    SCOPED_TRACE(c.Values);
    TLayer& layer = Import("type=mandel viewwindows=" + c.Values);
    EXPECT_EQ(FFractal->Width(), c.Width);
    EXPECT_EQ(FFractal->Height(), c.Height);
    EXPECT_EQ(FloatParam(layer.Mapping().Transforms().GetTransform(0), "ar"), c.Ratio);
  }
  // Without the size option the document keeps its own.
  Load(*FFractal, Entry("type=mandel viewwindows=1/2"), {});
  // The 100 is left over from the last case of the loop above; with the option the width would
  // have become 240.
  EXPECT_EQ(FFractal->Width(), 100);
  // Covers a negative width, one just past 100000, the largest 32-bit integer, a ratio that is no
  // number and a fractional width.
  for (const std::string values : {"1/1/yes/-5", "1/1/yes/100001", "1/1/yes/2147483647/1", "1/x", "1/1/yes/1.5"}) {
    SCOPED_TRACE(values);
    EXPECT_THROW(Import("type=mandel viewwindows=" + values), EInvalidParFile);
  }
}

TEST_F(FractintImport, ColorsDecodeIntoAPaletteOrAreRefused) {
  const auto palette = TFractintImporter::DecodeColors("000<3>zzz");
  // The character z stands for 63 and scales to 255. The three entries of the run are 255 * i / 4
  // cut to whole numbers: 63.75, 127.5 and 191.25 give 63, 127 and 191. The last 0 checks that the
  // entry after the given colours is black.
  const std::vector<int> greys = {0, 63, 127, 191, 255, 0};
  for (std::size_t i = 0; i < greys.size(); ++i) {
    EXPECT_EQ(palette[i].R, greys[i]) << i;
    EXPECT_EQ(palette[i].G, greys[i]) << i;
    EXPECT_EQ(palette[i].B, greys[i]) << i;
  }
  const auto digits = TFractintImporter::DecodeColors("09AZ_`az0");
  // Digits count from 0, capitals from 10, then "_" is 36 and "`" is 37. The division drops the
  // remainder: 9 * 255 / 63 gives 36.
  EXPECT_EQ((std::vector<int>{digits[0].R, digits[0].G, digits[0].B, digits[1].R, digits[1].G, digits[1].B}),
            (std::vector<int>{0, 9 * 255 / 63, 10 * 255 / 63, 35 * 255 / 63, 36 * 255 / 63, 37 * 255 / 63}));
  // Run lengths below 1 or past the last entry, a run first, unclosed, a character outside the code, a colour cut
  // short, and more than 256 colours.
  const std::vector<std::string> refused = {"<3>zzz",   "000<0>zzz", "000<-2>zzz", "000<255>zzz",
                                            "000<x>zzz", "000<3zzz", "00!",        "0000",
                                            std::string(257 * 3, '0')};
  for (const std::string& text : refused) {
    SCOPED_TRACE(text);
    EXPECT_THROW(TFractintImporter::DecodeColors(text), EImportError);
  }
  // The longest run that fits: 1 + 254 + 1 = 256 colours. One more, refused above, would make 257.
  EXPECT_NO_THROW(TFractintImporter::DecodeColors("000<254>zzz"));
  // The decoder called directly throws EImportError, but through the document's reader the same
  // text must surface as EInvalidParFile.
  EXPECT_THROW(Import("type=mandel colors=<3>zzz"), EInvalidParFile);
  EXPECT_THROW(Import("type=mandel colors=0!0"), EInvalidParFile);
  Import("type=mandel colors=000<3>zzz");
}

TEST_F(FractintImport, PalettesAreTakenFromTheGradientFolderOnly) {
  const std::string folder = FFolder.Path("gradients");
  WriteMap(folder + "/Warm.map");
  fs::create_directories(FFolder.Path("elsewhere"));
  WriteMap(FFolder.Path("elsewhere") + "/Cold.map");
  // The link makes "linked/Cold.map" look like a path inside the gradient folder although the file
  // lies elsewhere, so comparing the text of the paths would not be enough to refuse it.
  fs::create_directory_symlink(FFolder.Path("elsewhere"), folder + "/linked");
  TLayer& layer = Import("type=mandel colors=@Warm.map");
  EXPECT_EQ(layer.Gradient().Caption(), "Warm");
  // A relative path that climbs out, an absolute path, a path through the link and a name that
  // does not exist. All four must give the same exception.
  const std::vector<std::string> outside = {"../elsewhere/Cold.map", FFolder.Path("elsewhere") + "/Cold.map",
                                            "linked/Cold.map", "Missing.map"};
  for (const std::string& name : outside) {
    SCOPED_TRACE(name);
    EXPECT_THROW(Import("type=mandel colors=\"@" + name + "\""), EInvalidParFile);
  }
}

TEST_F(FractintImport, MalformedNumbersAreInvalidEntries) {
  // A bad part is refused even when valid numbers come before it. This differs from
  // "periodicity=x" above, which falls back to the normal check.
  for (const std::string settings : {"type=mandel params=1/x", "type=mandel corners=1/2/3/y", "type=mandel maxiter=z",
                                     "type=mandel center-mag=0/0/q", "type=mandel potential=a/2",
                                     "type=mandel invert=1/2/b", "type=mandel decomp=1.5"}) {
    SCOPED_TRACE(settings);
    EXPECT_THROW(Import(settings), EInvalidParFile);
  }
}

TEST_F(FractintImport, WithoutTheLibraryTheReadersAbortPasses) {
  // Removes only this test's copy of the coloring library, which the constructor placed there.
  fs::remove(FFolder.Path("formulas") + "/Fractint.zcl");
  EXPECT_THROW(Import("reset=1960 type=mandel corners=-2/2/-1.5/1.5"), EAbortException);
  // The exception leaves in the middle of a load, so this checks that the fractal is not left in
  // its updating state.
  EXPECT_FALSE(FFractal->Updating());
}

// Uses no fixture, so the fuzz target runs without the library copies and folder settings made
// above. An exception that escapes fails the test as well.
TEST(FractintImportFuzzReplay, CorpusRunsCleanly) {
  EXPECT_EQ(test::ReplayCorpus("document/fuzz/fractint-corpus", FuzzFractintImport), "");
}

}  // namespace
}  // namespace zt
