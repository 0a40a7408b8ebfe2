/*
 * Turns a client's job text into a layer that is ready to calculate one strip, and keeps the
 * memory of all such layers within a common budget. Load resets the settings, reads the network
 * section, reserves and sizes the image, then loads the parameter sections. Prepare follows for a
 * given frame and position and hands the loaded parts their constants and colours. The reserved
 * bytes sit in a process-wide counter, and each layer remembers its own share so that a reload or
 * the destructor can give it back.
 */
#include "network/ServerLayer.h"

#include <algorithm>
#include <atomic>

#include "compiler/FormulaConstants.h"
#include "engine/calculation/LayerEvaluator.h"
#include "foundation/settings/ConfigManager.h"
#include "foundation/settings/ServerConfiguration.h"
#include "layers/ConvertTable.h"
#include "network/ServerCalculateEngine.h"
#include "network/ServerLayerCache.h"
#include "network/ServerParReader.h"

namespace zt {
namespace {

constexpr std::string_view kServerLayerNetworkSection = "network";

// What the images of all layers of the process hold, within the "Server" settings' memory budget.
std::atomic<std::int64_t> gImageBytes{0};

std::int64_t MemoryBudget() {
  TConfigManager* config = ConfigManager();
  // Without a configuration manager the budget is that of a default-constructed configuration.
  if (config == nullptr) return TServerConfiguration().MemoryBudgetBytes();
  TServerConfiguration& server = config->Server();
  const TLockGuard<TServerConfiguration> lock(server);
  return server.MemoryBudgetBytes();
}

// Rounds up, so that a small need never shows as zero: 1 byte gives 1 MiB, 1048577 bytes give 2
// MiB.
std::string Mebibytes(std::int64_t bytes) { return std::to_string((bytes + (1 << 20) - 1) >> 20) + " MiB"; }

// Takes Bytes from the budget; false when they do not fit, with the bytes held then.
bool TryReserve(std::int64_t bytes, std::int64_t budget, std::int64_t& held) {
  held = gImageBytes.load();
  do {
    // An exact fit is accepted: 60 held plus 40 asked passes a budget of 100. When another thread
    // changes the counter first, the failed exchange reloads held and this test runs again on the
    // new value.
    if (held + bytes > budget) return false;
  } while (!gImageBytes.compare_exchange_weak(held, held + bytes));
  return true;
}

}  // namespace

TServerLayer::TServerLayer() {
  // The handlers capture this layer's address, so the object must not be moved or copied elsewhere
  // while they are in use.
  FInside.OnAssemble = [this](TObject*) { FFormula.Assemble(); };
  FOutside.OnAssemble = [this](TObject*) { FFormula.Assemble(); };
  // The image points to the gradient's own table, so the solid colours that Prepare writes there
  // belong to the table the image uses.
  FImage.SetTable(&FGradient.Table());
}

// FImageBytes is zero when no reservation succeeded, so nothing is subtracted that was not taken.
TServerLayer::~TServerLayer() { gImageBytes -= FImageBytes; }

// The picture check comes after the whole text is read because it needs the mapping, formula,
// inside and outside loaded. When it throws, the reservation stays with the layer until the next
// Load or the destructor returns it.
void TServerLayer::Load(const std::string& text) {
  {
    TLentJobText job(text);
    const std::unique_ptr<TServerParReader> reader = job.CreateReader();
    ReadNetworkSection(*reader);
  }
  // Pictures are files of the client's computer, which a server does not have.
  if (LayerHasImageParams(FMapping, FFormula, FInside, FOutside))
    throw EServerEngineError("Image parameters cannot be calculated on a server");
}

void TServerLayer::ReadNetworkSection(TParReader& reader) {
  // The image's size is kept when the text leaves it out; its bytes go before anything is read, so that a
  // format change never holds two images.
  std::int32_t width = FImage.Width(), height = FImage.Height();
  ReleaseImage();
  // A layer may be loaded again, so these defaults keep entries missing from the new text from
  // inheriting the previous job's values.
  FMethod = fmGuessing;
  FImage.SetFormat(TLayerImageFormat::lfIndex);
  FAntiAliasing = TAntiAliasingSettings();
  FAntiAliasing.SetDepth(0);
  FFloatConfig.SetPrecision(fpDouble);
  FFloatConfig.SetDecimals(0);
  FFloatConfig.SetCode(fcSetting);
  FClientSettings = {};
  FResumable = false;
  FColorBlendMode = TColorBlendMode::cbTransparent;

  std::string name = reader.ReadSetting();
  // The text may start directly with settings or with the section's label; an empty first name
  // means that the label must come next.
  if (name.empty()) {
    if (reader.ReadLabel() != kServerLayerNetworkSection) reader.InvalidEntry();
    name = reader.ReadSetting();
  }
  for (; !name.empty(); name = reader.ReadSetting()) ApplyNetworkSetting(reader, name, width, height);
  // Checked after the loop since width and height may come in either order or be kept from before.
  // The cast matters: 65536 x 65536 would overflow 32 bits.
  if (static_cast<std::int64_t>(width) * height > kMaxServerImagePixels)
    throw EServerEngineError("The image is too large");
  // Needs the final size, format and anti-aliasing settings, and precedes Resize so that a refused
  // strip allocates nothing.
  ReserveImage(width, height);
  FImage.Resize(width, height);
  FFormula.SetDeepZoomSwitches(FClientSettings.Perturbation, FClientSettings.SeriesApproximation);

  // Sections may come in any order; the first label that is none of these ends the reading without
  // an error.
  for (std::string label = reader.ReadLabel();; label = reader.ReadLabel()) {
    if (label == "mapping") {
      FMapping.LoadFromPar(reader);
    } else if (label == "formula") {
      FFormula.LoadFromPar(reader);
    } else if (label == "inside") {
      FInside.LoadFromPar(reader);
    } else if (label == "outside") {
      FOutside.LoadFromPar(reader);
    } else if (label == "gradient") {
      FGradient.LoadFromParEx(reader, {TGradientLoadOption::glLoadingFromFractal});
    } else {
      break;
    }
  }
}

// Width and height go back to the caller instead of into the image, which may grow only after its
// bytes are reserved. A name that matches no branch is ignored here.
void TServerLayer::ApplyNetworkSetting(TParReader& reader, const std::string& name, std::int32_t& width,
                                       std::int32_t& height) {
  // An integer within Min .. Max; anything else is an invalid entry.
  const auto readInt = [&](std::int32_t min, std::int32_t max) {
    const std::int32_t value = reader.ReadInt();
    if (value < min || value > max) reader.InvalidEntry();
    return value;
  };
  if (name == "virtualwidth") {
    FMapping.SetVirtualWidth(readInt(1, kMaxServerVirtualSide));
  } else if (name == "virtualheight") {
    FMapping.SetVirtualHeight(readInt(1, kMaxServerVirtualSide));
  } else if (name == "frames") {
    FController.SetFrameCount(readInt(1, kMaxServerFrames));
  } else if (name == "rate") {
    FController.SetFrameRate(readInt(1, INT32_MAX));
  } else if (name == "width") {
    width = readInt(0, kMaxServerImageSide);
  } else if (name == "height") {
    height = readInt(0, kMaxServerImageSide);
  } else if (name == "method") {
    const std::string value = reader.ReadIdentifier();
    // An unknown word gives the same value as a missing entry; format and precision below do
    // likewise.
    FMethod = value == "multipass" ? fmMultiPass : value == "linear" ? fmLinear : fmGuessing;
  } else if (name == "format") {
    const std::string value = reader.ReadIdentifier();
    FImage.SetFormat(value == "color"        ? TLayerImageFormat::lfColor
                     : value == "floatcolor" ? TLayerImageFormat::lfFloatColor
                                             : TLayerImageFormat::lfIndex);
  } else if (name == "aa_enabled") {
    FAntiAliasing.SetEnabled(reader.ReadBool());
  } else if (name == "aa_depth") {
    FAntiAliasing.SetDepth(readInt(0, TAntiAliasingSettings::kMaxDepth));
  } else if (name == "aa_subdivisions") {
    FAntiAliasing.SetSubdivisions(reader.ReadIdentifier() == "3x3" ? TAntiAliasingSubdivisions::aa3x3
                                                                   : TAntiAliasingSubdivisions::aa2x2);
  } else if (name == "aa_threshold") {
    FAntiAliasing.SetThreshold(reader.ReadFloat());
  } else if (name == "precision") {
    const std::string value = reader.ReadIdentifier();
    FFloatConfig.SetPrecision(value == "extended" ? fpExtended : value == "arbitrary" ? fpHuge : fpDouble);
  } else if (name == "decimals") {
    FFloatConfig.SetDecimals(readInt(0, kMaxServerDecimals));
  } else if (name == "resumable") {
    FResumable = reader.ReadBool();
  } else if (name == "opaque") {
    // Only true has an effect; false leaves the blend mode as it is, which is transparent after
    // the reset.
    if (reader.ReadBool()) FColorBlendMode = TColorBlendMode::cbOpaque;
  } else if (name == "sse2") {
    // Three outcomes: true selects fcSSE2, false fcX87, and a missing entry leaves fcSetting.
    FFloatConfig.SetCode(reader.ReadBool() ? fcSSE2 : fcX87);
  } else if (name == "perturbation") {
    FClientSettings.Perturbation = reader.ReadBool();
  } else if (name == "seriesapproximation") {
    FClientSettings.SeriesApproximation = reader.ReadBool();
  }
}

void TServerLayer::ReserveImage(std::int32_t width, std::int32_t height) {
  const std::int64_t pixels = std::int64_t{width} * height;
  std::int64_t bytes = pixels * kLayerImagePixelSizes.at(static_cast<std::size_t>(FImage.Format()));
  // Counts the anti-aliasing buffer in advance, although Prepare creates it later: 640 x 480 adds
  // 639 x 479 = 306081 float colour pixels. Clamping at 0 matters for an empty image, where -1 x
  // -1 would count one pixel.
  if (AntiAliasingOnFloatColor())
    bytes += std::int64_t{std::max(width - 1, 0)} * std::max(height - 1, 0) *
             kLayerImagePixelSizes[static_cast<std::size_t>(TLayerImageFormat::lfFloatColor)];
  // Read once, so both attempts and the error message use the same figure.
  const std::int64_t budget = MemoryBudget();
  std::int64_t held = 0;
  if (!TryReserve(bytes, budget, held)) {
    // Layers kept for strips that may never come give way to a strip that is here.
    TServerLayerCache::ReleaseIdleLayers();
    if (!TryReserve(bytes, budget, held))
      throw EServerEngineError("The strip's image needs " + Mebibytes(bytes) + ", more than the memory budget of " +
                               Mebibytes(budget) + " leaves with " + Mebibytes(held) + " in use");
  }
  // Overwrites the old share, so ReleaseImage must have run before; it is reached only when the
  // reservation succeeded.
  FImageBytes = bytes;
}

void TServerLayer::ReleaseImage() {
  // The pixels go before the counter drops, so no other layer is promised memory that is still
  // held. Clearing the share makes a repeated call harmless to the counter.
  FImage.Resize(0, 0);
  gImageBytes -= FImageBytes;
  FImageBytes = 0;
}

void TServerLayer::Prepare(std::int32_t frameIndex, std::int32_t virtualLeft, std::int32_t virtualTop) {
  // Frame and position are set first because the mapping fills the constants from its current
  // state.
  FController.SetFrameIndex(frameIndex);
  FMapping.SetVirtualLeft(virtualLeft);
  FMapping.SetVirtualTop(virtualTop);
  {
    TFormulaConstants constants;
    FMapping.InitializeFormulaConstants(constants);
    constants.SetMaxIter(FFormula.MaxIter().Value());
    FMapping.PrepareCalculation(FFloatConfig, constants);
    FFormula.PrepareCalculation(FFloatConfig, constants);
    // Inside and outside take their float configuration from the formula, so they are prepared
    // after it.
    FInside.PrepareCalculation(FFormula.PerturbFloatConfig(), constants);
    FOutside.PrepareCalculation(FFormula.PerturbFloatConfig(), constants);
  }
  TConvertTable& table = FGradient.Table();
  // Overwrites entries of the loaded gradient's table; this is repeated for every strip.
  table[kInsideSolidIndex] = FInside.SolidColor().Value();
  table[kOutsideSolidIndex] = FOutside.SolidColor().Value();
  const TTransformList& transforms = FMapping.Transforms();
  // The second condition stops at the table's end, so transforms beyond it get no entry instead of
  // writing past the array.
  for (int i = 0; i < transforms.Count() && kTransformSolidIndex + i < kConvertTableSize; ++i)
    table[static_cast<std::size_t>(kTransformSolidIndex + i)] = transforms.GetTransform(i).SolidColor().Value();
  FImage.Interpolator().Initialize(FGradient);
  // The anti-aliasing pass writes its own buffer; start data fills it where a strip resumes.
  if (AntiAliasingOnFloatColor()) FImage.CreatePostProcessingBuffer();
}

}  // namespace zt
