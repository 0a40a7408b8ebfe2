/*
 * Creates, fills and retires the OpenGL textures that the accelerated display draws with. A
 * layer's picture goes from image memory through UploadImage into its texture when the layer is
 * drawn, either whole or just in the changed rectangles, while render textures get framebuffer
 * storage in the size of the running render. Destructors do not delete texture names: they queue
 * them in the shared registry under its lock, and the manager deletes them later with its context
 * current. The upload helpers act on whichever texture is bound to the active unit, so binding
 * comes first.
 */
#include "engine/opengl/AcceleratedTextures.h"

#include <algorithm>
#include <memory>

#include "engine/opengl/EngineResources.h"
#include "engine/Layer.h"
#include "engine/opengl/OpenGLUtils.h"
#include "engine/display/UpdateRect.h"
#include "foundation/images/ImageError.h"
#include "foundation/images/PNGReader.h"
#include "foundation/streams/Stream.h"

namespace zt {

namespace {

// The colour table as a texture: 52,480 entries in rows of 256.
constexpr GLsizei kTableTextureWidth = 256;
constexpr GLsizei kTableTextureHeight = 205;
// BindTexture uploads the table in one call that reads width times height entries, so a larger
// product than 256 * 205 = 52,480 would read past the table's end.
static_assert(kTableTextureWidth * kTableTextureHeight == kConvertTableSize);

// The checkerboard: white and the plain display's grey, 2 x 2 texels (each covers 8 x 8 view pixels).
constexpr TRGBAColor kBlocksPixels[] = {{255, 255, 255, 255}, {192, 192, 192, 255}, {192, 192, 192, 255},
                                        {255, 255, 255, 255}};
// In the 4_4_4_4 layout red has the highest four bits and alpha the lowest, so 0xF00F is red 15,
// green 0, blue 0, alpha 15.
constexpr GLushort kOpaqueRed = 0xF00F;

// Leaves the new texture bound to the active unit, where the callers upload to it next. The filter
// must be one without mipmaps, because just level 0 is supplied and a mipmap filter would leave
// the texture incomplete.
GLuint MakeTexture(const TOpenGLFunctions& gl, GLint filter, GLint wrap) {
  GLuint texture = 0;
  gl.glGenTextures(1, &texture);
  gl.glBindTexture(GL_TEXTURE_2D, texture);
  gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
  gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
  return texture;
}

// A read-only stream over resource bytes, for the PNG reader.
std::unique_ptr<TStream> ResourceStream(TResourceBytes bytes) {
  auto stream = std::make_unique<TMemoryStream>();
  stream->WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  stream->Seek(0, TSeekOrigin::soBeginning);
  return stream;
}

// How a layer image goes to the graphics card: 16-bit indices as four 4-bit channels, colours as bytes. Float
// images go as colours, converted row by row.
struct TUploadFormat {
  GLenum Format;
  GLenum Type;
};

TUploadFormat UploadFormat(TLayerImageFormat format) {
  return format == TLayerImageFormat::lfIndex ? TUploadFormat{GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4}
                                              : TUploadFormat{GL_BGRA, GL_UNSIGNED_BYTE};
}

// Rectangle R of Image into the bound texture; Whole (re)allocates the texture with the whole image.
void UploadImage(const TOpenGLFunctions& gl, const TLayerImage& image, const TRect& r, bool whole) {
  const TUploadFormat upload = UploadFormat(image.Format());
  const GLsizei width = r.Right - r.Left, height = r.Bottom - r.Top;
  std::vector<TRGBAColor> converted;
  const void* pixels = image.Data() != nullptr ? image.Address(r.Left, r.Top) : nullptr;
  if (image.Format() == TLayerImageFormat::lfFloatColor && pixels != nullptr) {
    converted.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (GLsizei y = 0; y < height; ++y)
      image.ReadColors(r.Left, r.Top + y, width, converted.data() + static_cast<std::size_t>(y) * width);
    pixels = converted.data();
  } else {
    // The rectangle is a window into the image, so GL has to step by the full image width from row
    // to row: for a rectangle 10 pixels wide in an image of 640 it reads 10 and skips 630.
    // Converted rows are packed tight and keep the default of 0, which is also restored at the
    // end.
    gl.glPixelStorei(GL_UNPACK_ROW_LENGTH, image.Width());
  }
  if (whole)
    gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, upload.Format, upload.Type, pixels);
  else
    gl.glTexSubImage2D(GL_TEXTURE_2D, 0, r.Left, r.Top, width, height, upload.Format, upload.Type, pixels);
  gl.glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
}

}  // namespace

// ---- render textures ----

TAcceleratedRenderTexture::~TAcceleratedRenderTexture() {
  // After Forget both names are 0 and nothing is deleted or queued, which matters because a name
  // from a lost context may mean something else in the current one.
  if (FFramebuffer != 0) FManager.GL().glDeleteFramebuffersEXT(1, &FFramebuffer);
  if (FTexture == 0) return;
  std::lock_guard lock(FManager.FRegistry->Section);
  FManager.FRegistry->Deleted.push_back(FTexture);
}

void TAcceleratedRenderTexture::BindFramebuffer() {
  const TOpenGLFunctions& gl = FManager.GL();
  const std::int32_t width = FManager.TargetWidth(), height = FManager.TargetHeight();
  if (FFramebuffer == 0) {
    gl.glGenFramebuffersEXT(1, &FFramebuffer);
    FTexture = MakeTexture(gl, GL_NEAREST, GL_CLAMP_TO_EDGE);
    // A render is never 0 x 0, so the new texture gets its storage below, also when Forget dropped
    // the names but left the old size.
    FWidth = FHeight = 0;
  }
  gl.glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, FFramebuffer);
  if (width != FWidth || height != FHeight) {
    gl.glActiveTexture(GL_TEXTURE0);
    gl.glBindTexture(GL_TEXTURE_2D, FTexture);
    gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    gl.glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, FTexture, 0);
    if (gl.glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT) != GL_FRAMEBUFFER_COMPLETE_EXT)
      throw EOpenGLException("OpenGL framebuffer incomplete");
    // The size is recorded after the completeness check, so when that throws, the next call
    // allocates again.
    FWidth = width;
    FHeight = height;
  }
  gl.glViewport(0, 0, width, height);
  gl.glClear(GL_COLOR_BUFFER_BIT);
}

// ---- the fixed textures ----

void TAcceleratedUpdateManager::CreateFixedTextures() {
  const TOpenGLFunctions& gl = FGL;
  gl.glActiveTexture(GL_TEXTURE0);
  FBlocksTexture = MakeTexture(gl, GL_NEAREST, GL_REPEAT);
  gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_BGRA, GL_UNSIGNED_BYTE, kBlocksPixels);
  FRedTexture = MakeTexture(gl, GL_NEAREST, GL_CLAMP_TO_EDGE);
  gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, &kOpaqueRed);
  const std::pair<const char*, std::pair<GLuint*, TPoint*>> selections[] = {
      {"SelectArea", {&FSelectTexture, &FSelectTextureSize}},
      {"SelectArea_2x", {&FSelectRetinaTexture, &FSelectRetinaTextureSize}}};
  for (const auto& [name, target] : selections) {
    const TSelectionImage image = LoadSelectionImage(name);
    *target.first = MakeTexture(gl, GL_LINEAR, GL_CLAMP_TO_EDGE);
    gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, image.Width, image.Height, 0, GL_BGRA, GL_UNSIGNED_BYTE,
                    image.Pixels.data());
    *target.second = {image.Width, image.Height};
  }
}

TSelectionImage LoadSelectionImage(std::string_view name) {
  const std::optional<TResourceBytes> bytes = FindEngineResource(name);
  if (!bytes) throw EReadError("Resource " + std::string(name) + " not found");
  TPNGReader reader(ResourceStream(*bytes));
  if (!reader.IsValid()) throw EImageError("Invalid PNG file");
  TSelectionImage image;
  image.Width = reader.Width();
  image.Height = reader.Height();
  image.Pixels.resize(static_cast<std::size_t>(image.Width) * static_cast<std::size_t>(image.Height));
  for (std::int32_t y = 0; y < image.Height; ++y) {
    TRGBAColor* row = image.Pixels.data() + static_cast<std::size_t>(y) * image.Width;
    reader.ReadLine(row);
    for (std::int32_t x = 0; x < image.Width; ++x) {
      TRGBAColor& c = row[x];
      // The blend function GL_ONE, GL_ONE_MINUS_SRC_ALPHA expects premultiplied colours. The
      // product is computed as int, so it does not overflow a byte, and the division rounds down:
      // 200 at alpha 128 gives 25,600 / 255 = 100.
      c.B = static_cast<std::uint8_t>(c.B * c.A / 255);
      c.G = static_cast<std::uint8_t>(c.G * c.A / 255);
      c.R = static_cast<std::uint8_t>(c.R * c.A / 255);
    }
  }
  return image;
}

// ---- layer textures ----

TLayerTexture::TLayerTexture(std::shared_ptr<TAcceleratedTextureRegistry> registry, TLayer& layer)
    : FLayer(layer), FRegistry(std::move(registry)) {
  std::lock_guard lock(FRegistry->Section);
  FRegistry->Textures.push_back(this);
}

TLayerTexture::~TLayerTexture() {
  std::lock_guard lock(FRegistry->Section);
  // Once the manager is gone nobody deletes queued names, and its list of textures is already
  // cleared.
  if (!FRegistry->Alive) return;
  for (GLuint name : {FImageTexture, FTableTexture})
    if (name != 0) FRegistry->Deleted.push_back(name);
  std::erase(FRegistry->Textures, this);
}

void TLayerTexture::NotifyTableChanged() { FTableChangeCount.fetch_add(1); }

void TLayerTexture::BindTexture() {
  const TOpenGLFunctions& gl = *FRegistry->GL;
  const std::vector<TRect> dirty = FLayer.UpdateRectList().RetrieveList();
  TLayerImage& image = FLayer.Image();
  TLockGuard guard(image);
  gl.glActiveTexture(GL_TEXTURE0);
  const bool created = FImageTexture == 0;
  if (created)
    FImageTexture = MakeTexture(gl, GL_NEAREST, GL_CLAMP_TO_EDGE);
  else
    gl.glBindTexture(GL_TEXTURE_2D, FImageTexture);
  // glTexSubImage2D cannot change a texture's storage, so a new texture, size or format needs the
  // whole image. The dirty rectangles are not looked at then, as the upload covers them.
  if (created || image.Width() != FWidth || image.Height() != FHeight || image.Format() != FFormat) {
    FWidth = image.Width();
    FHeight = image.Height();
    FFormat = image.Format();
    UploadImage(gl, image, {0, 0, FWidth, FHeight}, true);
  } else {
    for (const TRect& r : dirty) {
      // Rectangles may reach beyond the image: in one of 32 x 256, the rectangle -5, 10, 40, 300
      // becomes 0, 10, 32, 256. One that lies wholly outside ends up with no width or height and
      // is skipped.
      const TRect clipped{std::max(r.Left, 0), std::max(r.Top, 0), std::min(r.Right, FWidth),
                          std::min(r.Bottom, FHeight)};
      if (clipped.Right > clipped.Left && clipped.Bottom > clipped.Top) UploadImage(gl, image, clipped, false);
    }
  }
  if (FFormat == TLayerImageFormat::lfIndex) {
    gl.glActiveTexture(GL_TEXTURE1);
    const bool tableCreated = FTableTexture == 0;
    if (tableCreated)
      FTableTexture = MakeTexture(gl, GL_NEAREST, GL_CLAMP_TO_EDGE);
    else
      gl.glBindTexture(GL_TEXTURE_2D, FTableTexture);
    // The exchange stands first so that the count is reset also for a new table texture. It runs
    // before the table is read, so a change announced during the upload leaves the count non-zero
    // for the next call.
    if (FTableChangeCount.exchange(0) != 0 || tableCreated)
      gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kTableTextureWidth, kTableTextureHeight, 0, GL_BGRA,
                      GL_UNSIGNED_BYTE, FLayer.Table()->data());
    gl.glActiveTexture(GL_TEXTURE0);
  }
  CheckGLError(gl);
}

}  // namespace zt
