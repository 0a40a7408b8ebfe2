// The document's parameter text: entries with several layers, groups, masks, transformations, plug-ins from a
// class library and animated values, with their formulas embedded, read, calculated and written back; the keys of
// the "fractal" section, credits and comments; what is refused. The suites that calculate end in "Threads".

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "document/Fractal.h"
#include "document/fuzz/DocumentLoadFuzzTarget.h"
#include "document/tests/DocumentTestFixture.h"
#include "engine/calculation/CalculationTimer.h"
#include "formula/entries/EntryError.h"
#include "formula/parameters/ParReader.h"
#include "formula/parameters/ParWriter.h"
#include "foundation/AbortException.h"
#include "foundation/settings/ConfigManager.h"
#include "foundation/ProcessorFeatures.h"
#include "foundation/TextConversion.h"
#include "foundation/tests/support/CorpusReplay.h"
#include "platform/GeneratedCode.h"

namespace zt {
namespace {

using testing::TRecordingFractal;
using test::TTestUserParReader;

using test::OneLayerEntry;

using FractalParText = test::TDocumentTest;

// ---- the "fractal" section ----

TEST_F(FractalParText, TheSectionsKeysAreReadIntoTheDocument) {
  // The entry has no "title" key, so the caption comes from the entry's name with its underscores
  // turned into blanks. The two comment lines lose their "; " and are joined with CR LF.
  auto fractal = NewFractal();
  Load(*fractal,
       "Sea_Of_Spirals {\r\n; first line\r\n; second line\r\nfractal:\r\n"
       "  width=40 height=30 layers=2 active=1 frames=40 frame=5 fps=12 resolution=150 gamma=1.8\r\n"
       "  antialiasing=yes unknown=skipped\r\n"
       "layer:\r\n  caption=\"Top\" method=linear\r\nlayer:\r\n  caption=\"Bottom\" method=linear\r\n}\r\n");
  EXPECT_EQ(fractal->Caption(), "Sea Of Spirals");
  EXPECT_EQ(fractal->Comments(), "first line\r\nsecond line");
  EXPECT_EQ(fractal->Width(), 40);
  EXPECT_EQ(fractal->Height(), 30);
  EXPECT_TRUE(fractal->AntiAliasing());
  // The layer is twice as wide as the document, 40 x 2 = 80, because the same section switches
  // anti-aliasing on. The document's own width stays at 40.
  EXPECT_EQ(fractal->All().GetItem(0).Width(), 80);
  EXPECT_EQ(fractal->AnimationController().FrameCount(), 40);
  EXPECT_EQ(fractal->AnimationController().FrameIndex(), 5);
  EXPECT_DOUBLE_EQ(fractal->AnimationController().FramesPerSecond(), 12);
  EXPECT_EQ(fractal->Resolution().Value(), "150");
  EXPECT_EQ(fractal->Gamma().Value(), "1.8");
  // The flat list is counted from 0 with the top item first, so active=1 means the second section,
  // "Bottom".
  EXPECT_EQ(fractal->ActiveIndex(), 1);
  EXPECT_EQ(fractal->ActiveItem()->Caption(), "Bottom");

  // Without the options, resolution, gamma and anti-aliasing are left as they are; a title names the document.
  Load(*fractal, OneLayerEntry("title=\"Named\" layers=1 resolution=600 gamma=3 antialiasing=no"), {});
  // The text offers 600, 3 and "no", all different from what the first load left, so the old 150,
  // 1.8 and "yes" below show that the keys were skipped and not just read as the same values.
  EXPECT_EQ(fractal->Caption(), "Named");
  EXPECT_EQ(fractal->Resolution().Value(), "150");
  EXPECT_EQ(fractal->Gamma().Value(), "1.8");
  EXPECT_TRUE(fractal->AntiAliasing());
  EXPECT_EQ(fractal->Width(), 40);
  // With them and without the keys: the defaults.
  Load(*fractal, OneLayerEntry("layers=1"));
  EXPECT_EQ(fractal->Resolution().Value(), "300");
  EXPECT_EQ(fractal->Gamma().Value(), "2.2");
  EXPECT_FALSE(fractal->AntiAliasing());
  EXPECT_EQ(fractal->AnimationController().FrameCount(), 100);
  EXPECT_DOUBLE_EQ(fractal->AnimationController().FramesPerSecond(), 30);
}

// The text's size serves only as a ratio that is fitted into the document's size. 1000 x 1000 in
// 640 x 480 is limited by the height and gives 480 x 480; 2000 x 1000 is limited by the width and
// gives 640 x 320. A side that would shrink below one pixel is held at 1.
TEST_F(FractalParText, TheAspectRatioOfTheTextKeepsOneDimensionOfTheDocument) {
  const struct {
    std::int32_t Width, Height;  // the document's
    std::string Keys;
    std::int32_t NewWidth, NewHeight;
  } cases[] = {
      {640, 480, "width=1000 height=1000", 480, 480},
      {640, 480, "width=2000 height=1000", 640, 320},
      {640, 480, "width=640 height=480", 640, 480},
      // A ratio that would round to nothing.
      {640, 480, "width=100000 height=1", 640, 1},
      {640, 480, "width=1 height=100000", 1, 480},
      // Without the keys the document's own size.
      {640, 480, "", 640, 480},
  };
  for (const auto& c : cases) {
    // The box to fit into is the document's own size, so it must be set before the load.
    auto fractal = CreateFractal<TRecordingFractal>(TCalculationPurpose::cpThumbnail);
    fractal->Resize(c.Width, c.Height);
    Load(*fractal, OneLayerEntry(c.Keys + " layers=1"), {TFractalLoadOption::flUseAspectRatio});
    EXPECT_EQ(fractal->Width(), c.NewWidth) << c.Keys;
    EXPECT_EQ(fractal->Height(), c.NewHeight) << c.Keys;
  }
}

// The values probe both ends of the range: 0 and negatives below it, 100001 just above it, the
// largest 32-bit number, one that does not fit into 32 bits, and a fraction.
TEST_F(FractalParText, SizesOutsideOneToOneHundredThousandAreRefusedAndTheDocumentKeepsItsSize) {
  for (const char* keys : {"width=0 height=480", "width=640 height=0", "width=-640 height=480",
                           "width=640 height=-1", "width=100001 height=480", "width=640 height=2147483647",
                           "width=99999999999 height=480", "width=12.5 height=480"}) {
    // The size is checked with both sets of options, even where it would only supply a ratio and
    // no image of that size would be made.
    for (TFractalLoadOptions options : {kFullLoadOptions, TFractalLoadOptions{TFractalLoadOption::flUseAspectRatio}}) {
      auto fractal = NewFractal(64, 48);
      EXPECT_THROW(Load(*fractal, OneLayerEntry(std::string(keys) + " layers=1"), options), EInvalidParFile) << keys;
      EXPECT_EQ(fractal->Width(), 64) << keys;
      EXPECT_EQ(fractal->Height(), 48) << keys;
      // A load works inside an update bracket. If the exception left it open, later edits of the
      // document would no longer be processed.
      EXPECT_FALSE(fractal->Updating());
    }
  }
  // The limit itself is accepted. The ratio would give a height of 64 / 100000, far below one
  // pixel, which is raised to 1.
  auto fractal = NewFractal(64, 48);
  Load(*fractal, OneLayerEntry("width=100000 height=1 layers=1"), {TFractalLoadOption::flUseAspectRatio});
  EXPECT_EQ(fractal->Width(), 64);
  EXPECT_EQ(fractal->Height(), 1);
}

// 100,000 x 100,000 lies within the limits, but its layer image and display bitmap take 60,000 MB: refused before
// anything is allocated, with the size in the message, and the document goes on at its own size.
TEST_F(FractalParText, ASizeWhoseImagesExceedTheMemoryIsRefusedAndTheDocumentStaysUsable) {
  // Six bytes for each of 10^10 pixels make 6 x 10^10 bytes. The factors are doubles because 10^10
  // alone does not fit into a 32-bit integer.
  constexpr double kNeeded = 100000.0 * 100000.0 * (2 + 4);
  // Where the memory is there, the refusal expected below would not come and the test would really
  // allocate the images.
  if (static_cast<double>(GetTotalPhysicalMemory()) >= kNeeded) GTEST_SKIP() << "the computer has the memory";
  auto fractal = NewFractal(64, 48);
  // Runs the action and fails when it returns normally; an exception of another type escapes and
  // fails the test as well. The document and its layer are both compared with the old size, since
  // a resize given up half way could have changed only one of them.
  auto expectRefused = [&](const std::function<void()>& action) {
    try {
      action();
      ADD_FAILURE() << "not refused";
    } catch (const EImageSizeError& error) {
      EXPECT_NE(std::string(error.what()).find("Not enough memory for an image of 100000 x 100000 pixels"),
                std::string::npos)
          << error.what();
    }
    EXPECT_EQ(fractal->Width(), 64);
    EXPECT_EQ(fractal->Height(), 48);
    EXPECT_EQ(fractal->All().GetItem(0).Width(), 64);
    EXPECT_EQ(fractal->All().GetItem(0).Height(), 48);
    EXPECT_FALSE(fractal->Updating());
  };
  expectRefused([&] { Load(*fractal, OneLayerEntry("width=100000 height=100000 layers=1")); });
  // The same refusal has to hold without a load, when the size is set directly.
  expectRefused([&] { fractal->Resize(100000, 100000); });
  // With anti-aliasing only the layers' images are twice as wide and high: still refused.
  expectRefused([&] { Load(*fractal, OneLayerEntry("width=100000 height=100000 layers=1 antialiasing=yes")); });
  // The refused text asked for anti-aliasing, so this shows that the setting is not left behind
  // when the size that came with it fails.
  EXPECT_FALSE(fractal->AntiAliasing());

  // A load and a resize after the refusals show that the document still works. With anti-aliasing
  // the 40 becomes 80 for the layer, and the height of 20 set next becomes 40 in its image.
  Load(*fractal, OneLayerEntry("width=40 height=30 layers=1 antialiasing=yes"));
  EXPECT_EQ(fractal->Width(), 40);
  EXPECT_EQ(fractal->All().GetItem(0).Width(), 80);
  fractal->Resize(50, 20);
  EXPECT_EQ(fractal->All().GetLayer(0)->Image().Height(), 40);
}

TEST_F(FractalParText, AnEntryWithoutLayersOrFractalSectionIsRefused) {
  const struct {
    std::string Text;
    std::string Why;
  } cases[] = {
      {OneLayerEntry("width=64 height=48"), "no \"layers\" key: no item section is read"},
      {OneLayerEntry("layers=0"), "no layer"},
      {OneLayerEntry("layers=-3"), "a negative count"},
      {"Test {\r\nfractal:\r\n  layers=1\r\ngroup:\r\n  caption=\"Empty\" items=0\r\n}\r\n", "a group without layers"},
      {"Test {\r\nlayer:\r\n  caption=\"A\"\r\n}\r\n", "no \"fractal\" section"},
      {"Test {\r\nfractal:\r\n  layers=1\r\nmapping:\r\n  center=0/0\r\n}\r\n", "an item that is no layer or group"},
      {"Test {\r\nfractal:\r\n  layers=1 frames=0\r\nlayer:\r\n}\r\n", "no frames"},
      {"Test {\r\nfractal:\r\n  layers=1 frames=2000000000\r\nlayer:\r\n}\r\n", "a frame count beyond reason"},
      {"Test {\r\nfractal:\r\n  layers=1 fps=nan\r\nlayer:\r\n}\r\n", "a rate that is no number"},
      {"Test {\r\nfractal:\r\n  layers=1 resolution=0.5\r\nlayer:\r\n}\r\n", "a resolution below 1"},
      {"Test {\r\nfractal:\r\n  layers=1 gamma=11\r\nlayer:\r\n}\r\n", "a gamma above 10"},
  };
  // A new document for each case, so that no layers or settings of an earlier case can influence
  // the next one.
  for (const auto& c : cases) {
    auto fractal = NewFractal();
    EXPECT_THROW(Load(*fractal, c.Text), EInvalidParFile) << c.Why;
    EXPECT_FALSE(fractal->Updating()) << c.Why;
  }
}

// Under "numlayers" the bottom layer's opacity, merge mode and transparency are overruled: the
// text says 30, multiply and yes, the document gets 100, normal and no. The top layer keeps its 40
// and screen.
TEST_F(FractalParText, TheOldFormBlendsNothingIntoItsBottomLayer) {
  auto fractal = NewFractal();
  Load(*fractal,
       "Old {\r\nfractal:\r\n  numlayers=2\r\nlayer:\r\n  caption=\"Top\" opacity=40 mergemode=screen\r\n"
       "layer:\r\n  caption=\"Bottom\" opacity=30 mergemode=multiply transparent=yes\r\n}\r\n");
  ASSERT_EQ(fractal->All().Count(), 2);
  TLayerItem& top = fractal->All().GetItem(0);
  TLayerItem& bottom = fractal->All().GetItem(1);
  EXPECT_EQ(top.OpacityValue(), 40);
  EXPECT_EQ(top.MergeModeValue(), TMergeMode::mmScreen);
  EXPECT_EQ(bottom.OpacityValue(), 100);
  EXPECT_EQ(bottom.MergeModeValue(), TMergeMode::mmNormal);
  EXPECT_FALSE(bottom.Transparent());
  // Written in the present form.
  EXPECT_TRUE(Contains(Save(*fractal), "layers=2"));
  // The check before this one would also pass for "numlayers=2", which contains "layers=2". Only
  // this second check tells the two forms apart.
  EXPECT_FALSE(Contains(Save(*fractal), "numlayers"));
}

TEST_F(FractalParText, TheKeysAreWrittenInTheirOrderAndOnlyWhenTheyDifferFromTheirDefaults) {
  auto fractal = NewFractal(64, 48);
  Load(*fractal, OneLayerEntry("title=\"Plain\" layers=1"));
  // Without comments the text starts with "fractal:", and with the credits reset the expected line
  // can be put together from GetCreditsText.
  fractal->SetComments({});
  fractal->ResetCredits();
  std::string text = Save(*fractal, {});
  // Frames, frame, frames per second, resolution and gamma at their defaults are left out.
  EXPECT_EQ(text.substr(0, text.find("layer:")), "fractal:\n  title=\"Plain\" width=64 height=48 layers=1 credits=\"" +
                                                     fractal->GetCreditsText() + "\"\n");
  EXPECT_FALSE(Contains(Save(*fractal, {TFractalSaveOption::fsSaveNoCredits}), "credits="));
  // The default options of Save add the "active" key, which the empty set of options above leaves
  // out.
  EXPECT_TRUE(Contains(Save(*fractal), "layers=1 active=0"));

  fractal->AnimationController().SetFrameCount(40);
  fractal->AnimationController().SetFrameIndex(3);
  // 4800 / 159 is 30.18867924528301..., written below with twelve decimals as 30.188679245283.
  fractal->AnimationController().SetFramesPerSecond(4800.0 / 159);
  fractal->Resolution().SetValue("300.5");
  fractal->Gamma().SetValue("1.5");
  fractal->SetAntiAliasing(true);
  text = Save(*fractal, {TFractalSaveOption::fsSaveNoCredits});
  // The search text includes the colon, so "layers=1" does not end the section too early.
  EXPECT_EQ(text.substr(0, text.find("layer:")),
            "fractal:\n  title=\"Plain\" width=64 height=48 layers=1 frames=40 frame=3\n"
            "  fps=30.188679245283 resolution=300.5 gamma=1.5 antialiasing=yes\n");
  // A controller keeps whole positions per frame: 30.0005 frames per second is 30 again.
  fractal->AnimationController().SetFramesPerSecond(30.0005);
  // 30 is 4800 / 160, and the rate set earlier, 4800 / 159, is its neighbour. 4800 / 30.0005 is
  // about 159.997, which rounds to 160, so the rate is the default again and the key is dropped.
  EXPECT_FALSE(Contains(Save(*fractal), "fps="));
  // In animation mode the frame keys are the controller's business.
  TParWriter writer;
  // The flag must be set before the save, which asks the writer whether it is animating. The frame
  // count is still 40 here, so only the flag can have kept "frames=" out.
  writer.SetAnimating(true);
  fractal->SaveToParEx(writer, {});
  EXPECT_FALSE(Contains(writer.GetRawText(), "frames="));
  EXPECT_TRUE(Contains(writer.GetRawText(), "resolution=300.5"));
}

TEST_F(FractalParText, OnlyTheSelectedItemsAreWrittenWithoutCommentsOrFractalSection) {
  // "layers=3" counts the top-level items only; "Inner" is counted by its group's "items=1". The
  // flat list holds four items, A, G, Inner and C, which is why "C" is selected at index 3 below.
  auto fractal = NewFractal();
  Load(*fractal,
       "Three {\r\n; a comment\r\nfractal:\r\n  layers=3\r\nlayer:\r\n  caption=\"A\"\r\n"
       "group:\r\n  caption=\"G\" items=1\r\nlayer:\r\n  caption=\"Inner\"\r\nlayer:\r\n  caption=\"C\"\r\n}\r\n");
  fractal->BeginUpdate();
  fractal->All().GetItem(0).SetSelected(false);
  fractal->All().GetItem(1).SetSelected(true);
  fractal->All().GetItem(3).SetSelected(true);
  fractal->EndUpdate();
  const std::string text = Save(*fractal, {TFractalSaveOption::fsSaveSelectedLayersOnly});
  EXPECT_FALSE(Contains(text, ";"));
  EXPECT_FALSE(Contains(text, "fractal:"));
  EXPECT_FALSE(Contains(text, "caption=\"A\""));
  // Position 0 proves that nothing stands before the first selected item, neither a comment nor a
  // section of the document.
  EXPECT_EQ(text.find("group:"), 0u) << text;
  // "Inner" was not selected on its own account; it is written because its group is.
  EXPECT_TRUE(Contains(text, "caption=\"Inner\""));
  EXPECT_TRUE(Contains(text, "caption=\"C\""));
}

// ---- comments and credits ----

TEST_F(FractalParText, TheCalculationTimeMacroIsExpandedInAnyLetterCase) {
  // A document never sized calculates nothing: the timer shows what it was given.
  auto fractal = CreateFractal<TRecordingFractal>(TCalculationPurpose::cpNormal);
  Load(*fractal, OneLayerEntry("layers=1"), {});
  // The timer must be at rest, or a running calculation would change the elapsed time between
  // setting it and reading it.
  ASSERT_TRUE(fractal->Finished());
  fractal->Timer().SetElapsed(EncodeTime(1, 2, 3));
  // The macro needs no word end after it: "$CalcTimes" is expanded and its "s" stays behind the
  // time.
  EXPECT_EQ(fractal->ExpandCommentMacros("Took $CALCTIME, or $calctime; $CalcTimes"),
            "Took 1:02:03.00, or 1:02:03.00; 1:02:03.00s");
  // A name that breaks off before its last letter and a lone "$" are ordinary text.
  EXPECT_EQ(fractal->ExpandCommentMacros("$CALCTIM and $"), "$CALCTIM and $");
  fractal->SetComments("line one\r\ntime $calcTime\r\n\r\nlast");
  // Each line gets its own "; ", the empty one too, so a blank line in the comments is not lost in
  // the file.
  EXPECT_EQ(Save(*fractal).substr(0, Save(*fractal).find("fractal:")),
            "; line one\n; time 1:02:03.00\n; \n; last\n");
}

TEST_F(FractalParText, CreditsWithBadDatesAndEmptyPartsLoseOnlyTheirOwnPair) {
  const struct {
    std::string Text;
    std::vector<std::string> Credits;  // "author date"
  } cases[] = {
      {"Ann;12/1/2026;Bob;2/30/2025;Cy;3/9/2025", {"Ann 12/1/2026", "Cy 3/9/2025"}},
      {"Ann;12/1/2026;Bob;not a date", {"Ann 12/1/2026"}},
      {";12/1/2026;Bob;;Cy;3/9/2025", {"Cy 3/9/2025"}},
      {"Ann;12/1/2026;Dangling", {"Ann 12/1/2026"}},
      {"", {}},
  };
  // Fields are taken two at a time. A pair is dropped for a day that does not exist, such as 2/30,
  // for an empty author, for an empty date or when its date is missing at the end; the pairs after
  // it stay in step.
  for (const auto& c : cases) {
    auto fractal = NewFractal();
    // With recording on, a change of the document can put the owner in front of the credits, which
    // would spoil the comparison.
    fractal->SetRecordChanges(false);
    fractal->SetCreditsText(c.Text);
    std::vector<std::string> credits;
    for (std::int32_t i = 0; i < fractal->CreditCount(); ++i)
      credits.push_back(fractal->GetCredit(i).Author() + " " + DateToNumericText(fractal->GetCredit(i).Date()));
    EXPECT_EQ(credits, c.Credits) << c.Text;
  }
  auto fractal = NewFractal();
  fractal->SetRecordChanges(false);
  fractal->SetCreditsText("Ann;12/1/2026;Bob;3/9/2025");
  EXPECT_EQ(fractal->GetCreditsText(), "Ann;12/1/2026;Bob;3/9/2025");
  // Only what reads back is written: a nameless author is left out, a separator in a name becomes a comma.
  fractal->SetAuthor("Ann;Bob");
  // Written as it is, "Ann;Bob" would read back as the author "Ann" with the date "Bob". SetAuthor
  // also leaves a single credit, as Bob's old pair is gone.
  EXPECT_EQ(fractal->GetCreditsText(), "Ann,Bob;" + DateToNumericText(fractal->GetCredit(0).Date()));
  fractal->SetAuthor("");
  EXPECT_EQ(fractal->GetCreditsText(), "");
  // With no credit fit to be written the whole key is left out, not written with an empty value.
  EXPECT_FALSE(Contains(Save(*fractal), "credits="));
}

TEST_F(FractalParText, CreatedAndAuthorKeysSetTheOnlyCredit) {
  auto fractal = NewFractal();
  Load(*fractal, OneLayerEntry("layers=1 author=\"Dee\" created=\"March 9, 2025\""));
  ASSERT_EQ(fractal->CreditCount(), 1);
  EXPECT_EQ(fractal->GetCredit(0).Author(), "Dee");
  // The long form of the date in the text and the numeric form used in the credits give the same
  // day.
  EXPECT_EQ(DateToNumericText(fractal->GetCredit(0).Date()), "3/9/2025");
  // A "created" that is no date changes nothing.
  Load(*fractal, OneLayerEntry("layers=1 credits=\"Ann;12/1/2026;Bob;3/9/2025\" created=\"someday\""));
  EXPECT_EQ(fractal->GetCreditsText(), "Ann;12/1/2026;Bob;3/9/2025");
  // With two credits a date makes the owner the only author.
  Load(*fractal, OneLayerEntry("layers=1 credits=\"Ann;12/1/2026;Bob;3/9/2025\" created=\"May 5, 2018\""));
  ASSERT_EQ(fractal->CreditCount(), 1);
  // The text has no "author" key, so the name comes from the settings' owner and not from Ann, the
  // first of the credits.
  EXPECT_EQ(fractal->GetCredit(0).Author(), ConfigManager()->General().Owner());
  EXPECT_EQ(DateToNumericText(fractal->GetCredit(0).Date()), "5/5/2018");
}

// ---- readers ----

TEST_F(FractalParText, AMissingFormulaIsReplacedByTheUsersPickOrTheLoadIsAbandoned) {
  const std::string text =
      "Test {\r\nfractal:\r\n  layers=1\r\nlayer:\r\n  caption=\"L\"\r\nformula:\r\n"
      "  filename=\"gone.zfm\" entry=\"Vanished\"\r\n}\r\n";
  // The text names "gone.zfm", which does not exist; this other file gives the user's pick
  // something real to load.
  FFolder.Write("formulas/mine.zfm", "Kept {\r\nloop:\r\n  z = sqr(z) + #pixel\r\nbailout:\r\n  |z| <= 4\r\n}\r\n");
  {
    auto fractal = NewFractal();
    TTestUserParReader reader(TParEntrySource::CreateFromClipboard(text));
    // The answer is given for "vanished" while the text asks for "Vanished": the letter case does
    // not matter for finding it.
    reader.AnswerWith("vanished", "mine.zfm", "Kept");
    fractal->LoadFromPar(reader);
    // Exactly one question, and it carries the full path in the formula folder although the text
    // gives only a file name.
    EXPECT_EQ(reader.Questions(), (std::vector<TTestUserParReader::TQuestion>{
                                      {FFolder.Path("formulas/gone.zfm"), "Vanished", TFileTypeId::fiFormula, ""}}));
    ASSERT_NE(fractal->ActiveLayer(), nullptr);
    // The layer now names the picked entry, so a later save refers to what was really loaded.
    EXPECT_EQ(fractal->ActiveLayer()->Formula().Entry(), "Kept");
  }
  {
    auto fractal = NewFractal();
    TTestUserParReader reader(TParEntrySource::CreateFromClipboard(text));
    try {
      // No answer was prepared for this reader, so its question stays open and the exception has
      // to reach the caller with a message that tells why.
      fractal->LoadFromPar(reader);
      ADD_FAILURE() << "loaded without the formula";
    } catch (const EAbortException& error) {
      EXPECT_TRUE(Contains(error.what(), "Could not find")) << error.what();
    }
    EXPECT_EQ(reader.Questions().size(), 1u);
    EXPECT_FALSE(fractal->Updating());
  }
}

TEST_F(FractalParText, AnAbortOfTheProgressHandlerEndsTheLoadQuietlyWithWhatWasRead) {
  auto fractal = NewFractal();
  std::vector<std::int32_t> reports;
  TTestUserParReader reader(TParEntrySource::CreateFromClipboard(
      "Two {\r\nfractal:\r\n  layers=2\r\nlayer:\r\n  caption=\"A\"\r\nlayer:\r\n  caption=\"B\"\r\n}\r\n"));
  fractal->LoadFromParEx(reader, kFullLoadOptions, [&](TObject*, std::int32_t percent) {
    reports.push_back(percent);
    // The first report is the 0 at the start. Throwing at the second one interrupts the load when
    // it is already under way.
    if (reports.size() == 2) throw EAbortException("enough");
  });
  // Getting here at all is part of the test: LoadFromParEx keeps the handler's EAbortException to
  // itself, whereas the missing formula above lets one through to the caller.
  EXPECT_EQ(reports.front(), 0);
  EXPECT_FALSE(fractal->Updating());
  EXPECT_GE(fractal->All().Count(), 1);

  // Without an abort: 0 first and 100 last.
  reports.clear();
  // The interrupted load has used up part of the first reader, so the complete load gets a new
  // one.
  TTestUserParReader again(TParEntrySource::CreateFromClipboard(
      "Two {\r\nfractal:\r\n  layers=2\r\nlayer:\r\n  caption=\"A\"\r\nlayer:\r\n  caption=\"B\"\r\n}\r\n"));
  fractal->LoadFromParEx(again, kFullLoadOptions, [&](TObject*, std::int32_t percent) { reports.push_back(percent); });
  ASSERT_GE(reports.size(), 2u);
  EXPECT_EQ(reports.front(), 0);
  EXPECT_EQ(reports.back(), 100);
  EXPECT_EQ(fractal->All().Count(), 2);
}

TEST_F(FractalParText, AnEntryThatNeedsMoreLiveCodeThanTheProcessHoldsFailsNamingTheLimit) {
  // Takes every free slot but a few, as thousands of open layers would.
  static std::uint8_t blocks[platform::kLiveCodeSlots];
  // Counts the slots this test holds. The process may already use some, so the loop can end with
  // the exception before the table's size is reached; the increment is skipped then and the count
  // stays exact.
  std::size_t taken = 0;
  try {
    for (; taken < platform::kLiveCodeSlots; ++taken) platform::AddLiveCode(blocks + taken, 1);
  } catch (const platform::ELiveCodeLimit&) {
  }
  constexpr std::size_t kLeft = 4;
  // Gives the last blocks back and lowers the count first, so "taken" goes on being the number of
  // blocks still held, which the clean-up below relies on.
  for (std::size_t i = 0; i < kLeft && taken > 0; ++i) platform::RemoveLiveCode(blocks + --taken);
  auto fractal = NewFractal();
  std::string message;
  try {
    LoadFixture(*fractal, "Layered_Spiral");
  } catch (const std::length_error& error) {
    ADD_FAILURE() << "a length error: " << error.what();
  } catch (const std::exception& error) {
    message = error.what();
  }
  // The slots are returned before the checks, because later tests in this process need them too.
  for (std::size_t i = 0; i < taken; ++i) platform::RemoveLiveCode(blocks + i);
  // The message must contain the limit as a number, so that the user learns what ran out.
  EXPECT_TRUE(Contains(message, std::to_string(platform::kLiveCodeSlots))) << message;
  EXPECT_FALSE(fractal->Updating());
  // With the slots back the same entry loads.
  LoadFixture(*fractal, "Layered_Spiral");
  EXPECT_EQ(fractal->GetNumLayers(), 5);
}

TEST(DocumentLoadFuzzReplay, CorpusRunsCleanly) {
  // Feeds the stored corpus to the fuzz target's own function, so an ordinary test run covers
  // those inputs too.
  EXPECT_EQ(test::ReplayCorpus("document/fuzz/corpus", FuzzDocumentLoads), "");
}

// ---- whole documents ----

using FractalParTextThreads = test::TDocumentTest;

TEST_F(FractalParTextThreads, AFixtureLoadsCalculatesAndSavesToTheSameTextAndImagesAgain) {
  auto first = NewFractal();
  LoadFixture(*first, "Layered_Spiral");
  // The embedded entries went into the formula folder, each into the file its layers name.
  for (const char* file : {"doc formulas.zfm", "doc colorings.zcl", "doc transforms.zxf", "doc shapes.zlb"})
    EXPECT_TRUE(std::filesystem::exists(FFolder.Path("formulas/") + file)) << file;
  EXPECT_EQ(first->Width(), 48);
  EXPECT_EQ(first->Height(), 36);
  EXPECT_EQ(first->GetNumLayers(), 5);
  // Five layers and one group: the flat list counts the group as an item, GetNumLayers does not.
  EXPECT_EQ(first->All().Count(), 6);
  EXPECT_EQ(first->ActiveIndex(), 2);
  EXPECT_EQ(first->AnimationController().FrameCount(), 40);
  EXPECT_EQ(first->AnimationController().FrameIndex(), 3);
  EXPECT_EQ(first->All().GetItem(1).Mask(), TLayerMask::lmMask);
  EXPECT_EQ(first->GetCreditsText(), "Fixture Author;12/1/2026;Earlier Hand;3/9/2025");
  // Calculated before the save, because the comment's macro is replaced by the time this took.
  ASSERT_TRUE(Calculate(*first));
  const std::string text = Save(*first);
  for (const char* part : {"; Three layers", "title=\"Layered Spiral\"", "opacity=0@#0LL100@#320", "mask=yes",
                           "items=2", "transforms=2", "p_shape=", "entry=\"Bands\"", "frames=40", "frame=3"})
    EXPECT_TRUE(Contains(text, part)) << part << " in\n" << text;
  // The comment's macro is the calculation time now.
  EXPECT_FALSE(Contains(text, "$CalcTime"));
  // Fractal files name the entry files relative to the formula folder.
  EXPECT_TRUE(Contains(Save(*first, {TFractalSaveOption::fsSaveRelativePaths}), "filename=\"doc formulas.zfm\""));
  // Every layer drew something.
  for (const std::vector<std::uint8_t>& image : Images(*first))
    EXPECT_NE(std::adjacent_find(image.begin(), image.end(), std::not_equal_to<>()), image.end());

  // A different size to begin with, so that equal images at the end show that the size came from
  // the text.
  auto second = NewFractal(20, 10);
  Load(*second, SaveEntry(*first));
  ASSERT_TRUE(Calculate(*second));
  // The second calculation takes another time, yet the texts agree: the first save had already
  // replaced the macro by plain text, and the second document only carries that text on.
  EXPECT_EQ(Save(*second), text);
  EXPECT_EQ(Images(*second), Images(*first));

  // Read again over the items that are there.
  Load(*first, SaveEntry(*second));
  ASSERT_TRUE(Calculate(*first));
  EXPECT_EQ(Save(*first), text);
  EXPECT_EQ(Images(*first), Images(*second));
}

}  // namespace
}  // namespace zt
