// Layer and strip statistics: histogram shifts and bins, counting, flushes, and the resume records (also read
// by an independent Python struct script), with the progress manager's reports.

#include "engine/calculation/LayerStatistics.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/ProgressManager.h"
#include "engine/calculation/ResumeState.h"
#include "foundation/streams/Stream.h"

namespace zt {
namespace {

// The tests set this clock by hand, in milliseconds. It is shared by all of them, so a test that
// uses it sets it before making its strips.
std::uint32_t gTick = 0;
std::uint32_t TestTick() { return gTick; }

// The shift is the smallest that brings MaxIter - 1 below 256. For 1000, 999 shr 1 is 499 and 999
// shr 2 is 249, so it is 2. Outside pixels then fit the 256 bins of a record.
TEST(LayerStatistics, ShiftAndBinsCoverEveryOutsideCount) {
  struct TCase {
    std::int32_t MaxIter, Shift, Bins;
  };
  // 300 and 1000 have one bin more than (MaxIter - 1) shr shift: the bin of MaxIter - 1 iterations.
  for (const TCase& c : {TCase{1, 0, 1}, TCase{2, 0, 1}, TCase{256, 0, 255}, TCase{257, 1, 128},
                         TCase{300, 1, 150}, TCase{1000, 2, 250}, TCase{1024, 2, 256},
                         TCase{2147483647, 23, 256}}) {
    TLayerStatistics statistics;
    statistics.Start(10, c.MaxIter);
    EXPECT_EQ(statistics.IterShift(), c.Shift) << c.MaxIter;
    EXPECT_EQ(statistics.HistogramCount(), c.Bins) << c.MaxIter;
    // With a MaxIter of 1 the one bin has no count from 1 to MaxIter - 1 to stand for, so the
    // limit is not checked.
    if (c.MaxIter > 1) {
      const std::int32_t last = statistics.HistogramCount() - 1;
      EXPECT_LE(statistics.HistogramIteration(last), c.MaxIter - 1) << c.MaxIter;
    }
  }
}

TEST(LayerStatistics, StripCountsReachTheLayerInTheirBins) {
  TLayerStatistics layer;
  layer.Start(100, 300);
  gTick = 1000;
  TComputeStatistics strip(layer, TestTick);
  // A count equal to MaxIter, here 300, means an inside pixel: it is calculated but gets no bin.
  for (std::int32_t iterations : {0, 1, 2, 3, 299, 299, 300}) strip.ReportPixel(iterations);
  strip.ReportSolidPixel();
  strip.ReportGuessedPixel();
  strip.ReportAntiAliasedPixel();
  EXPECT_EQ(layer.Processed(), 0);  // no 100 ms yet
  // Update hands the counts over whatever the clock says; the reports alone wait for the interval
  // to pass.
  strip.Update();
  // Seven calculated pixels and one each of solid, guessed and anti-aliased make 10. The last
  // three count as processed only.
  EXPECT_EQ(layer.Processed(), 10);
  EXPECT_EQ(layer.Calculated(), 7);
  EXPECT_EQ(layer.Inside(), 1);
  // The pixel with 0 iterations goes into bin 0 but does not become the minimum.
  EXPECT_EQ(layer.MinIterFound(), 1);
  EXPECT_EQ(layer.MaxIterFound(), 299);
  EXPECT_EQ(layer.Histogram(0), 3);    // 0 iterations, 1 and 2
  EXPECT_EQ(layer.Histogram(1), 1);    // 3
  // The bin is (iterations - 1) shr shift: with shift 1, 299 gives 298 shr 1 = 149 and 3 gives 1.
  EXPECT_EQ(layer.Histogram(149), 2);  // 299: in the layer's last bin
  EXPECT_DOUBLE_EQ(layer.Progress(), 0.1);
}

// A strip dropped by a new layout leaves nothing of its own in the layer's counts; another strip's stay.
TEST(LayerStatistics, ADiscardedStripTakesBackWhatItFlushed) {
  TLayerStatistics layer;
  layer.Start(100, 300);
  gTick = 1000;
  TComputeStatistics kept(layer, TestTick);
  TComputeStatistics dropped(layer, TestTick);
  kept.ReportPixel(3);
  kept.Update();
  for (std::int32_t iterations : {1, 299, 300}) dropped.ReportPixel(iterations);
  dropped.ReportSolidPixel();
  dropped.Update();
  // This pixel makes the strip's own count differ from what the layer has received. Discard may
  // take back just the 4 flushed pixels: 5 - 4 leaves the other strip's 1, while 5 - 5 would lose
  // it.
  dropped.ReportPixel(7);  // counted, not yet flushed
  ASSERT_EQ(layer.Processed(), 5);
  dropped.Discard();
  EXPECT_EQ(layer.Processed(), 1);
  EXPECT_EQ(layer.Calculated(), 1);
  EXPECT_EQ(layer.Inside(), 0);
  EXPECT_EQ(layer.Histogram(0), 0);
  EXPECT_EQ(layer.Histogram(1), 1);
  EXPECT_EQ(layer.Histogram(149), 0);
  // The found counts stay: the pixels are calculated again and find them again.
  EXPECT_EQ(layer.MinIterFound(), 1);
  EXPECT_EQ(layer.MaxIterFound(), 299);
  // The strip starts again from zero, so that its pixels can be counted anew.
  EXPECT_EQ(dropped.Processed(), 0);
}

TEST(LayerStatistics, FlushesAfter100MsOrAWrapAndNeverBeyondTotal) {
  TLayerStatistics layer;
  layer.Start(3, 100);
  // The start lies 256 ticks before the 32-bit clock wraps. It is set before the strip is made, so
  // that the intervals below are measured from here.
  gTick = 0xFFFFFF00u;
  TComputeStatistics strip(layer, TestTick);
  strip.ReportPixel(5);
  gTick += 100;
  strip.ReportPixel(5);
  // Exactly 100 ms is not enough; the next tick, at 101, brings the flush.
  EXPECT_EQ(layer.Processed(), 0);
  gTick += 1;
  strip.ReportPixel(5);
  EXPECT_EQ(layer.Processed(), 3);
  gTick = 5;  // wrapped
  strip.ReportSolidPixel();
  EXPECT_EQ(layer.Processed(), 3);
  strip.ReportPixel(100);
  strip.Update();
  // Four pixels were calculated, but the total of 3 limits this count as it does Processed. The
  // inside pixel is still added.
  EXPECT_EQ(layer.Calculated(), 3);
  EXPECT_EQ(layer.Inside(), 1);
  TComputeStatistics other(layer, TestTick);
  other.ReportGuessedPixel();
  other.Update();
  EXPECT_EQ(layer.Processed(), 3);
}

TEST(LayerStatistics, AntiAliasingCountsOnlyAntiAliasedPixels) {
  TLayerStatistics layer;
  layer.Start(10, 100);
  // In this mode the other three kinds of report leave the counts alone, so one pixel of the four
  // is processed and none calculated.
  layer.SetAntiAliasing(true);
  TComputeStatistics strip(layer);
  strip.ReportPixel(5);
  strip.ReportSolidPixel();
  strip.ReportGuessedPixel();
  strip.ReportAntiAliasedPixel();
  strip.Update();
  EXPECT_EQ(layer.Processed(), 1);
  EXPECT_EQ(layer.Calculated(), 0);
}

TEST(LayerStatistics, AStripWithoutOutsidePixelsKeepsTheLayersMinimum) {
  TLayerStatistics layer;
  layer.Start(10, 100);
  TComputeStatistics first(layer), second(layer);
  first.ReportPixel(7);
  first.Update();
  // This strip has only an inside pixel and so no minimum to offer. Its flush must not replace the
  // layer's 7; the 3 reported later does.
  second.ReportPixel(100);
  second.Update();
  EXPECT_EQ(layer.MinIterFound(), 7);
  second.ReportPixel(3);
  second.Update();
  EXPECT_EQ(layer.MinIterFound(), 3);
  EXPECT_EQ(layer.MaxIterFound(), 7);
}

// ---- records ----

std::unique_ptr<TMemoryStream> StreamOf(const std::vector<std::int32_t>& words) {
  auto stream = std::make_unique<TMemoryStream>();
  stream->WriteBuffer(words.data(), static_cast<std::int64_t>(words.size() * 4));
  // Writing leaves the position at the end, and a reader would find nothing there.
  stream->SetPosition(0);
  return stream;
}

TEST(LayerStatistics, LayerRecordsOfVersion0And1AndNoOther) {
  // A version 0 record has six words before its 256 bins: version, total, MaxIter, processed,
  // calculated and inside. It holds no minimum or maximum, so both read as 0 below.
  std::vector<std::int32_t> v0{0, 50, 300, 20, 15, 4};
  v0.resize(6 + 256);
  v0[6 + 149] = 9;
  auto stream = StreamOf(v0);
  TLayerStatistics layer;
  layer.LoadResumeState(*stream);
  EXPECT_EQ(layer.Total(), 50);
  EXPECT_EQ(layer.Processed(), 20);
  EXPECT_EQ(layer.Inside(), 4);
  EXPECT_EQ(layer.MinIterFound(), 0);
  EXPECT_EQ(layer.MaxIterFound(), 0);
  EXPECT_EQ(layer.Histogram(149), 9);
  EXPECT_EQ(layer.HistogramCount(), 150);  // recomputed from MaxIter

  TMemoryStream saved;
  layer.SaveResumeState(saved);
  // Saving writes version 1, with eight words before the bins. All 256 bins are written although
  // 150 are in use: 32 + 1024 bytes.
  EXPECT_EQ(saved.Size(), 4 * 8 + 1024);
  saved.SetPosition(0);
  TLayerStatistics copy;
  copy.LoadResumeState(saved);
  EXPECT_EQ(copy.Histogram(149), 9);
  EXPECT_EQ(copy.Calculated(), 15);

  for (std::int32_t version : {2, -1}) {
    std::vector<std::int32_t> words(8 + 256);
    words[0] = version;
    auto bad = StreamOf(words);
    try {
      copy.LoadResumeState(*bad);
      ADD_FAILURE() << version;
    } catch (const EResumeStateError& e) {
      EXPECT_STREQ(e.what(), "Invalid resume state");
    }
  }
  EXPECT_EQ(copy.Total(), 50);
  // The version is valid, but the record ends after MaxIter. The total must stay 50 and not become
  // the 2 already read, so a failed load changes nothing.
  auto shortRecord = StreamOf({1, 2, 3});
  EXPECT_THROW(copy.LoadResumeState(*shortRecord), EReadError);
  EXPECT_EQ(copy.Total(), 50);
}

TEST(LayerStatistics, AStaleStripRecordIsIgnoredAndReportedFalse) {
  TLayerStatistics layer;
  layer.Start(1000, 100);
  TComputeStatistics strip(layer);
  for (std::int32_t i = 0; i < 5; ++i) strip.ReportPixel(10);
  TMemoryStream older;
  strip.SaveResumeState(older);
  strip.ReportPixel(20);
  older.SetPosition(0);
  // The record holds 5 pixels and the strip has 6 by now, so taking it would lose one.
  EXPECT_FALSE(strip.ReportResumeState(older));
  EXPECT_EQ(strip.Processed(), 6);
  // The version and the processed count, four bytes each, are enough to decide.
  EXPECT_EQ(older.Position(), 8);  // the rest stays unread

  TMemoryStream newer;
  strip.SaveResumeState(newer);
  newer.SetPosition(0);
  TComputeStatistics fresh(layer);
  EXPECT_TRUE(fresh.ReportResumeState(newer));
  // With a MaxIter of 100 the shift is 0, so 10 iterations fall into bin 9.
  EXPECT_EQ(fresh.Counts().Histogram[9], 5);
  EXPECT_EQ(layer.Processed(), 6);  // flushed on reading

  // Loading replaces even a larger count.
  older.SetPosition(0);
  strip.LoadResumeState(older);
  EXPECT_EQ(strip.Processed(), 5);

  // A strip's record has six words before the bins, as it leaves total and MaxIter to the layer.
  std::vector<std::int32_t> words(6 + 256);
  words[0] = 2;
  auto bad = StreamOf(words);
  EXPECT_THROW(strip.LoadResumeState(*bad), EResumeStateError);
  EXPECT_EQ(strip.Processed(), 5);
}

std::string RunScript(const std::string& kind, const std::vector<std::uint8_t>& bytes) {
  // The process id keeps test processes that run at the same time from sharing a file.
  const auto path = std::filesystem::temp_directory_path() / ("zt_resume_" + kind + std::to_string(getpid()) + ".bin");
  // The stream is a temporary, so it is closed at the end of this statement and the file is
  // complete before the script opens it.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  const std::string command =
      "/usr/bin/python3 '" ZT_TEST_DATA "/resume_records.py' " + kind + " '" + path.string() + "'";
  std::string out;
  // If the pipe can't be opened, the text stays empty and the caller's comparison fails.
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[256];
    while (fgets(buffer, sizeof buffer, pipe)) out += buffer;
    EXPECT_EQ(pclose(pipe), 0);
  }
  std::filesystem::remove(path);
  return out;
}

TEST(LayerStatistics, RecordsReadByAStructScript) {
  TLayerStatistics layer;
  layer.Start(640, 1000);
  TComputeStatistics strip(layer);
  // With a MaxIter of 1000 the shift is 2: 999 goes to bin 998 shr 2 = 249 and 4 to bin 0, while
  // 1000 counts as inside.
  strip.ReportPixel(999);
  strip.ReportPixel(1000);
  strip.ReportPixel(4);
  strip.ReportSolidPixel();
  strip.Update();
  TMemoryStream stripRecord, layerRecord;
  strip.SaveResumeState(stripRecord);
  layer.SaveResumeState(layerRecord);
  EXPECT_EQ(RunScript("strip", stripRecord.Bytes()),
            "version 0\nProcessed 4\nCalculated 3\nInside 1\nMinIterFound 4\nMaxIterFound 999\nbin 0 1\nbin 249 1\n");
  EXPECT_EQ(RunScript("layer", layerRecord.Bytes()),
            "version 1\nTotal 640\nMaxIter 1000\nProcessed 4\nCalculated 3\nInside 1\nMinIterFound 4\n"
            "MaxIterFound 999\nbin 0 1\nbin 249 1\n");
}

TEST(ProgressManager, ReportsOnlyTheOutermostOperation) {
  TProgressManager manager;
  std::ostringstream log;
  manager.OnProgress = [&](TObject* sender, TProgressState state, std::int32_t percent, const std::string& msg) {
    EXPECT_EQ(sender, &manager);
    log << static_cast<int>(state) << ' ' << percent << '[' << msg << "]\n";
  };
  manager.BeginOperation("Loading");
  manager.Report(40);
  // The inner operation only raises the depth: its start, its 50 percent and its end leave no line
  // in the log.
  manager.BeginOperation("Inner");
  manager.Report(50);
  manager.EndOperation();
  // The outer operation is the current one again, so this is reported, with the manager as sender
  // and not the null passed in.
  manager.ReportEvent(nullptr, 60);
  manager.EndOperation();
  manager.EndOperation();  // unbalanced: stays at 0
  EXPECT_EQ(manager.Depth(), 0);
  EXPECT_EQ(log.str(),
            "0 0[ Loading... (0%)]\n1 40[ Loading... (40%)]\n1 60[ Loading... (60%)]\n2 100[ Loading... (100%)]\n");
}

}  // namespace
}  // namespace zt
