/*
 * Checks what a client sends to a calculation server for one strip of a layer: the job text with
 * its parameters and embedded entries, and the compressed start data of an interrupted strip. The
 * fixture builds a layer from parts and a strip that is never calculated, so the tests set pixels
 * and resume state by hand. The text is read back through the program's own entry and parameter
 * readers and compared item by item, and the start data is compared with the same pieces saved one
 * by one. The last test sends the text over a socket pair to a thread that plays the server.
 */
#include "network/NetworkJobText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "engine/calculation/Compute.h"
#include "engine/calculation/DrawingMethods.h"
#include "engine/Layer.h"
#include "engine/LayerImage.h"
#include "engine/tests/support/TestCalculatePolicy.h"
#include "engine/tests/support/TestLayerLoadListener.h"
#include "engine/calculation/LayerStatistics.h"
#include "engine/display/UpdateRect.h"
#include "foundation/AnsiCodePage.h"
#include "foundation/NetworkAddress.h"
#include "foundation/streams/Checksum.h"
#include "foundation/settings/ConfigManager.h"
#include "foundation/streams/Stream.h"
#include "formula/entries/EntryFiles.h"
#include "formula/EntryStream.h"
#include "formula/parameters/ParReader.h"
#include "layers/Coloring.h"
#include "layers/Formula.h"
#include "layers/Gradient.h"
#include "layers/Mapping.h"
#include "layers/Transform.h"
#include "network/NetworkConnection.h"
#include "network/tests/CompressedBytes.h"
#include "network/tests/ServerFixture.h"
#include "values/Animation.h"
#include "values/AnimationController.h"

namespace zt {
namespace {

using test::Decompress;

// Pixels are the tests' own business here: the strip is never calculated.
class TIdleEvaluator : public TStripEvaluator {
 public:
  // The pass runs directly on the caller's thread, and the pixel methods below do nothing, so the
  // image keeps what a test wrote into it.
  void Run(TCompute& strip, void (*pass)(TCompute& strip)) override { pass(strip); }
  void ComputePixel(std::int32_t, std::int32_t) override {}
  TFloatColor ComputeSample(std::int32_t, std::int32_t, std::int32_t, std::int32_t) override { return {}; }
  void Terminate() override {}
};

// The settings of a section in order, as "name=value", and the labels as "name:".
std::vector<std::string> Items(TParReader& reader) {
  // A label shows as an empty setting with a non-empty ReadLabel; only when both are empty is the
  // section at its end. The setting "width" with the value 64 becomes "width=64", and the label
  // "network" becomes "network:".
  std::vector<std::string> items;
  for (std::string setting = reader.ReadSetting(); !setting.empty() || !reader.ReadLabel().empty();
       setting = reader.ReadSetting()) {
    items.push_back(setting.empty() ? reader.ReadLabel() + ":" : setting + "=" + reader.ReadString());
  }
  return items;
}

class NetworkJobText : public ::testing::Test, public test::TJobLayerParts {
 protected:
  NetworkJobText() {
    FInside.AssignFormula(nullptr, "Job Colorings.zcl", "Banded", nullptr,
                          TFormulaAssignContext::facFormulaParameters);
    // The virtual size differs from the image size, so a text that mixes up the two pairs fails.
    FMapping.SetVirtualWidth(640);
    FMapping.SetVirtualHeight(480);
    FImage.Resize(64, 48);
    FStrip = CreateCompute(fmLinear, std::make_unique<TIdleEvaluator>(), FImage, FList, FStatistics);
    // Right and bottom are exclusive: the strip is 16 columns wide and covers all 48 rows.
    FStrip->SetArea({16, 0, 32, 48});
  }

  // The job text's entries by name, in order.
  static std::vector<std::string> EntryNames(const std::string& text) {
    const auto collection = TEntryReader::CreateFromString(text, 0);
    std::vector<std::string> names;
    for (int i = 0; i < collection->Count(); ++i) names.push_back(collection->GetEntryData(i).Identifier());
    return names;
  }

  // The items of the entry "parameters", which comes first.
  static std::vector<std::string> ParameterItems(const std::string& text) {
    const auto collection = TEntryReader::CreateFromString(text, 0);
    EXPECT_EQ(collection->FindEntry("parameters"), 0);
    // The reader works on this stream, so the stream is kept in a variable that outlives it.
    const auto body = TEntryStream::Create(collection->GetEntryData(0));
    TParReader reader(*body);
    return Items(reader);
  }

  std::string JobText() { return BuildEntryText(Layer(), *FStrip); }

  std::unique_ptr<TCompute> FStrip;
};

// Makes the base class's GetEntryName callable from the tests and takes over its constructors.
class TNamingWriter : public TEmbeddedNetworkWriter {
 public:
  using TEmbeddedNetworkWriter::GetEntryName;
  using TEmbeddedNetworkWriter::TEmbeddedNetworkWriter;
};

TEST(EmbeddedNetworkWriter, NamesEntriesAfterTheirFilesAndWritesEachOnce) {
  TEntryWriter collection;
  TNamingWriter writer(collection, TEntrySaveCompression::ecUncompressed);
  // Blanks in the file name become asterisks while the entry name keeps its own, and a class gets
  // "class" between the two. The name alone thus tells file, kind and entry apart.
  EXPECT_EQ(writer.GetEntryName("My Formulas.zfm", "Mandel", TEntryKind::ekEntry), "My*Formulas.zfm::Mandel");
  EXPECT_EQ(writer.GetEntryName("lib.zlb", "Base", TEntryKind::ekClass), "lib.zlb::class::Base");
  // Every blank of the file name, and only those.
  EXPECT_EQ(writer.GetEntryName("/a b/Two  Blanks.zfm", "Dual Space", TEntryKind::ekEntry),
            "/a*b/Two**Blanks.zfm::Dual Space");

  writer.WriteEntry("My Formulas.zfm", "Mandel", "body\r\n", "", TEntryKind::ekEntry);
  writer.WriteEntry("lib.zlb", "Base", "class body\r\n", "", TEntryKind::ekClass);
  writer.WriteEntry("lib.zlb", "Base", "again\r\n", "", TEntryKind::ekClass);
  writer.WriteEntry("", "Object", "built in\r\n", "", TEntryKind::ekClass);
  collection.Reload(0);
  // Four writes leave two entries: the third repeats the name of the second, and the last has no
  // file name, so neither is added.
  ASSERT_EQ(collection.Count(), 2);
  EXPECT_EQ(collection.GetEntryData(0).Identifier(), "My*Formulas.zfm::Mandel");
  EXPECT_EQ(collection.GetEntryData(1).Identifier(), "lib.zlb::class::Base");
  // A class is stored as an ordinary entry; that it is one shows only in its name.
  EXPECT_EQ(collection.GetEntryData(1).Kind(), TEntryKind::ekEntry);
}

// Entry names begin with the folder of the test data, which differs between machines, so the tests
// compare only their ends. The size is compared first because the unsigned subtraction would wrap
// for a shorter text.
bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

std::vector<std::uint8_t> Bytes(TMemoryStream& stream) { return stream.Bytes(); }

// The "network" section: everything before the next label.
std::vector<std::string> NetworkSection(const std::vector<std::string>& items) {
  // Item 0 is the label "network:" itself, so the loop starts at 1. An item is never empty, as it
  // holds at least its ":" or "=", which makes back() valid; a value that ends in a colon would be
  // taken for a label.
  std::vector<std::string> section;
  for (std::size_t i = 1; i < items.size() && items[i].back() != ':'; ++i) section.push_back(items[i]);
  return section;
}

std::vector<std::string> Labels(const std::vector<std::string>& items) {
  std::vector<std::string> labels;
  for (const std::string& item : items) {
    if (item.back() == ':') labels.push_back(item);
  }
  return labels;
}

TEST_F(NetworkJobText, AFreshStripNeedsTheSectionsAndEachEntryOnce) {
  const std::string text = JobText();
  const std::vector<std::string> names = EntryNames(text);
  // An ASSERT, because the lines below index the names.
  ASSERT_EQ(names.size(), 5u);
  EXPECT_EQ(names[0], "parameters");
  // Transformations first, then the formula with its class, then the colorings; the class the coloring uses
  // too is there once.
  EXPECT_TRUE(EndsWith(names[1], "/Job*Transforms.zxf::Shift_Right")) << names[1];
  EXPECT_TRUE(EndsWith(names[2], "/My*Job*Formulas.zfm::Mandel")) << names[2];
  EXPECT_TRUE(EndsWith(names[3], "/lib.zlb::class::Base")) << names[3];
  EXPECT_TRUE(EndsWith(names[4], "/Job*Colorings.zcl::Banded")) << names[4];
  // Blanks in the folder's path would have to be replaced too, so the whole name is searched.
  EXPECT_EQ(names[2].find(' '), std::string::npos);

  const std::vector<std::string> items = ParameterItems(text);
  ASSERT_FALSE(items.empty());
  EXPECT_EQ(items[0], "network:");
  // The list is complete and in order. With anti-aliasing off, only aa_enabled is written, without
  // depth, subdivisions and threshold.
  EXPECT_EQ(NetworkSection(items),
            (std::vector<std::string>{"virtualwidth=640", "virtualheight=480", "frames=100", "rate=160", "width=64",
                                      "height=48", "method=linear", "format=index", "aa_enabled=no",
                                      "precision=double", "decimals=0", "resumable=no", "opaque=no", "sse2=yes",
                                      "perturbation=yes", "seriesapproximation=yes"}));
  EXPECT_EQ(Labels(items), (std::vector<std::string>{"network:", "mapping:", "transform:", "formula:", "inside:",
                                                     "outside:", "gradient:", "opacity:"}));

  // The embedded entries are the files' own.
  const auto collection = TEntryReader::CreateFromString(text, elLoadContents);
  const auto formula = TEntryStream::Create(collection->GetEntryData(2));
  EXPECT_NE(AnsiToUtf8(formula->Contents()).find("z = sqr(z) + #pixel * scale.Value()"), std::string::npos);

  TMemoryStream start;
  // A strip that has not begun has nothing to resume, so the start data is empty and not a
  // compressed stream of nothing.
  SaveStartData(*FStrip, start);
  EXPECT_EQ(start.Size(), 0);
}

TEST_F(NetworkJobText, TheClientsSettingsThatChangeThePictureTravelWithIt) {
  TGeneralConfiguration& general = ConfigManager()->General();
  // The configuration is shared by the whole process. The old value is put back as soon as the
  // text is built, before any check.
  const bool saved = general.GenerateSSE2Code();
  general.SetGenerateSSE2Code(false);
  // Only the first switch is overridden. The second has no value and stays at its default, which
  // is why seriesapproximation still reads yes below.
  FFormula.SetDeepZoomSwitches(false, std::nullopt);
  const std::vector<std::string> section = NetworkSection(ParameterItems(JobText()));
  general.SetGenerateSSE2Code(saved);
  FFormula.SetDeepZoomSwitches(std::nullopt, std::nullopt);
  const std::vector<std::string> settings(section.end() - 3, section.end());
  EXPECT_EQ(settings, (std::vector<std::string>{"sse2=no", "perturbation=no", "seriesapproximation=yes"}));
}

TEST_F(NetworkJobText, AnInterruptedAntiAliasedStripSaysSoAndCarriesItsImage) {
  FImage.SetFormat(TLayerImageFormat::lfFloatColor);
  FImage.CreatePostProcessingBuffer();
  // A float colour takes 16 bytes per pixel, so a row has 1024 bytes. Since 251 does not divide
  // that, rows differ: row 0 starts with 0 and row 1 with 1024 % 251 = 20. A save from the wrong
  // row or column would show.
  for (std::int64_t i = 0; i < std::int64_t{64} * 48 * 16; ++i) FImage.Data()[i] = static_cast<std::uint8_t>(i % 251);
  FImage.SetPostProcessedColor(20, 5, {0.25f, 0.5f, 0.75f, 1});
  auto strip = CreateCompute(fmGuessing, std::make_unique<TIdleEvaluator>(), FImage, FList, FStatistics);
  // One row shorter than the image, so that there is a row below the strip as well as a column to
  // its right for the start data to include.
  strip->SetArea({16, 0, 32, 47});
  strip->AntiAliasing().SetEnabled(true);
  strip->AntiAliasing().SetDepth(2);
  strip->AntiAliasing().SetSubdivisions(TAntiAliasingSubdivisions::aa3x3);
  strip->AntiAliasing().SetThreshold(0.25);
  strip->SetColorBlendMode(TColorBlendMode::cbOpaque);
  strip->SetStatus(TComputeStatus::csInterrupted);
  // The resume state set by hand: the strip stopped in pass 0 at column 20, row 7, which lies
  // inside its area.
  strip->SetLastPass(0);
  strip->SetLastPixel({20, 7});

  EXPECT_EQ(NetworkSection(ParameterItems(BuildEntryText(Layer(), *strip))),
            (std::vector<std::string>{"virtualwidth=640", "virtualheight=480", "frames=100", "rate=160", "width=64",
                                      "height=48", "method=guessing", "format=floatcolor", "aa_enabled=yes",
                                      "aa_depth=2", "aa_subdivisions=3x3", "aa_threshold=0.25", "precision=double",
                                      "decimals=0", "resumable=yes", "opaque=yes", "sse2=yes", "perturbation=yes",
                                      "seriesapproximation=yes"}));

  TMemoryStream start;
  SaveStartData(*strip, start);
  // The rows around the strip, its statistics and resume state, then the anti-aliasing output of its area.
  TMemoryStream expected;
  // One column and one row more than the strip's area: 16 to 33 gives 17 columns, 0 to 48 gives 48
  // rows.
  FImage.SaveImageBufferToStream(expected, {16, 0, 33, 48});
  strip->Statistics().SaveResumeState(expected);
  strip->SaveResumeState(expected);
  FImage.SavePostProcessingBufferToStream(expected, {16, 0, 32, 47});
  // Both sides are compared uncompressed, so the check does not depend on how the compressor packs
  // them.
  EXPECT_EQ(Decompress(Bytes(start)), Bytes(expected));

  // The resume state reads back into a strip of the server's.
  TMemoryStream data;
  const std::vector<std::uint8_t> raw = Decompress(Bytes(start));
  data.WriteBuffer(raw.data(), static_cast<std::int64_t>(raw.size()));
  // Skips the image rows, 17 * 48 pixels of 16 bytes or 13056 bytes, to the start of the
  // statistics.
  data.SetPosition(17 * 48 * 16);
  auto server = CreateCompute(fmGuessing, std::make_unique<TIdleEvaluator>(), FImage, FList, FStatistics);
  // Loading follows the order of saving, statistics before strip, because neither part is searched
  // for in the data.
  server->Statistics().LoadResumeState(data);
  server->LoadResumeState(data);
  EXPECT_EQ(server->Status(), TComputeStatus::csInterrupted);
  EXPECT_EQ(server->LastPixel().X, 20);
  EXPECT_EQ(server->LastPixel().Y, 7);
  // What remains must be exactly the anti-aliasing output, 16 * 47 pixels of 16 bytes. This also
  // proves that the two loads read no more and no less than was saved.
  EXPECT_EQ(data.Size() - data.Position(), 16 * 47 * 16);
}

TEST_F(NetworkJobText, AnInterruptedStripWithoutAntiAliasingCarriesItsRows) {
  // The index format takes two bytes per pixel.
  for (std::int64_t i = 0; i < std::int64_t{64} * 48 * 2; ++i) FImage.Data()[i] = static_cast<std::uint8_t>(i % 253);
  FStrip->SetStatus(TComputeStatus::csInterrupted);
  FStrip->SetLastPass(0);
  FStrip->SetLastPixel({16, 3});
  const std::vector<std::string> section = NetworkSection(ParameterItems(JobText()));
  EXPECT_EQ(std::count(section.begin(), section.end(), "resumable=yes"), 1);
  // The prefix matches aa_depth but not aa_enabled, which is written in any case.
  EXPECT_EQ(std::count_if(section.begin(), section.end(), [](const std::string& item) { return item.starts_with("aa_d"); }),
            0);

  TMemoryStream start;
  SaveStartData(*FStrip, start);
  TMemoryStream expected;
  // Without anti-aliasing the order is different: the two resume states come first and the image
  // rows last, and the rows cover just the strip's area with no extra column or row.
  FStrip->Statistics().SaveResumeState(expected);
  FStrip->SaveResumeState(expected);
  FImage.SaveImageBufferToStream(expected, FStrip->Area());
  EXPECT_EQ(Decompress(Bytes(start)), Bytes(expected));

  // A strip that does not lie inside its image is refused before anything is read from the image.
  FStrip->SetArea({48, 0, 80, 48});
  TMemoryStream refused;
  EXPECT_THROW(SaveStartData(*FStrip, refused), ENetworkError);
}

TEST_F(NetworkJobText, ALayerOfADocumentWritesItsOwnObjectsAndTheDocumentsAnimation) {
  TInterfacePtr<TTestCalculatePolicy> policy = MakeInterfaced<TTestCalculatePolicy>();
  TAnimationController controller;
  // Frame count and rate differ from the 100 and 160 that the fixture's layer writes, so the
  // values in the text can only come from this document.
  controller.SetFrameCount(25);
  controller.SetFrameRate(80);
  TAnimationContainer document{&controller};
  testing::TTestLayerLoadListener listener(&document, *policy);
  // The layer is declared last and so destroyed first, before the listener, the animation
  // container, the controller and the policy it depends on.
  const std::unique_ptr<TLayer> layer = listener.CreateLayer();
  layer->Formula().AssignFormula(nullptr, "My Job Formulas.zfm", "Mandel", nullptr,
                                 TFormulaAssignContext::facFormulaParameters);
  layer->Outside().AssignFormula(nullptr, "Job Colorings.zcl", "Banded", nullptr,
                                 TFormulaAssignContext::facFormulaParameters);
  layer->Resize(40, 30);
  layer->EndUpdate();
  const std::unique_ptr<TCompute> strip = layer->CreateCompute();
  strip->SetArea({0, 0, 16, 30});

  const std::string text = BuildEntryText(NetworkJobLayer(*layer), *strip);
  const std::vector<std::string> names = EntryNames(text);
  // One entry fewer than in the fixture's text: this layer has no transformation, and neither an
  // entry nor a "transform:" label is written for it. The inside coloring got no formula, yet its
  // label is there.
  ASSERT_EQ(names.size(), 4u);
  EXPECT_TRUE(EndsWith(names[1], "/My*Job*Formulas.zfm::Mandel")) << names[1];
  EXPECT_TRUE(EndsWith(names[2], "/lib.zlb::class::Base")) << names[2];
  EXPECT_TRUE(EndsWith(names[3], "/Job*Colorings.zcl::Banded")) << names[3];
  const std::vector<std::string> items = ParameterItems(text);
  const std::vector<std::string> section = NetworkSection(items);
  ASSERT_GE(section.size(), 6u);
  EXPECT_EQ(std::vector<std::string>(section.begin(), section.begin() + 6),
            (std::vector<std::string>{"virtualwidth=40", "virtualheight=30", "frames=25", "rate=80", "width=40",
                                      "height=30"}));
  EXPECT_EQ(Labels(items), (std::vector<std::string>{"network:", "mapping:", "formula:", "inside:", "outside:",
                                                     "gradient:", "opacity:"}));
}

TEST_F(NetworkJobText, TheTextGoesOnlyWhenTheServerAsksForIt) {
  const std::string text = JobText() + "\xC3\xA9";  // one character beyond ASCII: one byte on the wire
  // Length, checksum and payload are all taken from the ANSI form; in the UTF-8 text the added
  // character alone would make the length one too large.
  const std::string ansi = Utf8ToAnsi(text);
  auto [client, server] = platform::TSocketConnection::CreatePair();
  TNetworkConnection clientConnection(*client);
  TNetworkConnection serverConnection(*server);
  TNetworkMessageParametersData data;
  data.FrameIndex = 4;
  data.Area = {16, 0, 32, 48};

  std::vector<TNetworkMessage> received;
  // SendParameterText waits for the server's reply, so the server's side needs a thread of its
  // own. It answers three messages: not cached, then twice success.
  std::thread peer([&] {
    for (std::int32_t reply : {neParametersNotCached, neNone, neNone}) {
      received.push_back(serverConnection.ReceiveMessage(5000));
      if (reply == neNone) {
        serverConnection.SendOK();
      } else {
        serverConnection.SendError(reply);
      }
    }
  });
  EXPECT_EQ(SendParameterText(clientConnection, text, data), 0);  // asked for the text: two messages
  EXPECT_EQ(SendParameterText(clientConnection, text, data), 0);  // cached: one
  // The list is filled by the thread and read only after the join, so it needs no lock.
  peer.join();

  ASSERT_EQ(received.size(), 3u);
  for (const TNetworkMessage& message : received) {
    const TNetworkMessageParametersData sent = message.ParametersData();
    EXPECT_EQ(sent.FrameIndex, 4);
    EXPECT_EQ(sent.Area.Right, 32);
    EXPECT_EQ(sent.ParametersLength, static_cast<std::int32_t>(ansi.size()));
    EXPECT_EQ(sent.ParametersChecksum, UpdateCRC32(0, ansi.data(), static_cast<std::int64_t>(ansi.size())));
  }
  // The first message is the fixed part alone and asks whether the server has the text (source 1).
  // The second repeats the description with source 0 and the compressed text after it. The third
  // belongs to the second call, where the question alone was enough.
  EXPECT_EQ(received[0].Size(), kNetworkParametersSize);
  EXPECT_EQ(received[0].ParametersData().Source, 1);
  EXPECT_EQ(received[1].ParametersData().Source, 0);
  const std::vector<std::uint8_t> payload(received[1].Bytes() + kNetworkParametersSize,
                                          received[1].Bytes() + received[1].Size());
  const std::vector<std::uint8_t> inflated = Decompress(payload);
  EXPECT_EQ(std::string(inflated.begin(), inflated.end()), ansi);
  EXPECT_EQ(received[2].Size(), kNetworkParametersSize);
  EXPECT_EQ(received[2].ParametersData().Source, 1);
}

}  // namespace
}  // namespace zt
