#pragma once
// TAcceleratedUpdateManager: the display update thread of a fractal document that draws on the graphics card once
// its window gives it an OpenGL surface. Until then, and whenever the surface's context lacks what it needs, it is
// the plain display (TUpdateManager). With a surface every update renders the whole view: each layer's pixels live
// in a texture (TLayerTexture, index images with their colour table in a second one, uploaded from the layers'
// dirty rectangles), seven shader programs merge the layer tree with the twenty merge modes, groups and masks go
// through pooled render textures, the animated zoom is a change of texture coordinates, a 2 x 2 supersampling pass
// smooths the view on request, and red corner marks and the fading selection box are drawn on top. The direct
// bitmap then only feeds the thumbnail, at three times its size.
//
// Threads: the surface and every GL name are used under the surface lock with the surface's context current, on
// the update thread (renders) or the user-interface thread (surface changes, DrawSynchronously). Layer textures
// are freed with their layers on any thread: their GL names are queued and deleted at the next render. When the
// surface reports a new context generation (its window was made again), every GL name is forgotten without a GL
// call and the manager initializes again.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/LayerImage.h"
#include "engine/LayerItem.h"
#include "engine/opengl/OpenGLFunctions.h"
#include "engine/display/UpdateManager.h"
#include "foundation/threads/IntervalTimer.h"

namespace zt {

class TLayer;
class TLayerItem;
class TLayerItemList;
class TAcceleratedRenderTexture;
class TLayerTexture;
struct TAcceleratedTextureRegistry;

// Four 2D vertices in triangle-strip order: top-left, top-right, bottom-left, bottom-right.
using TAcceleratedRectVertices = std::array<float, 8>;

class TAcceleratedUpdateManager : public TUpdateManager {
 public:
  // The shader programs, by number.
  enum TProgramKind : std::int32_t {
    prMergeNormal,
    prMergeMultiplyModes,
    prMergeSimpleModes,
    prMergeHSLModes,
    prMask,
    prMaskOnly,
    prAntiAliasing,
  };
  static constexpr std::int32_t kProgramCount = 7;
  // The selection box fades in and out over these times (milliseconds).
  static constexpr std::uint32_t kSelectFadeIn = 400;
  static constexpr std::uint32_t kSelectFadeOut = 200;

  TAcceleratedUpdateManager(TUpdateRectList* updateRectList, TLayerList& layers, TDirectBitmap& bitmap);
  ~TAcceleratedUpdateManager() override;

  // Attaching initializes the surface's context; when that fails (no context, a missing entry point or extension,
  // a shader that does not build) the surface stays unset and the plain display goes on. nullptr detaches. The
  // surface outlives its attachment.
  void SetOpenGLSurface(IOpenGLSurface* surface);
  IOpenGLSurface* OpenGLSurface() const { return FOpenGLSurface; }

  bool AntiAliasing() const { return FAntiAliasing; }
  void SetAntiAliasing(bool value);
  // Where the view lies in the surface (viewport origin).
  TPoint Origin() const { return FOrigin; }
  void SetOrigin(const TPoint& value);
  void SetRedBorder(bool value);
  // The selection box in view pixels, turned by the select angle and skewed by the select skew (radians).
  TRect SelectRect() const;
  void SetSelectRect(const TRect& value);
  void SetSelectAngle(float value);
  void SetSelectSkew(float value);
  void SetSelectVisible(bool value);
  // The overlay's fades are timed by this clock (steady milliseconds unless a test sets another).
  void SetSelectClock(TTickSource clock);

  // Renders once on the calling thread while the update thread rests (the window paints at once).
  void DrawSynchronously();

 protected:
  void UpdatePreview() override;
  bool MayAnimate() override;
  void AnimateFrame() override;
  void Flush() override;
  void RedrawAll() override;
  void ResizeBitmap() override;

  // Renders the whole view into the surface, or with ToBitmap into the direct bitmap (rows top first). False when
  // no surface is attached (nothing drawn).
  bool Render(bool toBitmap);

 private:
  friend class TLayerTexture;
  friend class TAcceleratedRenderTexture;
  struct TGLObjects;

  // ---- the surface (under FSurfaceSection) ----
  bool InitializeSurface(IOpenGLSurface& surface);
  void BuildPrograms();
  void CreateFixedTextures();
  void ReleaseSurface();
  // A lost context: every GL name forgotten, nothing called.
  void ForgetNames();
  void DeleteQueuedTextures();

  // ---- rendering ----
  void ComputeTexCoords(bool toBitmap);
  void RenderList(TLayerItemList& list, std::int32_t index, TAcceleratedRenderTexture* target,
                  TAcceleratedRenderTexture* background);
  // Item (a layer, or nullptr for the render texture bound to unit 0) drawn with Mode and Opacity (-1: the item's
  // own) over MergeBackground.
  void DrawItem(TLayerItem* item, TAcceleratedRenderTexture* mergeBackground, TMergeMode mode, std::int32_t opacity,
                TProgramKind program);
  void DrawLayer(TLayerItem& item, TAcceleratedRenderTexture* mergeBackground, TMergeMode mode, std::int32_t opacity);
  void DrawRenderTexture(TAcceleratedRenderTexture& texture, TAcceleratedRenderTexture* mergeBackground,
                         TMergeMode mode, std::int32_t opacity);
  void UseProgram(TProgramKind program);
  void SetDrawUniforms(float type, float clip, float opacity, float transparent, float mergeMode);
  void DrawQuad(const TAcceleratedRectVertices& positions, const TAcceleratedRectVertices& texCoords,
                const TAcceleratedRectVertices& backgroundTexCoords);
  void BindMainFramebuffer();
  void DrawCheckerboard();
  void DrawAntiAliasing();
  void DrawRedBorder();
  void DrawSelection();
  // A plain texture (program 0, premultiplied) over the quad of Positions.
  void DrawPlainTexture(GLuint texture, const TAcceleratedRectVertices& positions,
                        const TAcceleratedRectVertices& texCoords, float opacity);
  std::unique_ptr<TAcceleratedRenderTexture> TakeRenderTexture();
  void GiveBack(std::unique_ptr<TAcceleratedRenderTexture> texture);
  // The size drawn into: the bitmap's (ToBitmap) or the view's, times the render scale.
  std::int32_t TargetWidth() const;
  std::int32_t TargetHeight() const;

  const TOpenGLFunctions& GL() const { return FGL; }

  bool FAntiAliasing = false;
  bool FAntiAliasingEffective = false;
  std::unique_ptr<TAcceleratedRenderTexture> FAntiAliasingRenderTexture;
  std::array<GLint, 3> FAttributes{-1, -1, -1};
  GLuint FBlocksTexture = 0;
  TAcceleratedRectVertices FBufferTexCoords{};
  std::uint64_t FContextGeneration = 0;
  TOpenGLFunctions FGL;
  bool FIsParentEditable = true;
  GLint FMainFramebuffer = 0;
  IOpenGLSurface* FOpenGLSurface = nullptr;
  TPoint FOrigin{};
  std::int32_t FProgram = -1;
  std::array<GLuint, kProgramCount> FPrograms{};
  bool FRedBorder = false;
  GLuint FRedTexture = 0;
  std::vector<std::unique_ptr<TAcceleratedRenderTexture>> FRenderTextures;  // the pool of free ones
  std::shared_ptr<TAcceleratedTextureRegistry> FRegistry;
  bool FRenderingToBitmap = false;
  float FSelectAngle = 0;
  float FSelectOpacity = 0;
  TRect FSelectRect{};
  GLuint FSelectRetinaTexture = 0;
  TPoint FSelectRetinaTextureSize{};
  mutable std::mutex FSelectSection;
  float FSelectSkew = 0;
  GLuint FSelectTexture = 0;
  TPoint FSelectTextureSize{};
  TIntervalTimer FSelectTimer;
  bool FSelectVisible = false;
  std::recursive_mutex FSurfaceSection;
  TAcceleratedRectVertices FTransformedTexCoords{};
  TAcceleratedRectVertices FUntransformedTexCoords{};
  std::array<GLint, 5> FUniforms{-1, -1, -1, -1, -1};
};

// The texture of one layer on the accelerated display, kept in the layer item's texture slot: the image's pixels
// (16-bit indices, or colours) and, for index images, the colour table. Made by the manager at the layer's first
// render; freed with the layer, on any thread: while its manager lives, its GL names are queued for deletion at
// the next render; after the manager is gone it frees only itself.
class TLayerTexture : public TLayerItemTexture {
 public:
  TLayerTexture(std::shared_ptr<TAcceleratedTextureRegistry> registry, TLayer& layer);
  ~TLayerTexture() override;

  // Binds the image texture to unit 0 (and the table to unit 1), uploading what changed since the last bind.
  void BindTexture() override;
  void NotifyTableChanged() override;

 private:
  friend class TAcceleratedUpdateManager;

  TLayerImageFormat FFormat = TLayerImageFormat::lfIndex;
  std::int32_t FWidth = 0;
  std::int32_t FHeight = 0;
  GLuint FImageTexture = 0;
  GLuint FTableTexture = 0;
  std::atomic<std::int32_t> FTableChangeCount{1};
  TLayer& FLayer;
  std::shared_ptr<TAcceleratedTextureRegistry> FRegistry;
};

}  // namespace zt
