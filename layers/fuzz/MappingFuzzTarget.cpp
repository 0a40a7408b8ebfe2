#include "layers/fuzz/MappingFuzzTarget.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "compiler/Compiler.h"
#include "compiler/FractalVars.h"
#include "formula/parameters/ParWriter.h"
#include "foundation/AnsiCodePage.h"
#include "layers/Mapping.h"
#include "layers/fuzz/FuzzCorpusFiles.h"
#include "values/Animation.h"

namespace zt {

namespace {

constexpr std::int32_t kWidth = 64;
constexpr std::int32_t kHeight = 48;
// The corner round trip takes its digits from the magnification, and corners that lie together are taken again
// with up to 4000: beyond this magnification that costs seconds by design, which is no finding.
constexpr int kMaxCornerDecimals = 400;

bool Read(TMapping& mapping, const std::string& text, const TFuzzCorpusFiles& files) {
  return ReadFuzzText(text, files, [&](TParReader& reader) { mapping.LoadFromPar(reader); });
}

std::string Written(TMapping& mapping) {
  TParWriter writer;
  mapping.SaveToPar(writer);
  writer.WriteEnd();
  return writer.GetRawText();
}

// The pixel entry points for the corners of the image, in the mapping's precision.
void MapCorners(TMapping& mapping) {
  PCommonFractalVars fv = CreateFractalVars(mapping.FloatConfig());
  mapping.InitializeData(fv);
  mapping.ExecuteGlobalCode(fv);
  for (const auto& [x, y] : {std::pair{0, 0}, std::pair{kWidth, 0}, std::pair{kWidth, kHeight}}) {
    switch (mapping.FloatConfig().Precision()) {
      case fpDouble: reinterpret_cast<PDoubleFractalVars>(fv)->ScreenPixel = {double(x), double(y)}; break;
      case fpExtended:
        reinterpret_cast<PExtendedFractalVars>(fv)->ScreenPixel.R = x;
        reinterpret_cast<PExtendedFractalVars>(fv)->ScreenPixel.I = y;
        break;
      case fpHuge:
        reinterpret_cast<PHugeFractalVars>(fv)->ScreenPixelR->AssignInt(x);
        reinterpret_cast<PHugeFractalVars>(fv)->ScreenPixelI->AssignInt(y);
        break;
    }
    mapping.Apply(fv);
  }
  mapping.FinalizeData(fv);
  ClearFractalVarsObjects(fv);
  FreeFractalVars(fv);
}

}  // namespace

int FuzzMapping(const std::uint8_t* data, std::size_t size) {
  InitializeCompiler();
  static const TFuzzCorpusFiles files;
  static TAnimationContainer root(DummyAnimationController());
  const std::string text(reinterpret_cast<const char*>(data), size);

  TMapping mapping(&root);
  mapping.SetVirtualWidth(kWidth);
  mapping.SetVirtualHeight(kHeight);
  if (!Read(mapping, text, files)) return 0;
  const std::string written = Written(mapping);
  TMapping copy(&root);
  copy.SetVirtualWidth(kWidth);
  copy.SetVirtualHeight(kHeight);
  // The writer gives UTF-8; stored parameter text, which the reader takes, is in the ANSI code page.
  if (!Read(copy, Utf8ToAnsi(written), files) || Written(copy) != written) {
    std::fprintf(stderr, "Written text reads differently:\n%s\n", written.c_str());
    std::abort();
  }

  const int decimals = MagnificationDecimals(mapping.Magnification().Float());
  for (const TFloatPrecision precision : {fpDouble, fpExtended, fpHuge}) {
    mapping.FloatConfig().SetDecimals(decimals);
    mapping.FloatConfig().SetPrecision(precision);
    MapCorners(mapping);
  }
  if (decimals <= kMaxCornerDecimals) {
    mapping.LocationToCorners();
    mapping.BeginCornersUpdate();
    mapping.GetPixelCoordinates(1, 1, mapping.LeftTop());
    mapping.EndCornersUpdate();
    TComplexValue point;
    mapping.GetPixelCoordinates(kWidth / 2, kHeight / 2, point);
    double x = 0, y = 0;
    mapping.ComplexToPixel(point, x, y);
  }
  return 0;
}

}  // namespace zt
