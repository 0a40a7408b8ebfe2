// The test Mandelbrot, assembled from encoder-written sections and the framing fragments, run per pixel and
// compared with a numpy model of the same operations and of the loop's periodicity rules.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <valgrind/valgrind.h>

#include "compiler/runtime/PixelSupportRoutines.h"
#include "compiler/tests/support/TestEngine.h"
#include "compiler/tests/support/TestPixelRoutine.h"
#include "values/HugeProcessor.h"

namespace zt {
namespace {

using testing::TTestMandelbrot;

struct TPeriodicity {
  std::int32_t PerIter = 0, PerAnd = 0, PerInc = 0, NewPerInc = 0;
  float PerDiff = 0;
};

struct TPixel {
  double CR, CI;
};

struct TResult {
  std::int32_t NumIter;
  bool Inside;
  friend bool operator==(const TResult&, const TResult&) = default;
};

std::string Hex(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%a", value);
  return text;
}

// The model's answers for the pixels.
std::vector<TResult> Model(TFloatPrecision precision, std::int32_t maxIter, const TPeriodicity& p,
                           const std::vector<TPixel>& pixels) {
  const auto input = std::filesystem::temp_directory_path() / ("zt_mandelbrot_" + std::to_string(::getpid()));
  {
    std::ofstream out(input);
    for (const TPixel& pixel : pixels)
      out << (precision == fpDouble ? "double " : "extended ") << maxIter << ' ' << p.PerIter << ' ' << p.PerAnd
          << ' ' << p.PerInc << ' ' << p.NewPerInc << ' ' << Hex(p.PerDiff) << ' ' << Hex(pixel.CR) << ' '
          << Hex(pixel.CI) << '\n';
  }
  const std::string command =
      "/usr/bin/python3 " + std::string(ZT_TEST_DATA) + "/mandelbrot_model.py < " + input.string();
  FILE* pipe = ::popen(command.c_str(), "r");
  std::vector<TResult> results;
  if (!pipe) return results;
  char line[128];
  while (std::fgets(line, sizeof line, pipe)) {
    std::istringstream fields(line);
    TResult result{};
    std::string final;
    fields >> result.NumIter >> final;
    result.Inside = final == "in";
    results.push_back(result);
  }
  ::pclose(pipe);
  std::filesystem::remove(input);
  return results;
}

std::vector<TPixel> Grid() {
  std::vector<TPixel> pixels;
  constexpr int kColumns = 40, kRows = 24;
  for (int y = 0; y < kRows; ++y)
    for (int x = 0; x < kColumns; ++x)
      pixels.push_back({-2.25 + 3.0 * x / kColumns, -1.3 + 2.6 * y / (kRows - 1)});
  // Points on the period-2 bulb and near the main cardioid's cusp, where periodicity decides.
  pixels.push_back({-1.0, 0.0});
  pixels.push_back({0.25, 0.0});
  pixels.push_back({-0.75, 0.1});
  return pixels;
}

std::vector<TResult> RunRoutine(TFloatPrecision precision, std::int32_t maxIter, const TPeriodicity& p,
                                const std::vector<TPixel>& pixels,
                                testing::TSectionSource source = testing::TSectionSource::Encoder) {
  TTestMandelbrot routine(precision, source);
  testing::TTestEngine engine(precision);
  PCommonFractalVars fv = engine.Record();
  TTestMandelbrot::SetColorings(fv);
  std::vector<TResult> results;
  for (const TPixel& pixel : pixels) {
    engine.SetPixel(0, 0, 1, 1, maxIter);
    fv->PerIter = p.PerIter;
    fv->PerAnd = p.PerAnd;
    fv->PerInc = p.PerInc;
    fv->NewPerInc = p.NewPerInc;
    fv->PerDiff = p.PerDiff;
    TTestMandelbrot::Finals().clear();
    const std::int32_t numIter = routine.Iterate(fv, pixel.CR, pixel.CI);
    // Exactly one final ran, with the count already stored.
    EXPECT_EQ(TTestMandelbrot::Finals().size(), 1u);
    if (TTestMandelbrot::Finals().size() != 1) break;
    EXPECT_EQ(TTestMandelbrot::Finals()[0].NumIter, numIter);
    results.push_back({numIter, TTestMandelbrot::Finals()[0].Inside});
  }
  return results;
}

TEST(PixelRoutine, MandelbrotCountsMatchTheModel) {
  struct TCase {
    const char* Name;
    TFloatPrecision Precision;
    TPeriodicity Periodicity;
  };
  const TCase cases[] = {
      {"double", fpDouble, {}},
      {"extended", fpExtended, {}},
      {"double with periodicity", fpDouble, {-1, 7, 4, 4, 1e-9f}},
      {"extended with periodicity", fpExtended, {-1, 7, 4, 4, 1e-9f}},
      {"double, periodicity late", fpDouble, {60, 1, 2, 3, 1e-6f}},
      {"extended, periodicity late", fpExtended, {60, 1, 2, 3, 1e-6f}},
      // A coarse threshold takes some escaping pixels for periodic ones: the rule itself decides there.
      {"double, coarse periodicity", fpDouble, {-1, 1, 1, 2, 0.05f}},
      {"extended, coarse periodicity", fpExtended, {-1, 1, 1, 2, 0.05f}},
  };
  const std::vector<TPixel> pixels = Grid();
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // valgrind computes x87 arithmetic in double precision.
    if (c.Precision == fpExtended && RUNNING_ON_VALGRIND) continue;
    const std::vector<TResult> expected = Model(c.Precision, 200, c.Periodicity, pixels);
    ASSERT_EQ(expected.size(), pixels.size()) << "the numpy model did not run";
    const std::vector<TResult> actual = RunRoutine(c.Precision, 200, c.Periodicity, pixels);
    ASSERT_EQ(actual.size(), pixels.size());
    int inside = 0;
    for (std::size_t i = 0; i < pixels.size(); ++i) {
      EXPECT_EQ(actual[i], expected[i]) << "c = " << pixels[i].CR << " + " << pixels[i].CI << "i: " << actual[i].NumIter
                                        << " against " << expected[i].NumIter;
      inside += actual[i].Inside;
    }
    EXPECT_GT(inside, 50);  // the grid covers both kinds of pixel
  }
}

// The sections translated from byte code by the code generator count alike.
TEST(PixelRoutine, MandelbrotFromByteCodeMatchesTheModel) {
  const std::vector<TPixel> pixels = Grid();
  for (TFloatPrecision precision : {fpDouble, fpExtended}) {
    SCOPED_TRACE(precision == fpDouble ? "double" : "extended");
    if (precision == fpExtended && RUNNING_ON_VALGRIND) continue;
    const std::vector<TResult> expected = Model(precision, 200, {}, pixels);
    ASSERT_EQ(expected.size(), pixels.size()) << "the numpy model did not run";
    const std::vector<TResult> actual = RunRoutine(precision, 200, {}, pixels, testing::TSectionSource::ByteCode);
    ASSERT_EQ(actual.size(), pixels.size());
    for (std::size_t i = 0; i < pixels.size(); ++i) {
      EXPECT_EQ(actual[i], expected[i]) << "c = " << pixels[i].CR << " + " << pixels[i].CI << "i";
    }
  }
}

TEST(PixelRoutine, OneIterationEndsInsideOrOutside) {
  for (const TFloatPrecision precision : {fpDouble, fpExtended}) {
    const std::vector<TResult> results = RunRoutine(precision, 1, {}, {{0.0, 0.0}, {3.0, 0.0}});
    EXPECT_EQ(results, (std::vector<TResult>{{1, true}, {0, false}}));
  }
}

TEST(PixelRoutine, TerminatedFromAnotherThreadEndsTheRunOutside) {
  TTestMandelbrot routine(fpDouble);
  testing::TTestEngine engine(fpDouble);
  PCommonFractalVars fv = engine.Record();
  TTestMandelbrot::SetColorings(fv);
  TTestMandelbrot::Finals().clear();
  constexpr std::int32_t kMaxIter = 2000000000;
  engine.SetPixel(0, 0, 1, 1, kMaxIter);
  // The routine is well into its loop when the flag comes: valgrind first translates the generated code, which
  // takes longer than the whole wait of a plain run.
  const std::chrono::milliseconds wait(RUNNING_ON_VALGRIND ? 2000 : 20);
  std::thread stopper([fv, wait] {
    std::this_thread::sleep_for(wait);
    reinterpret_cast<std::atomic<bool>*>(&fv->Terminated)->store(true);
  });
  const std::int32_t numIter = routine.Iterate(fv, 0.0, 0.0);  // never escapes
  stopper.join();
  EXPECT_GT(numIter, 0);
  EXPECT_LT(numIter, kMaxIter);
  ASSERT_EQ(TTestMandelbrot::Finals().size(), 1u);
  EXPECT_FALSE(TTestMandelbrot::Finals()[0].Inside);
}

TEST(PixelRoutine, ArbitraryPrecisionPeriodicityTest) {
  testing::TTestEngine engine(fpHuge, 40);
  PHugeFractalVars fv = engine.HugeRecord();
  THugeProcessor& processor = *fv->Common.Processor;
  fv->Common.PerDiffEx = 1e-30L;
  fv->ZR->AssignInt(1);
  fv->ZI->AssignInt(-2);

  // A counter with no bit in common with PerAnd saves Z and counts PerInc down, widening PerAnd at 0.
  fv->Common.PerAnd = 1;
  fv->Common.PerInc = 2;
  fv->Common.NewPerInc = 5;
  EXPECT_EQ(PeriodicityCheckHuge(&processor, fv, 10), 10);
  EXPECT_EQ(fv->Common.PerInc, 1);
  EXPECT_EQ(fv->Saved_ZR->GetFloat(), 1.0L);
  EXPECT_EQ(PeriodicityCheckHuge(&processor, fv, 12), 12);
  EXPECT_EQ(fv->Common.PerAnd, 3);
  EXPECT_EQ(fv->Common.PerInc, 5);

  // Back at the saved point: periodic. Away from it in either part by more than PerDiffEx: not.
  EXPECT_EQ(PeriodicityCheckHuge(&processor, fv, 13), 1);
  fv->ZI->AssignInt(-3);
  EXPECT_EQ(PeriodicityCheckHuge(&processor, fv, 13), 13);
  fv->ZI->AssignInt(-2);
  fv->ZR->AssignInt(2);
  EXPECT_EQ(PeriodicityCheckHuge(&processor, fv, 13), 13);
  EXPECT_EQ(processor.Depth(), 0);

  // The Z positions of the record for double and extended code.
  StoreZDouble(fv);
  double stored[2];
  std::memcpy(stored, reinterpret_cast<std::uint8_t*>(fv) + kStoredZOffset, sizeof stored);
  EXPECT_EQ(stored[0], 2.0);
  EXPECT_EQ(stored[1], -2.0);
  StoreZExtended(fv);
  TExtendedX87 imaginary;
  std::memcpy(&imaginary, reinterpret_cast<std::uint8_t*>(fv) + kStoredZExtendedImaginaryOffset, 10);
  EXPECT_EQ(imaginary.Value(), -2.0L);
}

// ---- the arbitrary-precision loop: sections that call the stack processor, the loop fragment's periodicity test
// through r9, and Z stored for double code at the end.

void ZT_MSABI HugeStart(PHugeFractalVars fv) {
  fv->ZR->AssignInt(0);
  fv->ZI->AssignInt(0);
}
// z := z^2 + c
void ZT_MSABI HugeStep(PHugeFractalVars fv) {
  THugeProcessor& p = *fv->Common.Processor;
  p.LoadMem(fv->ZR);
  p.Square();
  p.LoadMem(fv->ZI);
  p.Square();
  p.StkSubtractPop(1);
  p.StkMemAdd(0, *fv->PixelR);
  p.LoadMem(fv->ZR);
  p.StkMemMultiply(0, *fv->ZI);
  p.Double();
  p.StkMemAdd(0, *fv->PixelI);
  p.StoreMemPop(fv->ZI);
  p.StoreMemPop(fv->ZR);
}
std::int32_t ZT_MSABI HugeEscaped(PHugeFractalVars fv) {
  THugeProcessor& p = *fv->Common.Processor;
  p.LoadMem(fv->ZR);
  p.Square();
  p.LoadMem(fv->ZI);
  p.Square();
  p.StkAddPop(1);
  const bool escaped = p.GetFloat() >= 4;
  p.Pop();
  return escaped;
}

TEST(PixelRoutine, ArbitraryPrecisionLoopRunsWithItsPeriodicityTest) {
  TFloatConfiguration config;
  config.SetPrecision(fpHuge);
  config.SetDecimals(40);
  TX86ExecutableCodeAssembler a(config);
  auto call = [](TRoutineAssembler& section, const void* routine) {
    TX86Assembler x(section);
    x.Add_MOV_R_R(xsNative, x86::rcx, x86::r14);
    x.AddRoutineCall(routine);
  };
  TRoutineAssembler init, loop, bailout;
  call(init, reinterpret_cast<const void*>(&HugeStart));
  call(loop, reinterpret_cast<const void*>(&HugeStep));
  call(bailout, reinterpret_cast<const void*>(&HugeEscaped));
  TX86Assembler b(bailout);
  b.Add_TEST_R_R(xs32Bit, x86::rax, x86::rax);
  b.Add_JCC(ccNotEqual, 0, bhUnknown);

  a.AddStartCode({}, 32);
  a.AddLoadDataCode(312);
  a.AddRoutine(&init);
  a.AddStoreZCode(fpDouble);
  a.AddStartFormulaCode();
  const std::int32_t loopStart = a.RoutineIndex();
  a.AddRoutine(&loop);
  a.AddBailoutCode(&bailout, 0);
  a.AddLoopCode(a.RoutineIndex() - loopStart);
  a.AddStoreZCode(fpDouble);
  a.AddEndFormulaCode();
  a.AddEndCode();
  a.AddReturn();
  const auto routine = reinterpret_cast<TFormulaRoutine>(a.Routine());

  testing::TTestEngine engine(config);
  PHugeFractalVars fv = engine.HugeRecord();
  TTestMandelbrot::SetColorings(&fv->Common);
  struct TCase {
    double CR;
    TPeriodicity Periodicity;
    std::int32_t NumIter;
    bool Inside;
    double StoredZR;
  };
  // c = 0.5 escapes after 4 iterations, with every value exact; c = -1 cycles 0, -1, 0 exactly: the periodicity
  // test sees it at once, without it the limit ends the loop. Z ends at 0 after an even number of steps.
  const TCase cases[] = {
      {0.5, {}, 4, false, 3.1533355712890625},
      {-1.0, {-1, 1, 1, 1, 0.0f}, 100, true, -1.0},
      {-1.0, {}, 100, true, 0.0},
  };
  for (const TCase& c : cases) {
    engine.SetPixel(0, 0, 1, 1, 100);
    fv->Common.PerIter = c.Periodicity.PerIter;
    fv->Common.PerAnd = c.Periodicity.PerAnd;
    fv->Common.PerInc = c.Periodicity.PerInc;
    fv->Common.NewPerInc = c.Periodicity.NewPerInc;
    fv->Common.PerDiffEx = 1e-30L;
    fv->PixelR->SetFloat(c.CR);
    fv->PixelI->SetFloat(0);
    TTestMandelbrot::Finals().clear();
    CallCompiledRoutine(routine, &fv->Common);
    EXPECT_EQ(fv->Common.NumIter, c.NumIter) << c.CR;
    ASSERT_EQ(TTestMandelbrot::Finals().size(), 1u);
    EXPECT_EQ(TTestMandelbrot::Finals()[0].Inside, c.Inside);
    double stored;
    std::memcpy(&stored, reinterpret_cast<std::uint8_t*>(fv) + kStoredZOffset, 8);
    EXPECT_EQ(stored, c.StoredZR) << c.CR;
  }
}

// ---- one perturbation iteration, run on its own: the orbit entry advances, Z, DZ and DZ2 move on, and the glitch
// test either continues after the fragment or jumps past a loop fragment's worth of code.

constexpr std::int64_t kPathMarker = 24;  // scratch byte the continuing path sets

struct TPerturbCase {
  const char* Name;
  TFloatPrecision Precision;
  double AR, AI, BR, BI, MaxDiff;
  bool Glitch;
};

template <typename TRecord, typename TValue>
void RunPerturbationIteration(const TPerturbCase& c, TValue read(const TRecord&, int)) {
  TFloatConfiguration config;
  config.SetPrecision(c.Precision);
  TX86ExecutableCodeAssembler a(config);
  a.AddStartCode({}, 32);
  a.AddPerturbIterationCode(0);
  const std::int32_t continuing = a.RoutineIndex();
  const std::uint8_t marker[] = {0x41, 0xC6, 0x86, static_cast<std::uint8_t>(kPathMarker), 0, 0, 0, 0x02};
  a.AddCode(marker, sizeof marker);  // mov byte [r14 + marker], 2
  while (a.RoutineIndex() < continuing + a.GetLoopCodeSize()) a.Assembler().Add_NOP();
  a.AddEndCode();
  a.AddReturn();

  testing::TTestEngine engine(c.Precision);
  auto* fv = reinterpret_cast<TRecord*>(engine.Record());
  PCommonFractalVars common = engine.Record();
  // Entry 1 of the orbit is the one this iteration uses.
  alignas(16) TValue orbit[2][2] = {{TValue(0), TValue(0)}, {TValue(10), TValue(20)}};
  common->PerturbOrbitEntry = orbit[0];
  common->PerturbMaxDiff = c.MaxDiff;
  common->PerturbValid = true;
  fv->DZ.R = c.AR;
  fv->DZ.I = c.AI;
  fv->DZ2.R = c.BR;
  fv->DZ2.I = c.BI;
  CallCompiledRoutine(reinterpret_cast<TFormulaRoutine>(a.Routine()), common);

  EXPECT_EQ(common->PerturbOrbitEntry, orbit[1]);
  EXPECT_EQ(read(*fv, 0), TValue(10 + c.BR));  // Z = orbit entry + B
  EXPECT_EQ(read(*fv, 1), TValue(20 + c.BI));
  EXPECT_EQ(read(*fv, 2), TValue(c.BR));  // DZ = B
  EXPECT_EQ(read(*fv, 3), TValue(c.AR));  // DZ2 = A rounded (exact here)
  EXPECT_EQ(common->PerturbValid, !c.Glitch);
  EXPECT_EQ(common->ScratchSpace[kPathMarker], c.Glitch ? 0 : 2);
}

double ReadDouble(const TDoubleFractalVars& fv, int which) {
  const double values[] = {fv.Z.R, fv.Z.I, fv.DZ.R, fv.DZ2.R};
  return values[which];
}
long double ReadExtended(const TExtendedFractalVars& fv, int which) {
  const TExtendedX87 values[] = {fv.Z.R, fv.Z.I, fv.DZ.R, fv.DZ2.R};
  return values[which].Value();
}

TEST(PixelRoutine, PerturbationIterationAndItsGlitchTest) {
  // r = (A - B) / B part by part: (3 - 2) / 2 = 0.5 and 0.
  const TPerturbCase cases[] = {
      {"double, no difference", fpDouble, 2, 1, 2, 1, 0.25, false},
      {"double, difference above the limit", fpDouble, 3, 1, 2, 1, 0.25, true},
      {"double, difference equal to the limit", fpDouble, 3, 1, 2, 1, 0.5, false},
      {"extended, no difference", fpExtended, 2, 1, 2, 1, 0.25, false},
      {"extended, difference above the limit", fpExtended, 3, 1, 2, 1, 0.25, true},
      {"extended, difference equal to the limit", fpExtended, 3, 1, 2, 1, 0.5, true},
  };
  for (const TPerturbCase& c : cases) {
    SCOPED_TRACE(c.Name);
    if (c.Precision == fpDouble) {
      RunPerturbationIteration<TDoubleFractalVars, double>(c, ReadDouble);
    } else {
      if (RUNNING_ON_VALGRIND) continue;
      RunPerturbationIteration<TExtendedFractalVars, long double>(c, ReadExtended);
    }
  }
}

// ---- the other perturbation fragments, each run on its own between start and end code: DZ2 starts as DZ, the
// swap exchanges them, and the save writes the arbitrary-precision Z into the orbit and moves on to the next entry.

// Adds a routine that runs what Add emits; returns its start in the block.
template <typename TAdd>
std::int32_t AddFragmentRoutine(TX86ExecutableCodeAssembler& a, TAdd add) {
  a.AlignTo16();
  const std::int32_t start = a.RoutineIndex();
  a.AddStartCode({}, 32);
  add();
  a.AddEndCode();
  a.AddReturn();
  return start;
}

template <typename TRecord, typename TValue>
void RunPerturbationInitAndSwap(TFloatPrecision precision, TValue read(const TRecord&, int)) {
  TFloatConfiguration config;
  config.SetPrecision(precision);
  TX86ExecutableCodeAssembler a(config);
  const std::int32_t initStart = AddFragmentRoutine(a, [&] { a.AddPerturbInitCode(); });
  const std::int32_t swapStart = AddFragmentRoutine(a, [&] { a.AddPerturbSwapCode(); });
  std::uint8_t* block = a.Routine();

  testing::TTestEngine engine(precision);
  auto* fv = reinterpret_cast<TRecord*>(engine.Record());
  // Thirds keep every bit of the wider format: a narrower copy would show.
  const TValue third = TValue(1) / 3, tenth = TValue(1) / 10;
  fv->DZ.R = third;
  fv->DZ.I = -tenth;
  fv->DZ2.R = 7;
  fv->DZ2.I = 8;
  CallCompiledRoutine(reinterpret_cast<TFormulaRoutine>(block + initStart), engine.Record());
  EXPECT_EQ(read(*fv, 0), third);
  EXPECT_EQ(read(*fv, 1), -tenth);
  EXPECT_EQ(read(*fv, 2), third);
  EXPECT_EQ(read(*fv, 3), -tenth);

  fv->DZ2.R = 7;
  fv->DZ2.I = 8;
  CallCompiledRoutine(reinterpret_cast<TFormulaRoutine>(block + swapStart), engine.Record());
  EXPECT_EQ(read(*fv, 0), TValue(7));
  EXPECT_EQ(read(*fv, 1), TValue(8));
  EXPECT_EQ(read(*fv, 2), third);
  EXPECT_EQ(read(*fv, 3), -tenth);
}

double ReadDeltas(const TDoubleFractalVars& fv, int which) {
  const double values[] = {fv.DZ.R, fv.DZ.I, fv.DZ2.R, fv.DZ2.I};
  return values[which];
}
long double ReadExtendedDeltas(const TExtendedFractalVars& fv, int which) {
  const TExtendedX87 values[] = {fv.DZ.R, fv.DZ.I, fv.DZ2.R, fv.DZ2.I};
  return values[which].Value();
}

TEST(PixelRoutine, PerturbationInitAndSwap) {
  {
    SCOPED_TRACE("double");
    RunPerturbationInitAndSwap<TDoubleFractalVars, double>(fpDouble, ReadDeltas);
  }
  if (RUNNING_ON_VALGRIND) return;  // no exact 80-bit numbers there
  SCOPED_TRACE("extended");
  RunPerturbationInitAndSwap<TExtendedFractalVars, long double>(fpExtended, ReadExtendedDeltas);
}

TEST(PixelRoutine, PerturbationSaveWritesTheOrbit) {
  TFloatConfiguration config;
  config.SetDecimals(30);
  config.SetPrecision(fpHuge);
  TX86ExecutableCodeAssembler a(config);
  const std::int32_t doubleStart = AddFragmentRoutine(a, [&] { a.AddPerturbSaveCode(fpDouble); });
  const std::int32_t extendedStart = AddFragmentRoutine(a, [&] { a.AddPerturbSaveCode(fpExtended); });
  std::uint8_t* block = a.Routine();

  testing::TTestEngine engine(fpHuge, 30);
  PHugeFractalVars fv = engine.HugeRecord();
  PCommonFractalVars common = engine.Record();
  const double values[][2] = {{0.75, -2.5}, {1.5, 0.125}};

  // Double orbit: 16 bytes per entry, two entries written one after the other.
  alignas(16) double doubleOrbit[3][2] = {};
  common->PerturbOrbitEntry = doubleOrbit[0];
  for (const auto& z : values) {
    fv->ZR->SetFloat(z[0]);
    fv->ZI->SetFloat(z[1]);
    CallCompiledRoutine(reinterpret_cast<TFormulaRoutine>(block + doubleStart), common);
  }
  EXPECT_EQ(common->PerturbOrbitEntry, doubleOrbit[2]);
  for (int k = 0; k < 2; ++k) {
    EXPECT_EQ(doubleOrbit[k][0], values[k][0]);
    EXPECT_EQ(doubleOrbit[k][1], values[k][1]);
  }
  EXPECT_EQ(doubleOrbit[2][0], 0.0);

  // Extended orbit: 32 bytes per entry, the imaginary part 16 bytes in.
  alignas(16) std::uint8_t extendedOrbit[3][32] = {};
  common->PerturbOrbitEntry = extendedOrbit[0];
  for (const auto& z : values) {
    fv->ZR->SetFloat(z[0]);
    fv->ZI->SetFloat(z[1]);
    CallCompiledRoutine(reinterpret_cast<TFormulaRoutine>(block + extendedStart), common);
  }
  EXPECT_EQ(common->PerturbOrbitEntry, extendedOrbit[2]);
  auto extendedAt = [](const std::uint8_t* p) {
    long double value = 0;
    std::memcpy(&value, p, 10);
    return value;
  };
  for (int k = 0; k < 2; ++k) {
    EXPECT_EQ(extendedAt(extendedOrbit[k]), values[k][0]);
    EXPECT_EQ(extendedAt(extendedOrbit[k] + 16), values[k][1]);
  }
  EXPECT_EQ(extendedAt(extendedOrbit[2]), 0.0L);
}

}  // namespace
}  // namespace zt
