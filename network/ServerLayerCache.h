#pragma once
// The layers of one client connection whose strips are done, kept for the next strips of the same job text. A
// client sends a layer as many strips, each with the same job text; building a layer from it (reading the text,
// compiling the formulas, sizing the image) costs about as much as a small strip, so instead of being freed a
// layer waits here for the next strip of its text. The cache holds the layers of one text only, compared byte
// for byte: a strip of another text releases them, and so does the end of the connection. Another text is loaded
// onto the layer last given back, so that what that text leaves out (the virtual image, the animation, a
// section) stays as the connection's last job had it. Every cache of the process is listed, so that a strip the
// memory budget refuses first frees the layers no strip uses; and a client that has gone quiet has its layers
// freed.
//
// Threads: the connection's thread takes and gives layers; ReleaseIdleLayers comes from any connection's thread.
// Each cache locks itself; the list of caches has a lock of its own, taken before a cache's. Layers are freed
// outside both.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace zt {

class TServerLayer;

class TServerLayerCache {
 public:
  // A client has two strips on a server at once (one calculating, one loaded behind it), and so two layers.
  static constexpr std::size_t kMaxIdleLayers = 2;
  // Longer job texts are not kept (the cache keeps a copy of its text to compare with).
  static constexpr std::size_t kMaxTextLength = 1024 * 1024;

  TServerLayerCache();
  ~TServerLayerCache();
  TServerLayerCache(const TServerLayerCache&) = delete;
  TServerLayerCache& operator=(const TServerLayerCache&) = delete;

  // Text becomes the cache's job text, which releases the layers of another text but the one last given back
  // (see TakePrevious); Job is set to its number for Give (0 for a text too long to keep). Returns a layer built
  // from exactly Text that no strip uses, or nullptr.
  std::unique_ptr<TServerLayer> Take(const std::string& text, std::uint64_t& job);
  // After Take found no layer: the layer of the connection's last text that no strip uses, for the new text to
  // be loaded onto, or nullptr.
  std::unique_ptr<TServerLayer> TakePrevious();
  // Takes back a layer built from the text numbered Job, whose strip is done: kept while that is still the
  // cache's text and fewer than kMaxIdleLayers are kept, or, for a text too long to keep, as the layer the next
  // text is loaded onto; else freed.
  void Give(std::uint64_t job, std::unique_ptr<TServerLayer> layer);
  std::size_t IdleCount();
  // Frees the kept layers, the previous one too (their client has gone quiet); the text stays the cache's.
  void ReleaseLayers();
  // Frees the kept layers of every cache of the process.
  static void ReleaseIdleLayers();

 private:
  std::vector<std::unique_ptr<TServerLayer>> TakeIdle();

  std::mutex FSection;
  std::string FText;
  std::uint64_t FJob = 0;
  std::uint64_t FLastJob = 0;
  std::vector<std::unique_ptr<TServerLayer>> FIdle;
  std::unique_ptr<TServerLayer> FPrevious;
};

}  // namespace zt
