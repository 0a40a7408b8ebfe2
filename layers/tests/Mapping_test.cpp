// The mapping: pixel distance, the transformations' data block and per-pixel walk, the "mapping" section in its
// modes, and the update protocol with its descriptions.

#include "layers/Mapping.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "compiler/tests/support/TestEngine.h"
#include "formula/parameters/ParWriter.h"
#include "layers/tests/LayersTestFiles.h"

namespace zt {
namespace {

using testing::TTestEngine;
using testing::TTestParReader;

// Two kinds of transformation: one that adds its GLOBAL variable (held in its instance data) to the pixel, one
// that marks pixels right of an edge solid.
constexpr const char* kTransforms = R"(
Add_Global {
global:
  float g = @amount
transform:
  #pixel = #pixel + g
default:
  float param amount
    default = 1.0
  endparam
}

Solid_Right {
transform:
  if real(#pixel) > @edge
    #solid = true
  endif
default:
  float param edge
    default = 100.0
  endparam
}
)";

// The tests act on one mapping and read its callbacks from one list, which keeps the order of
// change and recalculation events. TakeEvents empties that list, so each check sees only what
// happened since the one before.
class Mapping : public test::TLayersTest {
 protected:
  // The folder and the root belong to the base class, which is constructed before these members,
  // so both can be used in the initializers.
  Mapping() : FFile(FFolder.Write("Mapping.zxf", kTransforms)), FMapping(&FRoot) {
    FMapping.OnChange = [this](TObject* sender) {
      EXPECT_EQ(sender, &FMapping);
      FEvents.push_back("change");
    };
    FMapping.OnRecalculate = [this](TObject* sender, const std::string& description) {
      EXPECT_EQ(sender, &FMapping);
      FEvents.push_back("recalculate " + description);
    };
  }

  // Settings before the file and entry (the caption) and after them (parameters).
  std::string TransformSection(const std::string& entry, const std::string& settings = {},
                               const std::string& before = {}) const {
    // A section is exactly two lines, the heading and one line of settings. The checks of error
    // positions count on this.
    return "transform:\n  " + before + " filename=\"" + FFile + "\" entry=\"" + entry + "\" " + settings + "\n";
  }
  static std::string Captioned(const std::string& caption) { return "caption=\"" + caption + "\""; }
  void Load(const std::string& text, bool animating = false) {
    TTestParReader reader(text);
    // The flag belongs to the reader and must be set before the mapping reads from it, as it
    // decides where pasted transformations go.
    reader.SetAnimating(animating);
    FMapping.LoadFromPar(reader);
  }
  // The error message of reading Text, empty when it reads.
  std::string LoadError(const std::string& text) {
    // Only an invalid parameter text counts as an answer; an exception of another type passes
    // through and fails the test.
    try {
      Load(text);
    } catch (const EInvalidParFile& error) {
      return error.what();
    }
    return {};
  }
  std::string Saved(TMappingSaveOptions options = {}) {
    TParWriter writer;
    FMapping.SaveToPar(writer, options);
    writer.WriteEnd();
    return Unwrapped(writer.GetRawText());
  }
  std::string Entries() const {
    std::string entries;
    for (int i = 0; i < FMapping.Transforms().Count(); ++i) {
      const TTransform& transform = FMapping.Transforms().GetTransform(i);
      // Each transformation adds its entry, "=" and the caption if that differs from the original
      // one, and a blank. An empty transformation therefore shows as a lone blank, and the
      // expected texts end in one.
      entries += transform.Entry() + (transform.Caption() != transform.OriginalCaption() ? "=" + transform.Caption() : "") + " ";
    }
    return entries;
  }
  // Hands the events over and leaves an empty list in one step.
  std::vector<std::string> TakeEvents() { return std::exchange(FEvents, {}); }

  std::string FFile;
  TMapping FMapping;
  std::vector<std::string> FEvents;
};

TEST_F(Mapping, PixelDistanceAndDefaultDecimalsFollowTheWiderSide) {
  FMapping.SetVirtualWidth(640);
  FMapping.SetVirtualHeight(480);
  // The plane area to be shown is 4 wide and 3 high at magnification 1. With sides of 4 to 3 both
  // quotients are 0.00625, so either side gives the same number.
  EXPECT_EQ(FMapping.PixelDist(), 4.0L / 640);
  EXPECT_EQ(FMapping.PixelDist(), 3.0L / 480);
  EXPECT_EQ(FMapping.DefaultDecimals(), 5);
  FMapping.SetVirtualWidth(1000);
  FMapping.SetVirtualHeight(100);
  // 4/1000 = 0.004 would show only 0.4 of the height of 3. The larger quotient, 3/100 = 0.03, is
  // used, so the whole area fits into the image.
  EXPECT_EQ(FMapping.PixelDist(), 3.0L / 100);
  EXPECT_EQ(FMapping.DefaultDecimals(), 5);
  FMapping.Magnification().SetValue("1e6");
  EXPECT_EQ(FMapping.PixelDist(), 3.0L / (100 * 1e6L));
  // A magnification of 1E6 makes the pixels a million times smaller and asks for six more
  // decimals, 5 + 6 = 11.
  EXPECT_EQ(FMapping.DefaultDecimals(), 11);
  // Outside an update each setter reports by itself, so setting width and height gives two
  // reports.
  EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"recalculate Image Size", "recalculate Image Size",
                                                     "recalculate Image Size", "recalculate Image Size",
                                                     "recalculate Magnification"}));
}

TEST_F(Mapping, ApplyWalksTheEnabledSlicesOfOneBlockAndStopsAtTheFirstSolidResult) {
  FMapping.SetVirtualWidth(640);
  FMapping.SetVirtualHeight(480);
  TTestEngine engine(FMapping.FloatConfig());
  // Without transformations only the pixel is mapped.
  FMapping.InitializeData(engine.Record());
  // With no transformations there is no instance data to hold, so no block is allocated.
  EXPECT_EQ(engine.Record()->MapData, nullptr);
  engine.DoubleRecord()->ScreenPixel = {321, 240};
  EXPECT_EQ(FMapping.Apply(engine.Record()), 0);
  // Pixel 321 lies one to the right of the centre at 320, and one pixel is 4/640 = 0.00625 wide.
  EXPECT_DOUBLE_EQ(engine.DoubleRecord()->Pixel.R, 0.00625);
  EXPECT_EQ(engine.Record()->PixelDist.Value(), FMapping.PixelDist());
  EXPECT_EQ(engine.Record()->Width, 640);
  // The record is reused below, so this initialization is closed before the next one sets MapData
  // again.
  FMapping.FinalizeData(engine.Record());

  Load("mapping:\n  center=0/0 magn=1 transforms=3\n" + TransformSection("Add_Global", "p_amount=1") +
       TransformSection("Add_Global", "p_amount=10") + TransformSection("Solid_Right", "p_edge=10.5"));
  const TTransform& first = FMapping.Transforms().GetTransform(0);
  // The slice size serves as an offset into the block below, so the test cannot go on without a
  // valid one.
  ASSERT_GT(first.DataSize(), 0);
  ASSERT_FALSE(first.ContainsErrors());
  // The place of the global variable inside a slice: where the first transformation keeps its 1.0.
  const auto slices = [&](std::uint8_t* block) {
    // With three transformations the slices start at byte 16 and follow each other in the order of
    // the list. The offset of the variable within its slice is not assumed: each byte position is
    // tried until a double equal to 1.0 turns up, and -1 means that there is none.
    const std::int64_t header = 16, size = first.DataSize();
    std::int64_t at = -1;
    for (std::int64_t i = 0; i + 8 <= size && at < 0; ++i) {
      double value = 0;
      // The position tried may be unaligned for a double, so the bytes are copied and not read
      // through a cast pointer.
      std::memcpy(&value, block + header + i, sizeof value);
      if (value == 1.0) at = i;
    }
    return at;
  };

  struct TCase {
    bool FirstEnabled;
    double Edge;  // of the third transformation
    double Re;
    std::int32_t Result;
  };
  // The centre pixel is 0. With both additions it becomes 0 + 1 + 10 = 11, which exceeds the edge
  // of 10.5 and turns solid. Without the first it is 10 and stays below the edge, and in the last
  // case the edge of 100 is out of reach.
  for (const TCase& c : {TCase{true, 10.5, 11, 51205}, TCase{false, 10.5, 10, 0}, TCase{true, 100, 11, 0}}) {
    SCOPED_TRACE(c.Re);
    FMapping.Transforms().GetTransform(0).SetEnabled(c.FirstEnabled);
    Load("mapping:\n  transforms=3\n" + TransformSection("Add_Global", "p_amount=1" + std::string(c.FirstEnabled ? "" : " enabled=no")) +
         TransformSection("Add_Global", "p_amount=10") + TransformSection("Solid_Right", "p_edge=" + std::to_string(c.Edge)));
    FMapping.InitializeData(engine.Record());
    auto* block = static_cast<std::uint8_t*>(engine.Record()->MapData);
    ASSERT_NE(block, nullptr);
    std::int32_t header = 0;
    std::memcpy(&header, block, sizeof header);
    EXPECT_EQ(header, 16);
    // After the four bytes of the header size comes one byte for each transformation, 1 if it is
    // enabled.
    EXPECT_EQ(block[4], c.FirstEnabled ? 1 : 0);
    EXPECT_EQ(block[5], 1);
    EXPECT_EQ(block[6], 1);
    // This has to run between InitializeData, which provides the slices, and Apply, whose
    // transform code reads the variable g set here.
    FMapping.ExecuteGlobalCode(engine.Record());
    // MapData must still point to the start of the block, because Apply and FinalizeData receive
    // the same record next.
    EXPECT_EQ(engine.Record()->MapData, block);
    // A disabled transformation keeps its slice, and its GLOBAL code does not run.
    const std::int64_t at = c.FirstEnabled ? slices(block) : -1;
    if (c.FirstEnabled) {
      ASSERT_GE(at, 0);
      double second = 0;
      // Both additions come from the same entry and share one layout, so the second g lies at the
      // same offset one slice further on.
      std::memcpy(&second, block + 16 + first.DataSize() + at, sizeof second);
      EXPECT_EQ(second, 10.0);
    } else {
      EXPECT_EQ(slices(block), -1);
    }
    engine.DoubleRecord()->ScreenPixel = {320, 240};
    EXPECT_EQ(FMapping.Apply(engine.Record()), c.Result);
    // The transformed value is kept in the solid case too: the result is nonzero, yet the pixel
    // holds 11.
    EXPECT_EQ(engine.DoubleRecord()->Pixel.R, c.Re);
    EXPECT_EQ(engine.Record()->MapData, block);
    FMapping.FinalizeData(engine.Record());
    EXPECT_EQ(engine.Record()->MapData, nullptr);
  }
}

TEST_F(Mapping, SectionModesAndCountErrorsAtTheirPositions) {
  Load("mapping:\n  center=1.5/-2 magn=30 angle=12 stretch=2 skew=5 transforms=2\n" +
       TransformSection("Add_Global", "p_amount=2") + TransformSection("Solid_Right"));
  EXPECT_EQ(FMapping.Center().RealValue(), "1.5");
  EXPECT_EQ(FMapping.Magnification().Value(), "30");
  EXPECT_EQ(FMapping.Skew().Value(), "5");
  EXPECT_EQ(Entries(), "Add_Global Solid_Right ");
  const std::string saved = Saved();
  // The comparison stops at the first transformation, as the sections after it contain the path of
  // the file in the test's folder.
  EXPECT_EQ(saved.substr(0, saved.find("transform:")),
            "mapping:\r\n  center=1.5/-2 magn=30 angle=12 stretch=2 skew=5 transforms=2\r\n");
  // Only what differs from the defaults.
  Load("mapping:\n  center=0/0 magn=1\n");
  EXPECT_EQ(Entries(), "");
  // The centre and the magnification are written even at 0/0 and 1, whereas the angle, stretch,
  // skew and number of transformations are left out at their defaults.
  EXPECT_EQ(Saved(), "mapping:\r\n  center=0/0 magn=1\r\n");

  // "location" reads the location alone; sections after it stay unread.
  Load("mapping:\n  transforms=1\n" + TransformSection("Solid_Right"));
  Load("location:\n  center=3/4 magn=2\n" + TransformSection("Add_Global"));
  EXPECT_EQ(Entries(), "Solid_Right ");
  EXPECT_EQ(FMapping.Magnification().Value(), "2");
  EXPECT_EQ(Saved({TMappingSaveOption::msSaveLocationOnly}), "location:\r\n  center=3/4 magn=2\r\n");

  // More sections than declared: the error stands at the third; fewer: at the end.
  const std::string three = "mapping:\n  numtransforms=2\n" + TransformSection("Add_Global") +
                            TransformSection("Add_Global") + TransformSection("Solid_Right");
  EXPECT_NE(LoadError(three).find("position (8:"), std::string::npos) << LoadError(three);
  const std::string one = "mapping:\n  transforms=2\n" + TransformSection("Add_Global");
  EXPECT_NE(LoadError(one).find("position (5:"), std::string::npos) << LoadError(one);
  EXPECT_NE(LoadError("formula:\n  center=0/0\n"), "");
  // Values the location refuses are errors, not silent defaults.
  EXPECT_NE(LoadError("mapping:\n  magn=0\n"), "");
  // The tangent of 90 degrees has no bound, and a mapping with this skew would press the image
  // into a line.
  EXPECT_NE(LoadError("mapping:\n  skew=90\n"), "");
  EXPECT_NE(LoadError("mapping:\n  center=1/x\n"), "");
  // The largest 80-bit number is about 1.19E4932, so 1E5000 is well-formed but out of range.
  EXPECT_NE(LoadError("mapping:\n  center=1E5000/0\n"), "");
  EXPECT_NE(LoadError("mapping:\n  angle=-1E5000\n"), "");

  // An empty section is an empty transformation; the next section stays its own.
  Load("mapping:\n  transforms=2\ntransform:\n" + TransformSection("Solid_Right"));
  // The leading blank is the empty transformation. It did not take over the settings of the
  // section behind it.
  EXPECT_EQ(Entries(), " Solid_Right ");
  const std::string written = Saved();
  Load(written);
  // Writing, reading and writing again must give the same text, which shows that the empty
  // transformation survives the trip.
  EXPECT_EQ(Saved(), written);
  EXPECT_NE(LoadError("mapping:\n  transforms=x\n"), "");
}

TEST_F(Mapping, PastedTransformationsGoBeforeTheActiveOneOrIntoTheSelectedOnesWhenAnimating) {
  std::string five = "mapping:\n  transforms=5\n";
  // The captions tell the five copies of one entry apart in Entries.
  for (int i = 0; i < 5; ++i) five += TransformSection("Add_Global", {}, Captioned(std::to_string(i)));
  Load(five);
  FMapping.SetActiveIndex(3);
  EXPECT_EQ(FMapping.ActiveIndex(), 3);
  EXPECT_TRUE(FMapping.Transforms().GetTransform(3).Selected());
  // The valid indices are 0 to 4; one past the end is ignored and the active transformation stays.
  FMapping.SetActiveIndex(5);
  EXPECT_EQ(FMapping.ActiveIndex(), 3);

  Load(TransformSection("Solid_Right", {}, Captioned("a")) + TransformSection("Solid_Right", {}, Captioned("b")));
  EXPECT_EQ(Entries(), "Add_Global=0 Add_Global=1 Add_Global=2 Solid_Right=a Solid_Right=b Add_Global=3 Add_Global=4 ");
  // Two insertions before index 3 push the active transformation to 3 + 2 = 5, so it is the same
  // one as before the paste.
  EXPECT_EQ(FMapping.ActiveIndex(), 5);
  EXPECT_EQ(FMapping.ActiveTransform(), &FMapping.Transforms().GetTransform(5));

  // Animating: into the selected ones in order, the rest appended.
  FMapping.Transforms().GetTransform(1).SetSelected(true);
  Load(TransformSection("Add_Global", {}, Captioned("x")) + TransformSection("Add_Global", {}, Captioned("y")) +
           TransformSection("Add_Global", {}, Captioned("z")),
       true);
  // Index 1 was selected by hand and index 5 by being active. They take x and y in the order of
  // the list, and z finds no place left and goes to the end.
  EXPECT_EQ(Entries(), "Add_Global=0 Add_Global=x Add_Global=2 Solid_Right=a Solid_Right=b Add_Global=y Add_Global=4 Add_Global=z ");
  EXPECT_EQ(Saved({TMappingSaveOption::msSaveSelectedTransformsOnly}).find("mapping:"), std::string::npos);
}

TEST_F(Mapping, UpdatesDeliverOneReportAndAddingActivatesTheNewTransformation) {
  FMapping.SetVirtualWidth(64);
  FMapping.SetVirtualHeight(48);
  // Drops the two reports of the image size, so that the checks below start from an empty list.
  TakeEvents();
  FMapping.BeginUpdate();
  FMapping.Center().SetValue("1", "1");
  FMapping.Angle().SetValue("30");
  EXPECT_EQ(TakeEvents(), std::vector<std::string>{});
  FMapping.EndUpdate();
  // Two changes give one report. Without a description of its own, EndUpdate uses that of the last
  // change, the angle and not the centre.
  EXPECT_EQ(TakeEvents(), std::vector<std::string>{"recalculate Rotation Angle"});
  FMapping.BeginUpdate();
  FMapping.Stretch().SetValue("3");
  FMapping.Skew().SetValue("-10");
  FMapping.EndUpdate("Drag");
  EXPECT_EQ(TakeEvents(), std::vector<std::string>{"recalculate Drag"});
  EXPECT_FALSE(FMapping.CornersInvalid());

  // The values set by a single text share an interface and go through one loop; the centre takes
  // two texts and is checked after it.
  const struct {
    IFloatValue* Value;
    const char* Text;
    const char* Description;
  } values[] = {{&FMapping.Magnification(), "4", "Magnification"},
                {&FMapping.Angle(), "-15", "Rotation Angle"},
                {&FMapping.Stretch(), "0.5", "Stretch"},
                {&FMapping.Skew(), "45", "Skew Angle"}};
  for (const auto& v : values) {
    v.Value->SetValue(v.Text);
    EXPECT_EQ(TakeEvents(), std::vector<std::string>{std::string("recalculate ") + v.Description});
  }
  FMapping.Center().SetValue("0", "2");
  EXPECT_EQ(TakeEvents(), std::vector<std::string>{"recalculate Center"});

  FMapping.AddTransform(FFile, "Add_Global");
  FMapping.AddTransform(FFile, "Solid_Right");
  EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"recalculate Add Transformation", "recalculate Add Transformation"}));
  // A new transformation goes before the active one and becomes active itself, so the second one
  // added stands first.
  EXPECT_EQ(Entries(), "Solid_Right Add_Global ");
  EXPECT_EQ(FMapping.ActiveIndex(), 0);
  EXPECT_TRUE(FMapping.Transforms().GetTransform(0).Selected());
  EXPECT_FALSE(FMapping.Transforms().GetTransform(1).Selected());
  FMapping.SetActiveIndex(1);
  // Activating another transformation leaves the image as it is, so it counts as a change and not
  // as a recalculation.
  EXPECT_EQ(TakeEvents(), std::vector<std::string>{"change"});
  EXPECT_THROW(FMapping.AddTransform(FFile, "Missing"), std::exception);
  // A failed addition leaves nothing behind: the count stays at 2, and the event list checked
  // after the deletion holds no report of it.
  EXPECT_EQ(FMapping.Transforms().Count(), 2);
  FMapping.Transforms().Delete(1);
  // The deleted transformation was both active and last, so the index has to move back to one that
  // still exists.
  EXPECT_EQ(FMapping.ActiveIndex(), 0);
  EXPECT_EQ(TakeEvents(), std::vector<std::string>{"recalculate Delete Transformation"});
}

// A zero written with an exponent beyond every integer is a valid value text: every precision takes it as zero.
TEST_F(Mapping, AZeroWithAnEnormousExponentIsZeroEverywhere) {
  FMapping.SetVirtualWidth(64);
  FMapping.SetVirtualHeight(48);
  FMapping.Magnification().SetValue("1E60");
  // The exponent, about 6E14, does not fit into 32 bits, and scaling by it would run out of range.
  // The value is zero only because its digits are, so these have to decide before the exponent is
  // applied.
  FMapping.Center().SetValue("-0E600000000000042", "0.5");
  FMapping.FloatConfig().SetDecimals(80);
  FMapping.FloatConfig().SetPrecision(fpHuge);
  // The engine is built from the mapping's configuration, so the decimals and the precision have
  // to be set before this line.
  TTestEngine engine(FMapping.FloatConfig());
  engine.HugeRecord()->ScreenPixelR->AssignInt(32);
  engine.HugeRecord()->ScreenPixelI->AssignInt(24);
  FMapping.Apply(engine.Record());
  EXPECT_TRUE(engine.HugeRecord()->PixelR->IsZero());
  // Position 32, 24 is the middle of the 64 x 48 image, so the offset vanishes and the result is
  // the centre itself.
  EXPECT_EQ(engine.HugeRecord()->PixelI->GetText(), "0.5");
  TComplexValue point;
  FMapping.GetPixelCoordinates(32, 24, point);
  EXPECT_EQ(point.RealValue(), "0");
  FMapping.LocationToCorners();
  EXPECT_FALSE(FMapping.CornersInvalid());
}

TEST_F(Mapping, PrepareCalculationPassesConfigurationAndConstantsOn) {
  FMapping.SetVirtualWidth(320);
  FMapping.SetVirtualHeight(200);
  FMapping.Angle().SetValue("90");
  FMapping.Center().SetValue("-0.5", "0.25");
  FMapping.AddTransform(FFile, "Add_Global");
  TFormulaConstants constants;
  FMapping.InitializeFormulaConstants(constants);
  // The formula constants carry the angle in radians: 90 degrees arrive as half of pi.
  EXPECT_NEAR(constants.Angle().Float(), 1.5707963267948966L, 1e-18L);
  EXPECT_EQ(constants.Center().RealValue(), "-0.5");
  EXPECT_EQ(constants.Width(), 320);
  EXPECT_EQ(constants.Height(), 200);
  TFloatConfiguration config;
  config.SetPrecision(fpHuge);
  config.SetDecimals(40);
  // One call hands the precision on to the mapper and to the transformations, together with the
  // constants filled above; the checks below follow both paths.
  FMapping.PrepareCalculation(config, constants);
  EXPECT_NE(dynamic_cast<const THugeMapper*>(&FMapping.Mapper()), nullptr);
  TTransform& transform = FMapping.Transforms().GetTransform(0);
  EXPECT_EQ(transform.FloatConfig().Precision(), fpHuge);
  EXPECT_EQ(transform.Constants().Width(), 320);
  EXPECT_EQ(transform.Constants().Center().ImagValue(), "0.25");
  // A new transformation starts with the mapping's configuration.
  EXPECT_EQ(FMapping.NewTransform()->FloatConfig().Decimals(), 40);
}

}  // namespace
}  // namespace zt
