#pragma once
// The layer a job text describes, as the calculation server holds it: a mapping, a fractal formula with inside
// and outside colorings, a gradient, the image the strips are calculated into, and the "network" section's
// settings (method, image format, anti-aliasing, precision, the client's code and deep-zoom switches). Reading
// the text compiles the formulas and sizes the image, which costs about as much as a small strip, so a layer is
// built once per job text and then serves strip after strip of that text (see ServerLayerCache.h); a strip
// touches only the pixels of its own area.
//
// A layer is used by one strip at a time: loaded and prepared on the client's thread, calculated on the engine's
// calculation thread, never both at once. Its image takes its bytes from the memory budget that the images of
// all layers of the process share.

#include <cstdint>
#include <optional>
#include <string>

#include "engine/calculation/Compute.h"
#include "engine/LayerImage.h"
#include "formula/language/FloatConfiguration.h"
#include "layers/Coloring.h"
#include "layers/Formula.h"
#include "layers/Gradient.h"
#include "layers/Mapping.h"
#include "values/Animation.h"
#include "values/AnimationController.h"

namespace zt {

class TParReader;

// The limits of what a client may ask for. They lie well above what a client sends (the layers of a render as
// large as the image sizes a window allows, float start data, deep zooms) and keep one request from taking all
// the server's memory.
inline constexpr std::int32_t kMaxServerImageSide = 65536;
inline constexpr std::int64_t kMaxServerImagePixels = std::int64_t{1} << 28;
inline constexpr std::int32_t kMaxServerDecimals = 32768;
inline constexpr std::int32_t kMaxServerFrames = 1000000;
// The virtual image a layer is a part of, and where the part lies in it: far beyond any render, and small enough
// that pixel positions in the virtual image never overflow.
inline constexpr std::int32_t kMaxServerVirtualSide = 1 << 28;

class TServerLayer {
 public:
  TServerLayer();
  ~TServerLayer();
  TServerLayer(const TServerLayer&) = delete;
  TServerLayer& operator=(const TServerLayer&) = delete;

  // Reads the job text: the "network" section, then the mapping, formula, coloring and gradient sections, with
  // the text's formula entries lent for the length of the read. A layer loaded again keeps what the text leaves
  // out of the virtual image, animation, image size and sections; the drawing method, image format,
  // anti-aliasing, float settings, client settings, resume and blend flags start over. The reader's errors,
  // EServerEngineError when the image does not fit the limits or the memory budget or the layer reads pictures
  // (files of the client's). A layer that failed to load is of no further use.
  void Load(const std::string& text);
  // Sets the animation frame and the place in the virtual image, and prepares the layer's objects to calculate
  // (the same preparation a layer of the client makes before its strips).
  void Prepare(std::int32_t frameIndex, std::int32_t virtualLeft, std::int32_t virtualTop);

  TMapping& Mapping() { return FMapping; }
  TFormula& Formula() { return FFormula; }
  TInsideColoring& Inside() { return FInside; }
  TOutsideColoring& Outside() { return FOutside; }
  TLayerImage& Image() { return FImage; }
  TMethod Method() const { return FMethod; }
  TColorBlendMode ColorBlendMode() const { return FColorBlendMode; }
  const TAntiAliasingSettings& AntiAliasing() const { return FAntiAliasing; }
  // The anti-aliasing pass works on the float colour image only.
  bool AntiAliasingOnFloatColor() const {
    return FAntiAliasing.Enabled() && FImage.Format() == TLayerImageFormat::lfFloatColor;
  }
  // The start data carries the state of an interrupted strip.
  bool Resumable() const { return FResumable; }

 private:
  // What a client sends of its own settings; a client that sends none gets the server's.
  struct TClientSettings {
    std::optional<bool> Perturbation, SeriesApproximation;
  };

  void ReadNetworkSection(TParReader& reader);
  void ApplyNetworkSetting(TParReader& reader, const std::string& name, std::int32_t& width,
                           std::int32_t& height);
  // Takes the bytes an image of Width x Height in the format read (with the anti-aliasing output when it has
  // one) needs from the memory budget, or refuses the layer.
  void ReserveImage(std::int32_t width, std::int32_t height);
  // Frees the image and gives its bytes back to the budget.
  void ReleaseImage();

  TFloatConfiguration FFloatConfig;
  TAntiAliasingSettings FAntiAliasing;
  TAnimationController FController;
  TAnimationContainer FContainer{&FController};
  TLayerImage FImage;
  TMapping FMapping{&FContainer};
  TInsideColoring FInside{&FContainer};
  TOutsideColoring FOutside{&FContainer};
  TFormula FFormula{&FContainer, FInside, FOutside};
  TGradient FGradient{&FContainer};
  TMethod FMethod = fmGuessing;
  TColorBlendMode FColorBlendMode = TColorBlendMode::cbTransparent;
  TClientSettings FClientSettings;
  std::int64_t FImageBytes = 0;  // taken from the memory budget
  bool FResumable = false;
};

}  // namespace zt
