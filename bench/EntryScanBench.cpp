// Entry-file benchmarks: the scan that finds the entries of a file and the quick summary scan of a body, over an
// ordinary formula file and over single lines of 1 MB (braces, names, blanks) that must cost no more per byte.

#include "formula/entries/EntryScanner.h"
#include "formula/entries/EntrySummary.h"

#include <benchmark/benchmark.h>

#include <string>

namespace zt {
namespace {

constexpr std::size_t kLongLineBytes = 1 << 20;

// Lead followed by piece repeated up to about bytes (appended, not concatenated: g++ 12 warns wrongly there).
std::string Repeat(const std::string& piece, std::size_t bytes, const std::string& lead = {},
                   const std::string& tail = {}) {
  std::string text = lead;
  text.reserve(bytes + piece.size() + lead.size() + tail.size());
  while (text.size() < bytes) text += piece;
  text += tail;
  return text;
}

// Entries as formula files hold them: comments, a header, settings and code over short lines.
std::string OrdinaryFile() {
  std::string entry =
      "; A formula with the usual parts.\r\n"
      "Mandel(XAXIS) {\r\n"
      "  ; the classic set\r\n"
      "init:\r\n"
      "  z = 0, c = #pixel\r\n"
      "loop:\r\n"
      "  z = z * z + c\r\n"
      "bailout:\r\n"
      "  |z| < @bailout\r\n"
      "default:\r\n"
      "  title = \"Mandelbrot set\"\r\n"
      "  param bailout\r\n"
      "    caption = \"Bailout value\"\r\n"
      "    default = 4.0\r\n"
      "  endparam\r\n"
      "}\r\n\r\n";
  return Repeat(entry, kLongLineBytes);
}

void RunScan(benchmark::State& state, const std::string& storage) {
  for (auto _ : state) {
    std::size_t count = 0;
    ScanEntries(storage, [&](const TScannedEntry&) { ++count; });
    benchmark::DoNotOptimize(count);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * storage.size()));
}

void BM_ScanOrdinaryFile(benchmark::State& state) { RunScan(state, OrdinaryFile()); }
void BM_ScanLineOfBraces(benchmark::State& state) { RunScan(state, Repeat("a{", kLongLineBytes)); }
void BM_ScanLineOfClosedEntries(benchmark::State& state) { RunScan(state, Repeat("n(x){}){", kLongLineBytes)); }
void BM_ScanLineOfNames(benchmark::State& state) { RunScan(state, Repeat("class name ", kLongLineBytes, "", "{}")); }
void BM_ScanLineOfBlanks(benchmark::State& state) { RunScan(state, Repeat(" ", kLongLineBytes, "x", "{}")); }

void RunTitle(benchmark::State& state, const std::string& body) {
  for (auto _ : state) benchmark::DoNotOptimize(ReadEntryTitle(body, "id"));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}

void RunUsesFile(benchmark::State& state, const std::string& body) {
  for (auto _ : state) benchmark::DoNotOptimize(EntryUsesFormulaFile(body, "id", "b"));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}

// The list scans read the whole body: an ordinary one, and single lines of names or of values.
void BM_UsesFileOrdinaryFile(benchmark::State& state) { RunUsesFile(state, OrdinaryFile()); }
void BM_TitleLineOfNames(benchmark::State& state) { RunTitle(state, Repeat("title ", kLongLineBytes, "fractal: ")); }
void BM_UsesFileLineOfValues(benchmark::State& state) {
  RunUsesFile(state, Repeat("filename=a ", kLongLineBytes, "formula: "));
}

BENCHMARK(BM_ScanOrdinaryFile);
BENCHMARK(BM_ScanLineOfBraces);
BENCHMARK(BM_ScanLineOfClosedEntries);
BENCHMARK(BM_ScanLineOfNames);
BENCHMARK(BM_ScanLineOfBlanks);
BENCHMARK(BM_UsesFileOrdinaryFile);
BENCHMARK(BM_TitleLineOfNames);
BENCHMARK(BM_UsesFileLineOfValues);

}  // namespace
}  // namespace zt
