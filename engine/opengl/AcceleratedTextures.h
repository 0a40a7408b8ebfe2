#pragma once
// The textures of the accelerated display beside the layer textures: the off-screen render textures (a texture
// with its framebuffer object, at the size the current render draws) that groups, special merge modes, masks
// and the supersampled scene go through, the registry that lets layer textures outlive their manager, and the
// selection images with their premultiplied colours. Used by TAcceleratedUpdateManager only, under its surface
// lock with the context current.

#include <cstdint>
#include <mutex>
#include <string_view>
#include <vector>

#include "engine/opengl/AcceleratedUpdateManager.h"

namespace zt {

// What the manager's layer textures share with it: its entry points while a surface is attached, and the texture
// names whose deletion waits for the next render. Alive turns false when the manager goes.
struct TAcceleratedTextureRegistry {
  std::mutex Section;
  bool Alive = true;
  const TOpenGLFunctions* GL = nullptr;
  std::vector<TLayerTexture*> Textures;
  std::vector<GLuint> Deleted;
};

class TAcceleratedRenderTexture {
 public:
  explicit TAcceleratedRenderTexture(TAcceleratedUpdateManager& manager) : FManager(manager) {}
  // Deletes the framebuffer and queues the texture (the context is current).
  ~TAcceleratedRenderTexture();
  TAcceleratedRenderTexture(const TAcceleratedRenderTexture&) = delete;
  TAcceleratedRenderTexture& operator=(const TAcceleratedRenderTexture&) = delete;

  // Makes the framebuffer and texture on first use, gives the texture the size of the current render's target
  // (the view's, twice that with anti-aliasing, or the bitmap's),
  // binds the framebuffer with the target's viewport and clears it.
  void BindFramebuffer();
  GLuint Texture() const { return FTexture; }
  // The context is gone: the names are dropped without a GL call.
  void Forget() { FFramebuffer = FTexture = 0; }

 private:
  GLuint FFramebuffer = 0;
  GLuint FTexture = 0;
  std::int32_t FWidth = 0;
  std::int32_t FHeight = 0;
  TAcceleratedUpdateManager& FManager;
};

// An RGBA image with premultiplied colours, rows top first.
struct TSelectionImage {
  std::int32_t Width = 0;
  std::int32_t Height = 0;
  std::vector<TRGBAColor> Pixels;
};

// The PNG resource Name decoded to 32 bits, each colour channel multiplied by the alpha (integer, / 255). Raises
// EReadError for an unknown name and the PNG reader's errors for bad data.
TSelectionImage LoadSelectionImage(std::string_view name);

}  // namespace zt
