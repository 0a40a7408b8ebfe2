// What a server reports of a strip, loaded into the client's strip: the rows, the state and the statistics are
// taken when the record describes the strip itself; records of another area, of a strip being computed or with a
// position outside the area are refused, older data and finished strips are ignored, and malformed data raises;
// in none of those cases does anything change.

#include "network/StripResult.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/calculation/Compute.h"
#include "engine/LayerImage.h"
#include "engine/calculation/LayerStatistics.h"
#include "engine/tests/support/StripDriver.h"
#include "engine/tests/support/TestCalculatePolicy.h"
#include "engine/tests/support/TestEngineOwner.h"
#include "foundation/streams/Stream.h"
#include "foundation/streams/ZlibStream.h"
#include "layers/ConvertTable.h"

namespace zt {
namespace {

using testing::TFunctionEvaluator;
using testing::TTestEngineOwner;

constexpr std::int32_t kWidth = 64;
constexpr std::int32_t kHeight = 16;
// Columns 16 to 31 and rows 0 to 15: 256 of the layer's 1024 pixels.
constexpr TRect kArea{16, 0, 32, kHeight};

// A layer whose pixels follow Index.
struct TTestLayer {
  // The offset tells two layers apart. Pixel (16, 0) has index 16 * 7 = 112 with offset 0 and 212
  // with offset 100; as 100 is no multiple of 500, the two differ at every pixel.
  explicit TTestLayer(std::int32_t offset)
      : Owner(*Policy, fmLinear, kWidth, kHeight, TLayerImageFormat::lfIndex, [offset] {
          // The offset is captured by value in both lambdas, since the evaluator is used after the
          // constructor's parameter is gone.
          return std::make_unique<TFunctionEvaluator>(
              [offset](std::int32_t x, std::int32_t y) { return (x * 7 + y * 3 + offset) % 500; },
              [](double, double) { return TFloatColor{}; });
        }) {
    Owner.Statistics().Start(kWidth * kHeight, kInsideSolidIndex);
  }
  std::unique_ptr<TCompute> Strip(TComputeStatus status = TComputeStatus::csEmpty) {
    std::unique_ptr<TCompute> strip = Owner.CreateCompute();
    strip->SetArea(kArea);
    strip->SetStatus(status);
    return strip;
  }
  // Saves the strip's area only, so changes elsewhere in the layer do not show in a comparison.
  std::vector<std::uint8_t> Rows() {
    TMemoryStream rows;
    Owner.GetImage().SaveImageBufferToStream(rows, kArea);
    return rows.Bytes();
  }

  // Declared before Owner, whose initializer already uses the policy.
  TInterfacePtr<TTestCalculatePolicy> Policy = MakeInterfaced<TTestCalculatePolicy>();
  TTestEngineOwner Owner;
};

// What a server sends: statistics, resume record and rows of the strip, as one zlib stream.
std::vector<std::uint8_t> ServerData(TCompute& strip, std::size_t cut = 0) {
  TMemoryStream bytes;
  {
    // The stream's own block matters: its destructor writes out the end of the zlib data, so the
    // bytes may be read only after it. Statistics, resume record and rows go in the order in which
    // the client reads them.
    TCompressionStream data(TCompressionLevel::clDefault, bytes);
    strip.Statistics().SaveResumeState(data);
    strip.SaveResumeState(data);
    strip.Image().SaveImageBufferToStream(data, strip.Area());
  }
  std::vector<std::uint8_t> result = bytes.Bytes();
  // Drops bytes from the end of the compressed data to imitate a broken transfer; cut must not
  // exceed the size.
  result.resize(result.size() - cut);
  return result;
}

struct TClientState {
  std::vector<std::uint8_t> Rows;
  std::int64_t Processed;
  TComputeStatus Status;
  // Compares member by member, so one changed pixel, count or status makes two states unequal.
  bool operator==(const TClientState&) const = default;
};

TClientState StateOf(TTestLayer& layer, TCompute& strip) {
  return {layer.Rows(), layer.Owner.Statistics().Processed(), strip.Status()};
}

TEST(StripResult, TheServersRowsStateAndStatisticsAreTaken) {
  TTestLayer server(0);
  std::unique_ptr<TCompute> done = server.Strip();
  done->Compute();
  done->SetStatus(TComputeStatus::csFinished);
  const std::vector<std::uint8_t> data = ServerData(*done);

  // The client's strip is not calculated here and its layer would yield other indices, so equal
  // rows can come only from the loaded data.
  TTestLayer client(100);
  std::unique_ptr<TCompute> strip = client.Strip(TComputeStatus::csInterrupted);
  EXPECT_EQ(LoadStripResult(*strip, data.data(), data.size()), TStripResult::srLoaded);
  EXPECT_EQ(client.Rows(), server.Rows());
  EXPECT_EQ(strip->Status(), TComputeStatus::csFinished);
  // 16 columns by 16 rows give 256, all of them counted by the server.
  EXPECT_EQ(client.Owner.Statistics().Processed(), (kArea.Right - kArea.Left) * (kArea.Bottom - kArea.Top));
}

TEST(StripResult, RecordsThatDoNotDescribeTheStripChangeNothing) {
  // Each case spoils one thing in the record. The other area has the same size as the strip's, so
  // the amount of data cannot give it away. Position (40, 3) lies right of the last column, 31;
  // position (20, 16) is in a valid column but one row below the last, 15.
  struct {
    const char* name;
    TRect area;
    TComputeStatus status;
    TPoint position;
    TStripResult result;
  } cases[] = {
      {"another area", {32, 0, 48, kHeight}, TComputeStatus::csFinished, {}, TStripResult::srRefused},
      {"a strip being computed", kArea, TComputeStatus::csComputing, {}, TStripResult::srRefused},
      {"a position outside", kArea, TComputeStatus::csInterrupted, {40, 3}, TStripResult::srRefused},
      {"a position below", kArea, TComputeStatus::csInterrupted, {20, kHeight}, TStripResult::srRefused},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TTestLayer server(0);
    std::unique_ptr<TCompute> done = server.Strip();
    done->Compute();
    // The strip is calculated over its proper area first and its record altered afterwards, so the
    // data are well formed and only what they say about the strip is wrong.
    done->SetArea(c.area);
    done->SetStatus(c.status);
    done->SetLastPass(0);
    done->SetLastPixel(c.position);
    const std::vector<std::uint8_t> data = ServerData(*done);

    TTestLayer client(100);
    std::unique_ptr<TCompute> strip = client.Strip(TComputeStatus::csInterrupted);
    const TClientState before = StateOf(client, *strip);
    EXPECT_EQ(LoadStripResult(*strip, data.data(), data.size()), c.result);
    EXPECT_TRUE(StateOf(client, *strip) == before);
  }
}

TEST(StripResult, FinishedStripsAndOlderDataAreIgnoredAndMalformedDataRaises) {
  TTestLayer server(0);
  std::unique_ptr<TCompute> idle = server.Strip();
  // Has to be taken before the next strip is calculated: both share the server layer's statistics
  // and image, and later data would no longer be older than the client's.
  const std::vector<std::uint8_t> older = ServerData(*idle);
  std::unique_ptr<TCompute> done = server.Strip();
  done->Compute();
  done->SetStatus(TComputeStatus::csFinished);
  // Without its last 20 bytes the stream begins correctly and breaks off, whereas the garbage
  // below is no zlib stream from its first byte.
  const std::vector<std::uint8_t> truncated = ServerData(*done, 20);
  const std::vector<std::uint8_t> garbage(40, 0x5A);

  TTestLayer client(100);
  std::unique_ptr<TCompute> strip = client.Strip();
  strip->Compute();
  // Interrupted after calculating, the client's strip is ahead of the older data without being
  // finished, so the data's age decides and not the finished state.
  strip->SetStatus(TComputeStatus::csInterrupted);
  const TClientState before = StateOf(client, *strip);
  EXPECT_EQ(LoadStripResult(*strip, older.data(), older.size()), TStripResult::srIgnored);
  EXPECT_TRUE(StateOf(client, *strip) == before);
  EXPECT_ANY_THROW(LoadStripResult(*strip, truncated.data(), truncated.size()));
  EXPECT_ANY_THROW(LoadStripResult(*strip, garbage.data(), garbage.size()));
  // Also covers the truncated data, whose beginning can be read: nothing may be taken over until
  // the whole of it has proved readable.
  EXPECT_TRUE(StateOf(client, *strip) == before);

  strip->SetStatus(TComputeStatus::csFinished);
  // These data are complete and would load into an unfinished strip; the strip's finished state
  // alone makes them ignored.
  const std::vector<std::uint8_t> data = ServerData(*done);
  EXPECT_EQ(LoadStripResult(*strip, data.data(), data.size()), TStripResult::srIgnored);
}

}  // namespace
}  // namespace zt
