// What the accelerated display draws over the merged layers: the red corner marks and the selection box with its
// fading shade.

#include <algorithm>
#include <cmath>

#include "engine/opengl/AcceleratedUpdateManager.h"
#include "foundation/desktop/DesktopServices.h"
#include "foundation/NumberRoutines.h"

namespace zt {

namespace {

// The red marks: two bars per corner, this long and this thick at 96 pixels per inch.
constexpr std::int32_t kMarkLength = 48;
constexpr std::int32_t kMarkThickness = 2;
// Below this density the small selection image is used, else the large one drawn at twice the density. Either is
// scaled to the view's density: the image's border (the shade around the box, kSelectBorder / 2 on each side) is
// that many pixels at 96 pixels per inch.
constexpr std::int32_t kRetinaPixelsPerInch = 144;
constexpr float kImagePixelsPerInch = 96;
constexpr float kSelectBorder = 64;

// The manager's pixel density for ScaleDpi.
class TFixedDpi : public IDpiControl {
 public:
  explicit TFixedDpi(std::int32_t pixelsPerInch) : FPixelsPerInch(pixelsPerInch) {}
  std::int32_t CurrentPixelsPerInch() const override { return FPixelsPerInch; }

 private:
  std::int32_t FPixelsPerInch;
};

// Where the selection image is cut, as texture fractions, and which quads of the cuts are drawn (pairs of
// opposite corners by cut number). The first four reach far beyond the box, so that the image's outer shade
// covers the view around it.
constexpr float kCutsU[] = {0, 0.1f, 0.225f, 0.465f, 0.535f, 0.775f, 0.9f, 1};
constexpr float kCutsV[] = {0, 0.03f, 0.28f, 0.72f, 0.9f, 1};
struct TSelectQuad {
  int X0, Y0, X1, Y1;
};
constexpr TSelectQuad kSelectQuads[] = {{0, 0, 7, 1}, {0, 1, 1, 4}, {6, 1, 7, 4}, {0, 4, 7, 5}, {1, 1, 2, 2},
                                        {2, 1, 3, 2}, {3, 1, 4, 2}, {4, 1, 5, 2}, {5, 1, 6, 2}, {1, 2, 2, 3},
                                        {2, 2, 5, 3}, {5, 2, 6, 3}, {1, 3, 2, 4}, {2, 3, 5, 4}, {5, 3, 6, 4}};

// A cut of the selection image along one axis: where it lies in the frame and where in the image. The image's
// pieces keep their size (in Scale frame pixels per image pixel); only the pieces between them stretch.
struct TCut {
  float Position, Coord;
};

// The image's pieces are placed from the frame's start, its middle or its end. In a box smaller than the pieces
// they would overlap and shade the view twice: the pieces from the start and the end then meet halfway, each cut
// short there, and a piece from the middle is cut short by both.
class TCutAxis {
 public:
  TCutAxis(float frameSize, float imageSize) : FFrame(frameSize), FImage(imageSize) {}
  TCut FromStart(float coord) const { return {coord * FImage, coord}; }
  TCut FromMiddle(float coord) const { return {(FFrame + 1) / 2 + (coord - 0.5f) * FImage, coord}; }
  TCut FromEnd(float coord) const { return {FFrame - (1 - coord) * FImage, coord}; }
  // The last cut of the start's pieces and the first of the end's, moved to where they meet if they overlap.
  void Meet(TCut& startEnd, TCut& endStart) const {
    if (startEnd.Position <= endStart.Position) return;
    const float middle = (startEnd.Position + endStart.Position) / 2;
    startEnd = {middle, middle / FImage};
    endStart = {middle, 1 - (FFrame - middle) / FImage};
  }
  // A cut of the middle's pieces kept within [Low, High].
  TCut Within(const TCut& cut, const TCut& low, const TCut& high) const {
    const float position = std::clamp(cut.Position, low.Position, high.Position);
    return {position, cut.Coord + (position - cut.Position) / FImage};
  }

 private:
  float FFrame, FImage;
};

}  // namespace

void TAcceleratedUpdateManager::DrawRedBorder() {
  const TFixedDpi dpi(PixelsPerInch());
  const std::int32_t a = ScaleDpi(&dpi, kMarkLength), b = ScaleDpi(&dpi, kMarkThickness);
  const std::int32_t w = Width(), h = Height();
  const TRect marks[] = {{0, 0, a, b},         {0, b, b, a},         {w - a, 0, w, b},     {w - b, b, w, a},
                         {0, h - b, a, h},     {0, h - a, b, h - b}, {w - a, h - b, w, h}, {w - b, h - a, w, h - b}};
  const auto clipX = [w](std::int32_t px) { return 2.0f * static_cast<float>(px) / static_cast<float>(w) - 1; };
  const auto clipY = [h](std::int32_t py) { return 1 - 2.0f * static_cast<float>(py) / static_cast<float>(h); };
  constexpr TAcceleratedRectVertices kWhole{0, 0, 1, 0, 0, 1, 1, 1};
  for (const TRect& r : marks) {
    const TAcceleratedRectVertices positions{clipX(r.Left),  clipY(r.Top),    clipX(r.Right), clipY(r.Top),
                                             clipX(r.Left),  clipY(r.Bottom), clipX(r.Right), clipY(r.Bottom)};
    DrawPlainTexture(FRedTexture, positions, kWhole, 1);
  }
}

void TAcceleratedUpdateManager::DrawSelection() {
  const TRect rect = SelectRect();
  const bool visible = FSelectVisible;
  if (!visible && FSelectOpacity == 0) return;
  const double duration = visible ? kSelectFadeIn : kSelectFadeOut;
  const double t = std::clamp(FSelectTimer.Interval() / duration, 0.0, 1.0);
  double opacity = SmoothStep(t);
  if (opacity != 1) Redraw();  // the fade goes on
  if (!visible) opacity = 1 - opacity;
  FSelectOpacity = static_cast<float>(opacity);
  if (FSelectOpacity <= 0) return;

  const bool retina = PixelsPerInch() >= kRetinaPixelsPerInch;
  const GLuint texture = retina ? FSelectRetinaTexture : FSelectTexture;
  const TPoint size = retina ? FSelectRetinaTextureSize : FSelectTextureSize;
  // Frame pixels per image pixel: 1 at 96 and 192 pixels per inch.
  const float scale = static_cast<float>(PixelsPerInch()) / (kImagePixelsPerInch * (retina ? 2 : 1));
  const float border = kSelectBorder * static_cast<float>(PixelsPerInch()) / kImagePixelsPerInch;
  const float w = static_cast<float>(Width()), h = static_cast<float>(Height());
  const float e = 2 * std::max(w, h);
  const float fw = border + static_cast<float>(rect.Right - rect.Left);
  const float fh = border + static_cast<float>(rect.Bottom - rect.Top);
  const TCutAxis across(fw, scale * static_cast<float>(size.X)), down(fh, scale * static_cast<float>(size.Y));
  TCut xs[] = {{-e, kCutsU[0]},
               across.FromStart(kCutsU[1]),
               across.FromStart(kCutsU[2]),
               across.FromMiddle(kCutsU[3]),
               across.FromMiddle(kCutsU[4]),
               across.FromEnd(kCutsU[5]),
               across.FromEnd(kCutsU[6]),
               {e, kCutsU[7]}};
  across.Meet(xs[2], xs[5]);
  xs[3] = across.Within(xs[3], xs[2], xs[5]);
  xs[4] = across.Within(xs[4], xs[2], xs[5]);
  TCut ys[] = {{-e, kCutsV[0]},          down.FromStart(kCutsV[1]), down.FromStart(kCutsV[2]),
               down.FromEnd(kCutsV[3]), down.FromEnd(kCutsV[4]),   {e, kCutsV[5]}};
  down.Meet(ys[2], ys[3]);
  // Frame coordinates to clip coordinates: skewed, turned about the box's centre.
  const float cx = static_cast<float>((rect.Left + rect.Right) / 2), cy = static_cast<float>((rect.Top + rect.Bottom) / 2);
  const float ca = std::cos(FSelectAngle), sa = std::sin(FSelectAngle), tk = std::tan(FSelectSkew);
  const auto place = [&](float x, float y, float& clipX, float& clipY) {
    const float py = y - fh / 2;
    const float px = x - fw / 2 + py * tk;
    const float sx = cx + px * ca - py * sa, sy = cy + py * ca + px * sa;
    clipX = 2 * sx / w - 1;
    clipY = 1 - 2 * sy / h;
  };
  for (const TSelectQuad& q : kSelectQuads) {
    TAcceleratedRectVertices positions, coords;
    const int corners[4][2] = {{q.X0, q.Y0}, {q.X1, q.Y0}, {q.X0, q.Y1}, {q.X1, q.Y1}};
    for (std::size_t i = 0; i < 4; ++i) {
      const int xi = corners[i][0], yi = corners[i][1];
      place(xs[xi].Position, ys[yi].Position, positions[2 * i], positions[2 * i + 1]);
      coords[2 * i] = xs[xi].Coord;
      coords[2 * i + 1] = ys[yi].Coord;
    }
    DrawPlainTexture(texture, positions, coords, FSelectOpacity);
  }
}

}  // namespace zt
