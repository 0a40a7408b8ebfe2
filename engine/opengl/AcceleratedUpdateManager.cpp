/*
 * Draws the layer stack through OpenGL into the attached surface or, for the preview, into a
 * bitmap, and falls back on the plain display without a usable surface. The display steps call
 * Render, which makes the context current, chooses the framebuffer and texture coordinates and
 * starts RenderList; that composes the layers from the bottom up, borrowing off-screen textures
 * from a pool. FSurfaceSection guards the surface and its GL names, the registry's lock the layer
 * textures and the names waiting for deletion. When the surface reports a new context generation,
 * the old names are forgotten and built again.
 */
#include "engine/opengl/AcceleratedUpdateManager.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <utility>

#include "engine/opengl/AcceleratedTextures.h"
#include "engine/Layer.h"
#include "engine/LayerGroup.h"
#include "engine/LayerLists.h"
#include "engine/opengl/OpenGLUtils.h"
#include "engine/display/UpdateRect.h"
#include "foundation/settings/ConfigManager.h"
#include "foundation/desktop/DesktopServices.h"
#include "foundation/ScopeExit.h"

namespace zt {

namespace {

constexpr const char* kAcceleratedUpdateManagerVertexShaderName = "FracUpdateOpenGL_vsh";
constexpr const char* kFragmentShaderName = "FracUpdateOpenGL_fsh";
constexpr std::int32_t kFullOpacity = 100;
// The checkerboard texture repeats every 16 view pixels (two squares of 8).
constexpr float kCheckerboardPeriod = 16;

// The corners run top-left, top-right, bottom-left, bottom-right as x, y pairs, the order in which
// a triangle strip of four covers the quad. The coordinate arrays below must keep the same order.
constexpr TAcceleratedRectVertices kQuadPositions{-1, 1, 1, 1, -1, -1, 1, -1};
constexpr TAcceleratedRectVertices kIdentityTexCoords{0, 0, 1, 0, 0, 1, 1, 1};
// For render textures, where v = 0 is the bottom row, so the upper edge gets v = 1. Applied to a
// picture stored top row first, the same values turn it upside down, which the bitmap render
// relies on.
constexpr TAcceleratedRectVertices kFlippedTexCoords{0, 1, 1, 1, 0, 0, 1, 0};

// The attribute locations the vertex shader's inputs are bound to before linking; position at 0, so that it
// aliases the fixed vertex array that compatibility contexts need enabled to draw at all.
constexpr std::array<const char*, 3> kAttributeNames{"aPosition", "aTexCoord", "aBackgroundTexCoord"};
// SetDrawUniforms lists its values in this order and FUniforms holds the locations by the same
// index, so a new name needs the same place in each of them.
constexpr std::array<const char*, 5> kUniformNames{"uType", "uClip", "uOpacity", "uTransparent", "uMergeMode"};
enum TUniform : std::size_t { unType, unClip, unOpacity, unTransparent, unMergeMode };

// A linked program as the driver gave it back, for the next context of the same renderer and version.
struct TProgramBinary {
  std::vector<std::uint8_t> Binary;
  GLenum Format = 0;
};
using TProgramBinaries = std::array<TProgramBinary, TAcceleratedUpdateManager::kProgramCount>;

// Process-wide, kept for the whole run: contexts of one renderer and version share their binaries.
struct TProgramBinaryCache {
  std::mutex Section;
  std::map<std::string, TProgramBinaries> Binaries;
};

TProgramBinaryCache& ProgramBinaryCache() {
  static TProgramBinaryCache cache;
  return cache;
}

std::string GLText(const TOpenGLFunctions& gl, GLenum name) {
  const auto* text = reinterpret_cast<const char*>(gl.glGetString(name));
  return text ? text : "";
}

// The program of a merge mode.
TAcceleratedUpdateManager::TProgramKind ProgramOfMode(TMergeMode mode) {
  switch (mode) {
    case TMergeMode::mmPassThrough:
    case TMergeMode::mmNormal: return TAcceleratedUpdateManager::prMergeNormal;
    case TMergeMode::mmMultiply:
    case TMergeMode::mmScreen:
    case TMergeMode::mmOverlay:
    case TMergeMode::mmSoftLight:
    case TMergeMode::mmHardLight: return TAcceleratedUpdateManager::prMergeMultiplyModes;
    case TMergeMode::mmHue:
    case TMergeMode::mmSaturation:
    case TMergeMode::mmColor:
    case TMergeMode::mmLuminance:
    case TMergeMode::mmHSLAddition: return TAcceleratedUpdateManager::prMergeHSLModes;
    // A mode not named above lands here, so a new mode that belongs to the multiply or HSL program
    // needs its own case.
    default: return TAcceleratedUpdateManager::prMergeSimpleModes;
  }
}

// The context stays current for the length of a scope.
class TContextScope {
 public:
  explicit TContextScope(IOpenGLSurface& surface) : FSurface(surface), FActive(surface.ActivateOpenGLContext()) {}
  ~TContextScope() {
    if (FActive) FSurface.DeactivateOpenGLContext();
  }
  TContextScope(const TContextScope&) = delete;
  TContextScope& operator=(const TContextScope&) = delete;
  bool Active() const { return FActive; }

 private:
  IOpenGLSurface& FSurface;
  bool FActive;
};

}  // namespace

// ---- creation and the surface ----

TAcceleratedUpdateManager::TAcceleratedUpdateManager(TUpdateRectList* updateRectList, TLayerList& layers,
                                                     TDirectBitmap& bitmap)
    : TUpdateManager(updateRectList, layers, bitmap), FRegistry(std::make_shared<TAcceleratedTextureRegistry>()) {}

// The thread has ended (TThreadPtr). A surface still attached gives its GL names back; the textures of layers that
// outlive the manager then only free themselves.
TAcceleratedUpdateManager::~TAcceleratedUpdateManager() {
  {
    std::lock_guard lock(FSurfaceSection);
    ReleaseSurface();
  }
  std::lock_guard lock(FRegistry->Section);
  FRegistry->Alive = false;
  FRegistry->Textures.clear();
  FRegistry->Deleted.clear();
}

void TAcceleratedUpdateManager::SetOpenGLSurface(IOpenGLSurface* surface) {
  if (surface == FOpenGLSurface) return;
  // Suspended before the lock is taken: the drawing thread takes FSurfaceSection in Render, so
  // waiting for that thread with the lock held could block both.
  TSuspendUpdateScope suspended(*this);
  {
    std::lock_guard lock(FSurfaceSection);
    ReleaseSurface();
    // When initialization fails the pointer stays null, as ReleaseSurface left it, and the plain
    // display takes over. ResizeBitmap has to follow, because it chooses the bitmap's size by this
    // pointer.
    if (surface != nullptr && InitializeSurface(*surface)) FOpenGLSurface = surface;
    ResizeBitmap();
  }
  Redraw();
}

bool TAcceleratedUpdateManager::InitializeSurface(IOpenGLSurface& surface) {
  TContextScope context(surface);
  if (!context.Active()) return false;
  FGL = LoadOpenGLFunctions([&surface](const char* name) { return surface.GetOpenGLProcAddress(name); });
  if (!FGL.Usable()) return false;
  try {
    BuildPrograms();
    // No program has the number -1, so the next UseProgram binds its program and looks up the
    // locations afresh.
    FProgram = -1;
    // Image rows follow each other without padding. Five 16-bit indices take 10 bytes, but with
    // GL's default alignment of 4 it would step 12 bytes to the next row.
    FGL.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    CreateFixedTextures();
    FGL.glEnable(GL_BLEND);
    // Sources are premultiplied, so their colour is added as it is: half-covered white, stored as
    // 0.5 with alpha 0.5, over black gives 0.5 + 0 * 0.5 = 0.5.
    FGL.glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    FGL.glClearColor(0, 0, 0, 0);
    CheckGLError(FGL);
  } catch (const EOpenGLException&) {
    ForgetNames();
    return false;
  }
  FContextGeneration = surface.OpenGLContextGeneration();
  {
    std::lock_guard lock(FRegistry->Section);
    FRegistry->GL = &FGL;
  }
  return true;
}

// For each program tries the stored binary first, and compiles and links from source when there is
// none or the driver refuses it; the fresh result is then stored for later contexts. If a step
// throws, the scope guards delete the shaders and programs made so far, and the exception goes on
// to InitializeSurface. Needs the context current.
void TAcceleratedUpdateManager::BuildPrograms() {
  const TOpenGLFunctions& gl = FGL;
  // A program binary fits just the driver that made it, so renderer and version together form the
  // key.
  const std::string key = GLText(gl, GL_RENDERER) + '\n' + GLText(gl, GL_VERSION);
  TProgramBinaryCache& cache = ProgramBinaryCache();
  GLint formats = 0;
  if (gl.ProgramBinaries) gl.glGetIntegerv(GL_NUM_PROGRAM_BINARY_FORMATS, &formats);
  const bool binaries = formats > 0;
  // When a program fails, none stays.
  TScopeExit deletePrograms([&] {
    for (GLuint& program : FPrograms) {
      if (program != 0) gl.glDeleteProgram(program);
      program = 0;
    }
  });
  GLuint vertexShader = 0;
  TScopeExit deleteVertexShader([&] {
    if (vertexShader != 0) gl.glDeleteShader(vertexShader);
  });
  for (std::int32_t i = 0; i < kProgramCount; ++i) {
    const GLuint program = CreateProgram(gl);
    FPrograms[static_cast<std::size_t>(i)] = program;
    for (std::size_t a = 0; a < kAttributeNames.size(); ++a)
      gl.glBindAttribLocation(program, static_cast<GLuint>(a), kAttributeNames[a]);
    if (binaries) {
      std::lock_guard lock(cache.Section);
      const TProgramBinary& stored = cache.Binaries[key][static_cast<std::size_t>(i)];
      if (!stored.Binary.empty()) {
        gl.glProgramBinary(program, stored.Format, stored.Binary.data(), static_cast<GLsizei>(stored.Binary.size()));
        // A driver that refuses a binary only says so by the link status.
        GLint linked = GL_FALSE;
        gl.glGetProgramiv(program, GL_LINK_STATUS, &linked);
        // Reading the error also clears the flag that a refused binary leaves, which a later error
        // check would otherwise find. The same program object then goes on to be linked from
        // source.
        if (gl.glGetError() == GL_NO_ERROR && linked == GL_TRUE) continue;
      }
    }
    // Compiled for the first program that needs it and shared by the later ones; when the stored
    // binaries serve for every program it is not compiled at all.
    if (vertexShader == 0) vertexShader = CreateShaderFromResource(gl, GL_VERTEX_SHADER, kAcceleratedUpdateManagerVertexShaderName, "");
    const GLuint fragmentShader =
        CreateShaderFromResource(gl, GL_FRAGMENT_SHADER, kFragmentShaderName, "#define PROGRAM " + std::to_string(i));
    if (binaries) gl.glProgramParameteri(program, GL_PROGRAM_BINARY_RETRIEVABLE_HINT, GL_TRUE);
    {
      // When linking throws, the zero keeps deletePrograms from deleting the program a second
      // time. After success this guard is released, and the fragment shader is detached and
      // deleted in the normal course.
      TScopeExit forget([&] {
        FPrograms[static_cast<std::size_t>(i)] = 0;  // deleted by LinkProgram
        gl.glDeleteShader(fragmentShader);
      });
      LinkProgram(gl, program, vertexShader, fragmentShader);
      forget.Release();
    }
    gl.glDetachShader(program, fragmentShader);
    gl.glDeleteShader(fragmentShader);
    if (binaries) {
      GLint length = 0;
      gl.glGetProgramiv(program, GL_PROGRAM_BINARY_LENGTH, &length);
      if (length > 0) {
        TProgramBinary binary;
        binary.Binary.resize(static_cast<std::size_t>(length));
        GLsizei written = 0;
        gl.glGetProgramBinary(program, length, &written, &binary.Format, binary.Binary.data());
        binary.Binary.resize(static_cast<std::size_t>(std::max<GLsizei>(written, 0)));
        std::lock_guard lock(cache.Section);
        if (!binary.Binary.empty()) cache.Binaries[key][static_cast<std::size_t>(i)] = std::move(binary);
      }
    }
  }
  deletePrograms.Release();
}

// Expects FSurfaceSection to be held. With the original context active the names are deleted; if
// the context was replaced or cannot be activated they are just forgotten. In each case the
// manager ends without a surface and the layer textures without a GL pointer.
void TAcceleratedUpdateManager::ReleaseSurface() {
  if (FOpenGLSurface == nullptr) return;
  IOpenGLSurface& surface = *FOpenGLSurface;
  if (surface.OpenGLContextGeneration() != FContextGeneration) {
    ForgetNames();  // the names died with their context
  } else {
    TContextScope context(surface);
    if (context.Active()) {
      const TOpenGLFunctions& gl = FGL;
      // The render textures go before the registry is locked below: their destructors take that
      // lock themselves, and a std::mutex cannot be locked twice by one thread. They also need FGL
      // and the context for deleting their framebuffers.
      FAntiAliasingRenderTexture.reset();
      FRenderTextures.clear();  // framebuffers deleted, textures queued
      {
        std::lock_guard lock(FRegistry->Section);
        for (TLayerTexture* texture : FRegistry->Textures) {
          // The name becomes 0, so the layer's next BindTexture makes a new texture. A texture
          // that was never made queues a 0, which DeleteQueuedTextures sorts out.
          FRegistry->Deleted.push_back(std::exchange(texture->FImageTexture, 0));
          FRegistry->Deleted.push_back(std::exchange(texture->FTableTexture, 0));
          texture->FTableChangeCount = 1;
        }
        for (GLuint* name : {&FBlocksTexture, &FRedTexture, &FSelectTexture, &FSelectRetinaTexture})
          FRegistry->Deleted.push_back(std::exchange(*name, 0));
      }
      // These names belong to the context that is still current. Left in the queue they would be
      // deleted in the next one, where the same numbers may stand for other textures.
      DeleteQueuedTextures();
      gl.glUseProgram(0);
      for (GLuint& program : FPrograms) {
        if (program != 0) gl.glDeleteProgram(program);
        program = 0;
      }
    } else {
      ForgetNames();
    }
  }
  FProgram = -1;
  FOpenGLSurface = nullptr;
  std::lock_guard lock(FRegistry->Section);
  FRegistry->GL = nullptr;
}

// Makes no GL call, so it also works when the context is gone or another one is current. Forget
// comes before the reset, because the destructors would otherwise delete framebuffers by their old
// names and queue the textures.
void TAcceleratedUpdateManager::ForgetNames() {
  for (TAcceleratedRenderTexture* texture : {FAntiAliasingRenderTexture.get()})
    if (texture != nullptr) texture->Forget();
  for (auto& texture : FRenderTextures) texture->Forget();
  FAntiAliasingRenderTexture.reset();
  FRenderTextures.clear();
  {
    std::lock_guard lock(FRegistry->Section);
    for (TLayerTexture* texture : FRegistry->Textures) {
      texture->FImageTexture = 0;
      texture->FTableTexture = 0;
      texture->FTableChangeCount = 1;
    }
    FRegistry->Deleted.clear();
  }
  FBlocksTexture = FRedTexture = FSelectTexture = FSelectRetinaTexture = 0;
  FPrograms.fill(0);
  FProgram = -1;
}

// Needs the context current. The names are swapped out first, so that the GL call runs without the
// registry lock, which layer textures take in their constructors and destructors.
void TAcceleratedUpdateManager::DeleteQueuedTextures() {
  std::vector<GLuint> names;
  {
    std::lock_guard lock(FRegistry->Section);
    names.swap(FRegistry->Deleted);
  }
  std::erase(names, 0u);
  if (!names.empty()) FGL.glDeleteTextures(static_cast<GLsizei>(names.size()), names.data());
}

// ---- properties ----

void TAcceleratedUpdateManager::SetAntiAliasing(bool value) {
  if (value == FAntiAliasing) return;
  FAntiAliasing = value;
  Redraw();
}

void TAcceleratedUpdateManager::SetOrigin(const TPoint& value) {
  if (value.X == FOrigin.X && value.Y == FOrigin.Y) return;
  FOrigin = value;
  Redraw();
}

void TAcceleratedUpdateManager::SetRedBorder(bool value) {
  if (value == FRedBorder) return;
  FRedBorder = value;
  Redraw();
}

// Copied under the lock, so that the four coordinates come from one SetSelectRect call and not
// from a mix of two.
TRect TAcceleratedUpdateManager::SelectRect() const {
  std::lock_guard lock(FSelectSection);
  return FSelectRect;
}

void TAcceleratedUpdateManager::SetSelectRect(const TRect& value) {
  {
    std::lock_guard lock(FSelectSection);
    if (value.Left == FSelectRect.Left && value.Top == FSelectRect.Top && value.Right == FSelectRect.Right &&
        value.Bottom == FSelectRect.Bottom)
      return;
    FSelectRect = value;
  }
  Redraw();
}

void TAcceleratedUpdateManager::SetSelectAngle(float value) {
  if (value == FSelectAngle) return;
  FSelectAngle = value;
  Redraw();
}

void TAcceleratedUpdateManager::SetSelectSkew(float value) {
  if (value == FSelectSkew) return;
  FSelectSkew = value;
  Redraw();
}

void TAcceleratedUpdateManager::SetSelectVisible(bool value) {
  if (value == FSelectVisible) return;
  FSelectVisible = value;
  // Started again at each change, so the timing of the selection counts from the moment it is
  // shown or hidden.
  FSelectTimer.Start();
  Redraw();
}

void TAcceleratedUpdateManager::SetSelectClock(TTickSource clock) { FSelectTimer = TIntervalTimer(clock); }

// Draws one frame on the calling thread while updates are suspended. Render's result is not used,
// so without a surface nothing is drawn.
void TAcceleratedUpdateManager::DrawSynchronously() {
  TSuspendUpdateScope suspended(*this);
  Render(false);
}

// ---- the plain display's steps ----

void TAcceleratedUpdateManager::UpdatePreview() {
  {
    std::lock_guard lock(FSurfaceSection);
    // Render locks FSurfaceSection again on this same thread, so the mutex has to be a recursive
    // one. Holding it here keeps the surface from being detached between the check and the
    // drawing.
    if (FOpenGLSurface != nullptr) Render(true);
  }
  TUpdateManager::UpdatePreview();
}

bool TAcceleratedUpdateManager::MayAnimate() {
  {
    // Without a surface the plain display animates, with its limits.
    std::lock_guard lock(FSurfaceSection);
    if (FOpenGLSurface == nullptr) return TUpdateManager::MayAnimate();
  }
  const TConfigManager* config = ConfigManager();
  return config != nullptr && config->Fractal().Animation() != TAnimationMode::animOff;
}

void TAcceleratedUpdateManager::AnimateFrame() {
  // Render returns false just when no surface is left, which is the case for the plain display. A
  // frame skipped for another reason returns true and is not drawn the plain way instead.
  if (!Render(false)) TUpdateManager::AnimateFrame();
}

void TAcceleratedUpdateManager::Flush() {
  if (FOpenGLSurface == nullptr) {
    TUpdateManager::Flush();
    return;
  }
  // The layers' own rectangles say what to upload; the document's are not needed for a whole frame.
  if (DocumentRects() != nullptr) DocumentRects()->RetrieveList();
  if (!Render(false)) TUpdateManager::Flush();
}

void TAcceleratedUpdateManager::RedrawAll() {
  if (!Render(false)) TUpdateManager::RedrawAll();
}

void TAcceleratedUpdateManager::ResizeBitmap() {
  if (FOpenGLSurface == nullptr) {
    TUpdateManager::ResizeBitmap();
    return;
  }
  // With a surface the bitmap receives the preview's render, at three times its size each way: a
  // preview of 100 x 75 gives 300 x 225.
  Bitmap().Resize(3 * PreviewWidth(), 3 * PreviewHeight());
}

// ---- rendering ----

std::int32_t TAcceleratedUpdateManager::TargetWidth() const {
  // The bitmap comes first, so anti-aliasing does not double a preview. A view 800 pixels wide
  // gives 1600 with anti-aliasing and 800 without.
  return FRenderingToBitmap ? Bitmap().Width() : (FAntiAliasingEffective ? 2 : 1) * Width();
}

std::int32_t TAcceleratedUpdateManager::TargetHeight() const {
  return FRenderingToBitmap ? Bitmap().Height() : (FAntiAliasingEffective ? 2 : 1) * Height();
}

// Draws one whole frame into the bitmap or onto the surface. False means that no surface is left
// and the caller should use the plain display. True also covers frames skipped because the view is
// empty, the surface cannot be drawn on or the context cannot be activated.
bool TAcceleratedUpdateManager::Render(bool toBitmap) {
  std::lock_guard lock(FSurfaceSection);
  if (FOpenGLSurface == nullptr) return false;
  IOpenGLSurface& surface = *FOpenGLSurface;
  if (surface.OpenGLContextGeneration() != FContextGeneration) {
    // The window made a new context: the old names are gone with the old one.
    ForgetNames();
    if (!InitializeSurface(surface)) {
      FOpenGLSurface = nullptr;
      {
        std::lock_guard registryLock(FRegistry->Section);
        FRegistry->GL = nullptr;
      }
      TUpdateManager::ResizeBitmap();
      Redraw();
      return false;
    }
  }
  // An empty view or bitmap has nothing to draw (and no framebuffer can have its size).
  if (Width() <= 0 || Height() <= 0 || (toBitmap && Bitmap().Data() == nullptr)) return true;
  if (!surface.IsOpenGLSurfaceDrawable()) return true;
  TContextScope context(surface);
  if (!context.Active()) return true;
  const TOpenGLFunctions& gl = FGL;
  FAntiAliasingEffective = FAntiAliasing;
  FRenderingToBitmap = toBitmap;
  // The flags are reset on each way out, also by an exception, because TargetWidth, TargetHeight
  // and BindMainFramebuffer read them.
  struct TRenderState {
    TAcceleratedUpdateManager& Manager;
    ~TRenderState() { Manager.FRenderingToBitmap = Manager.FAntiAliasingEffective = false; }
  } renderState{*this};
  // The context is current now, so the names that destructors have queued since the last render
  // can be deleted.
  DeleteQueuedTextures();

  GLint surfaceFramebuffer = 0;
  // The surface may draw into a framebuffer of its own, so the binding is asked for rather than
  // taken as 0.
  gl.glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &surfaceFramebuffer);
  std::unique_ptr<TAcceleratedRenderTexture> bitmapTarget;
  struct TGiveBack {
    TAcceleratedUpdateManager& Manager;
    std::unique_ptr<TAcceleratedRenderTexture>& Texture;
    ~TGiveBack() {
      if (Texture) Manager.GiveBack(std::move(Texture));
    }
  } giveBack{*this, bitmapTarget};
  if (toBitmap) {
    bitmapTarget = TakeRenderTexture();
    bitmapTarget->BindFramebuffer();
  } else if (FAntiAliasingEffective) {
    if (!FAntiAliasingRenderTexture) FAntiAliasingRenderTexture = std::make_unique<TAcceleratedRenderTexture>(*this);
    FAntiAliasingRenderTexture->BindFramebuffer();
  }
  // This is whichever framebuffer is bound by now: the bitmap's, the double-size one or the
  // surface's. RenderList comes back to it after working in off-screen textures.
  gl.glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &FMainFramebuffer);
  BindMainFramebuffer();
  CheckGLError(gl);
  gl.glClear(GL_COLOR_BUFFER_BIT);

  ComputeTexCoords(toBitmap);
  FIsParentEditable = true;
  RenderList(Layers(), 0, nullptr, nullptr);

  if (toBitmap) {
    TDirectBitmap& bitmap = Bitmap();
    gl.glPixelStorei(GL_PACK_ALIGNMENT, 4);
    // glReadPixels delivers the bottom row first. ComputeTexCoords has the picture drawn upside
    // down in this case, so the bitmap receives its top row first.
    gl.glReadPixels(0, 0, bitmap.Width(), bitmap.Height(), GL_BGRA, GL_UNSIGNED_BYTE, bitmap.Data());
    gl.glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, static_cast<GLuint>(surfaceFramebuffer));
  } else {
    if (FAntiAliasingEffective) {
      FMainFramebuffer = surfaceFramebuffer;
      FAntiAliasingEffective = false;  // the surface's own viewport from here on
      BindMainFramebuffer();
      gl.glClear(GL_COLOR_BUFFER_BIT);
      DrawAntiAliasing();
    }
    if (FRedBorder) DrawRedBorder();
    DrawSelection();
  }
  CheckGLError(gl);
  if (!toBitmap) {
    if (!Interrupted()) {
      surface.SwapOpenGLBuffers();
      ClearRedraw();
    } else {
      Redraw();  // the frame is not shown: drawn again once the thread goes on
    }
  }
  return true;
}

void TAcceleratedUpdateManager::BindMainFramebuffer() {
  const TOpenGLFunctions& gl = FGL;
  gl.glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, static_cast<GLuint>(FMainFramebuffer));
  if (FRenderingToBitmap || FAntiAliasingEffective) {
    gl.glViewport(0, 0, TargetWidth(), TargetHeight());
    return;
  }
  // A view exactly as tall as the screen sits one pixel up: drivers treat a window that fills the screen as a
  // full-screen one and skip a row otherwise.
  std::int32_t y = FOrigin.Y;
  const std::vector<TRect> monitors = DesktopServices().MonitorBounds();
  if (!monitors.empty() && monitors.front().Bottom - monitors.front().Top == Height()) ++y;
  gl.glViewport(FOrigin.X, y, Width(), Height());
}

void TAcceleratedUpdateManager::ComputeTexCoords(bool toBitmap) {
  if (toBitmap) {
    // Render textures have the bitmap's size here.
    FTransformedTexCoords = FUntransformedTexCoords = FBufferTexCoords = kFlippedTexCoords;
    return;
  }
  FBufferTexCoords = kFlippedTexCoords;
  FUntransformedTexCoords = kIdentityTexCoords;
  if (Corners().IsDefault()) {
    FTransformedTexCoords = kIdentityTexCoords;
    return;
  }
  // The inverse of the animated transformation: texture interpolation then draws the old picture where it lies
  // in the new view.
  const TCornerTransform t = Corners().Extract();
  const double a = Corners().AspectRatio();
  // The tangent grows without bound towards a right angle, so the skew is limited before k is
  // taken from it.
  const double skew = std::clamp(t.SkewAngle, -kMaxUpdateSkew, kMaxUpdateSkew);
  const double c = std::cos(t.Angle), s = std::sin(t.Angle), k = std::tan(skew);
  for (std::size_t i = 0; i < 8; i += 2) {
    // Coordinates are centred and x is scaled by the aspect ratio, so that the rotation does not
    // distort. With a = 1.5, magnification 2, stretch factor 1 and no shift, angle or skew, the
    // corner 0, 0 becomes -0.75, -0.5, then -0.375, -0.25, and ends as 0.25, 0.25: the middle half
    // of the old picture fills the view.
    const double x = (kIdentityTexCoords[i] - 0.5) * a - t.CenterX;
    const double y = kIdentityTexCoords[i + 1] - t.CenterY - 0.5;
    double tu = (x * c + y * s) / (t.Magnification * t.StretchFactor);
    double tv = (y * c - x * s) / t.Magnification;
    tu = (tu - tv * k) / a + 0.5;
    tv += 0.5;
    FTransformedTexCoords[i] = static_cast<float>(tu);
    FTransformedTexCoords[i + 1] = static_cast<float>(tv);
  }
}

// Composes the items from Index on into Target, or over the checkerboard in the main framebuffer
// when Target is null. Lower indices lie on top. With A normal, B multiply and C normal, the scan
// stops at B and a recursive call renders C into a texture; then that texture, B merged with it,
// and A are drawn in turn. Background is the picture beneath the list, passed in for pass-through
// groups and null otherwise.
void TAcceleratedUpdateManager::RenderList(TLayerItemList& list, std::int32_t index,
                                           TAcceleratedRenderTexture* target, TAcceleratedRenderTexture* background) {
  const std::int32_t count = list.Count();
  // The first item from Index on that cannot simply be blended: a group, a special mode or an active mask.
  std::int32_t j = index;
  for (; j < count; ++j) {
    TLayerItem& item = list.GetItem(j);
    if (!item.Visible() || item.Mask() != TLayerMask::lmNormal) continue;
    const TMergeMode mode = item.MergeModeValue();
    if (item.AsGroup() != nullptr || (mode != TMergeMode::mmPassThrough && mode != TMergeMode::mmNormal) ||
        list.HasActiveMask(j))
      break;
  }
  std::unique_ptr<TAcceleratedRenderTexture> below, itemTexture, maskTexture;
  struct TGiveBackAll {
    TAcceleratedUpdateManager& Manager;
    std::array<std::unique_ptr<TAcceleratedRenderTexture>*, 3> Textures;
    ~TGiveBackAll() {
      for (auto* texture : Textures)
        if (*texture) Manager.GiveBack(std::move(*texture));
    }
  } giveBack{*this, {&below, &itemTexture, &maskTexture}};

  if (j < count) {
    const std::int32_t next = list.GetNextNormalItem(j);
    if (next >= 0) {
      below = TakeRenderTexture();
      RenderList(list, next, below.get(), background);
      // The new background also contains the incoming one, because the recursive call draws that
      // first. When no item follows j, the incoming background stays in use.
      background = below.get();
    }
  }
  std::int32_t maskOnly = -1;
  const bool hasMaskOnly = j < count && list.HasMaskOnlyMask(j, maskOnly);
  if (j < count && !Interrupted()) {
    TLayerItem& item = list.GetItem(j);
    TLayerGroup* group = item.AsGroup();
    const bool activeMask = list.HasActiveMask(j);
    if ((group != nullptr || activeMask) && !hasMaskOnly) {
      itemTexture = TakeRenderTexture();
      itemTexture->BindFramebuffer();
      if (group != nullptr) {
        const bool parentEditable = FIsParentEditable;
        // Layers inside a group that is not editable count as not editable too, which decides the
        // texture coordinates DrawItem picks. The guard restores the value for the items outside
        // the group.
        FIsParentEditable = parentEditable && group->Editable();
        TScopeExit restore([&] { FIsParentEditable = parentEditable; });
        // A pass-through group hands on the background, so its items merge with what lies beneath
        // the group. Another group starts from a cleared texture, and its items merge just among
        // themselves.
        RenderList(group->Items(), 0, itemTexture.get(),
                   group->MergeModeValue() == TMergeMode::mmPassThrough ? background : nullptr);
      } else {
        DrawLayer(item, nullptr, TMergeMode::mmNormal, kFullOpacity);
      }
      if (activeMask) {
        for (std::int32_t m = list.GetNextMaskLayer(j); m >= 0 && !Interrupted(); m = list.GetNextMaskLayer(m)) {
          TLayerItem& mask = list.GetItem(m);
          if (!mask.Transparent()) continue;
          if (!maskTexture) maskTexture = TakeRenderTexture();
          maskTexture->BindFramebuffer();
          // A texture cannot be read and drawn into at the same time, so the masked result goes to
          // the second texture and the two then change roles. Two textures are therefore enough
          // for any number of masks.
          DrawItem(&mask, itemTexture.get(), TMergeMode::mmNormal, kFullOpacity, prMask);
          std::swap(itemTexture, maskTexture);
        }
      }
    }
  }

  if (target != nullptr) {
    // Bound this late because the steps above bind other framebuffers. BindFramebuffer also
    // clears, so calling it again after drawing has begun would wipe the picture.
    target->BindFramebuffer();
  } else {
    BindMainFramebuffer();
    DrawCheckerboard();
  }
  if (background != nullptr) DrawRenderTexture(*background, nullptr, TMergeMode::mmNormal, kFullOpacity);
  if (j < count && !Interrupted()) {
    TLayerItem& item = list.GetItem(j);
    if (itemTexture)
      DrawRenderTexture(*itemTexture, background, item.MergeModeValue(), item.OpacityValue());
    else if (!hasMaskOnly)
      DrawLayer(item, background, item.MergeModeValue(), item.OpacityValue());
    else
      DrawItem(&list.GetItem(maskOnly), nullptr, TMergeMode::mmNormal, item.OpacityValue(), prMaskOnly);
  }
  // The simple items come last, from the lowest up: with Index 0 and j = 3 the order is 2, 1, 0.
  // When nothing stopped the scan, j equals the count and this loop draws the whole list.
  for (std::int32_t i = std::min(j, count) - 1; i >= index && !Interrupted(); --i) {
    TLayerItem& item = list.GetItem(i);
    if (!item.Visible() || item.Mask() != TLayerMask::lmNormal) continue;
    std::int32_t maskIndex = -1;
    if (list.HasMaskOnlyMask(i, maskIndex))
      DrawItem(&list.GetItem(maskIndex), nullptr, TMergeMode::mmNormal, item.OpacityValue(), prMaskOnly);
    else
      DrawLayer(item, nullptr, TMergeMode::mmNormal, item.OpacityValue());
  }
  CheckGLError(FGL);
}

void TAcceleratedUpdateManager::DrawLayer(TLayerItem& item, TAcceleratedRenderTexture* mergeBackground,
                                          TMergeMode mode, std::int32_t opacity) {
  DrawItem(&item, mergeBackground, mode, opacity, ProgramOfMode(mode));
}

void TAcceleratedUpdateManager::DrawRenderTexture(TAcceleratedRenderTexture& texture,
                                                  TAcceleratedRenderTexture* mergeBackground, TMergeMode mode,
                                                  std::int32_t opacity) {
  FGL.glActiveTexture(GL_TEXTURE0);
  // DrawItem gets no item here and draws what unit 0 holds, so the texture has to be bound before
  // the call.
  FGL.glBindTexture(GL_TEXTURE_2D, texture.Texture());
  DrawItem(nullptr, mergeBackground, mode, opacity, ProgramOfMode(mode));
}

void TAcceleratedUpdateManager::DrawItem(TLayerItem* item, TAcceleratedRenderTexture* mergeBackground,
                                         TMergeMode mode, std::int32_t opacity, TProgramKind program) {
  const TOpenGLFunctions& gl = FGL;
  if (mergeBackground != nullptr) {
    gl.glActiveTexture(GL_TEXTURE2);
    gl.glBindTexture(GL_TEXTURE_2D, mergeBackground->Texture());
    gl.glActiveTexture(GL_TEXTURE0);
  } else if (program != prMaskOnly) {
    // Without a background there is nothing to merge with, so a multiply layer at the very bottom,
    // for example, is blended as a normal one.
    program = prMergeNormal;
  }
  UseProgram(program);
  if (opacity < 0) opacity = item != nullptr ? item->OpacityValue() : kFullOpacity;
  const float mergeMode = static_cast<float>(mode);
  const float alpha = static_cast<float>(opacity) / kFullOpacity;
  TLayer* layer = item != nullptr ? item->AsLayer() : nullptr;
  if (layer != nullptr) {
    auto* texture = dynamic_cast<TLayerTexture*>(layer->Texture());
    // A texture made with another manager's registry is replaced, since its names belong to that
    // manager's context.
    if (texture == nullptr || texture->FRegistry != FRegistry) {
      auto made = std::make_unique<TLayerTexture>(FRegistry, *layer);
      texture = made.get();
      layer->SetTexture(std::move(made));
    }
    texture->BindTexture();
    // The type is 1 for index images, whose colour table BindTexture has put on unit 1, 0 for
    // colour images and -1 for textures that are not a layer's.
    SetDrawUniforms(layer->Image().Format() == TLayerImageFormat::lfIndex ? 1.0f : 0.0f, 1, alpha,
                    layer->Transparent() ? 1.0f : 0.0f, mergeMode);
    const bool animated = (FIsParentEditable && layer->Editable()) || AnimateAllLayers();
    DrawQuad(kQuadPositions, animated ? FTransformedTexCoords : FUntransformedTexCoords, FBufferTexCoords);
  } else {
    SetDrawUniforms(-1, 0, alpha, 1, mergeMode);
    DrawQuad(kQuadPositions, FBufferTexCoords, FBufferTexCoords);
  }
}

void TAcceleratedUpdateManager::UseProgram(TProgramKind program) {
  const TOpenGLFunctions& gl = FGL;
  if (program == FProgram) return;
  const GLuint name = FPrograms[static_cast<std::size_t>(program)];
  gl.glUseProgram(name);
  FProgram = program;
  // Uniform values and locations belong to one program, so they are looked up again at each
  // switch. A name the linked program does not use gives -1, and SetDrawUniforms and DrawQuad skip
  // it.
  gl.glUniform1i(gl.glGetUniformLocation(name, "sMainTexture"), 0);
  gl.glUniform1i(gl.glGetUniformLocation(name, "sTableTexture"), 1);
  gl.glUniform1i(gl.glGetUniformLocation(name, "sMergeBackgroundTexture"), 2);
  for (std::size_t i = 0; i < kUniformNames.size(); ++i) FUniforms[i] = gl.glGetUniformLocation(name, kUniformNames[i]);
  for (std::size_t i = 0; i < kAttributeNames.size(); ++i)
    FAttributes[i] = gl.glGetAttribLocation(name, kAttributeNames[i]);
}

void TAcceleratedUpdateManager::SetDrawUniforms(float type, float clip, float opacity, float transparent,
                                                float mergeMode) {
  const TOpenGLFunctions& gl = FGL;
  const float values[] = {type, clip, opacity, transparent, mergeMode};
  for (std::size_t i = 0; i < FUniforms.size(); ++i)
    if (FUniforms[i] >= 0) gl.glUniform1f(FUniforms[i], values[i]);
}

void TAcceleratedUpdateManager::DrawQuad(const TAcceleratedRectVertices& positions,
                                         const TAcceleratedRectVertices& texCoords,
                                         const TAcceleratedRectVertices& backgroundTexCoords) {
  const TOpenGLFunctions& gl = FGL;
  const TAcceleratedRectVertices* data[] = {&positions, &texCoords, &backgroundTexCoords};
  for (std::size_t i = 0; i < FAttributes.size(); ++i) {
    if (FAttributes[i] < 0) continue;
    const auto location = static_cast<GLuint>(FAttributes[i]);
    // The pointer leads to client memory that GL reads during glDrawArrays, so the arrays must
    // live until then. No GL_ARRAY_BUFFER may be bound, or the address would count as an offset
    // into it.
    gl.glVertexAttribPointer(location, 2, GL_FLOAT, GL_FALSE, 0, data[i]->data());
    gl.glEnableVertexAttribArray(location);
  }
  gl.glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  for (GLint location : FAttributes)
    if (location >= 0) gl.glDisableVertexAttribArray(static_cast<GLuint>(location));
}

void TAcceleratedUpdateManager::DrawPlainTexture(GLuint texture, const TAcceleratedRectVertices& positions,
                                                 const TAcceleratedRectVertices& texCoords, float opacity) {
  FGL.glActiveTexture(GL_TEXTURE0);
  FGL.glBindTexture(GL_TEXTURE_2D, texture);
  UseProgram(prMergeNormal);
  SetDrawUniforms(-1, 0, opacity, 1, static_cast<float>(TMergeMode::mmNormal));
  DrawQuad(positions, texCoords, texCoords);
}

void TAcceleratedUpdateManager::DrawCheckerboard() {
  // Squares of 8 target pixels, white at the top-left as the plain display has them (rows top first in the
  // bitmap, so there the texture runs upwards).
  const float su = static_cast<float>(TargetWidth()) / kCheckerboardPeriod;
  // Coordinates above 1 repeat the texture through its GL_REPEAT wrap: a target 800 pixels wide
  // gives 800 / 16 = 50 repeats across.
  const float sv = static_cast<float>(TargetHeight()) / kCheckerboardPeriod;
  const TAcceleratedRectVertices& base = FRenderingToBitmap ? kFlippedTexCoords : kIdentityTexCoords;
  TAcceleratedRectVertices coords;
  for (std::size_t i = 0; i < 8; i += 2) {
    coords[i] = base[i] * su;
    coords[i + 1] = base[i + 1] * sv;
  }
  DrawPlainTexture(FBlocksTexture, kQuadPositions, coords, 1);
}

void TAcceleratedUpdateManager::DrawAntiAliasing() {
  const TOpenGLFunctions& gl = FGL;
  gl.glActiveTexture(GL_TEXTURE0);
  gl.glBindTexture(GL_TEXTURE_2D, FAntiAliasingRenderTexture->Texture());
  // This program gets texel sizes in the places of two other values, the horizontal one as uClip
  // and the vertical one as uOpacity. For a view 800 pixels wide the first is 0.5 / 800 = 1 /
  // 1600, one texel of a texture of 1600.
  UseProgram(prAntiAliasing);
  // One texel of the double-size texture in each direction.
  SetDrawUniforms(0, 0.5f / static_cast<float>(Width()), 0.5f / static_cast<float>(Height()), 1, 0);
  DrawQuad(kQuadPositions, FBufferTexCoords, FBufferTexCoords);
}

// ---- render textures ----

std::unique_ptr<TAcceleratedRenderTexture> TAcceleratedUpdateManager::TakeRenderTexture() {
  std::unique_ptr<TAcceleratedRenderTexture> texture;
  // A texture from the pool may still have an earlier size and picture. BindFramebuffer adjusts
  // the size and clears it, so it has to be called before anything is drawn into the texture.
  if (!FRenderTextures.empty()) {
    texture = std::move(FRenderTextures.back());
    FRenderTextures.pop_back();
  } else {
    texture = std::make_unique<TAcceleratedRenderTexture>(*this);
  }
  return texture;
}

void TAcceleratedUpdateManager::GiveBack(std::unique_ptr<TAcceleratedRenderTexture> texture) {
  FRenderTextures.push_back(std::move(texture));
}

}  // namespace zt
