/*
 * Runs an export from the choice of a format writer to the finished files. The factory functions
 * build the writer for a file name or a caller's stream; Start checks the size and calls DoExport,
 * which in a sequence writes one file or a numbered one per frame. SaveFile announces the name to
 * the provider, opens the target, hands it to the format's WriteImage through a watching stream,
 * and decides from the outcome whether the file stays, goes, or ends the export. FFrame is shared
 * between that loop and the progress calculation.
 */
#include "document/ExportImage.h"

#include <cmath>
#include <filesystem>

#include "document/AVIMovie.h"
#include "document/ImageWriters.h"
#include "document/PhotoshopWriter.h"
#include "engine/LayerItem.h"
#include "foundation/AbortException.h"
#include "foundation/settings/ConfigManager.h"
#include "foundation/settings/Configuration.h"

namespace zt {

namespace {

std::string OwnerName() {
  const TConfigManager* manager = ConfigManager();
  return manager ? manager->General().Owner() : std::string();
}

// Forwards to the output and remembers whether a write fell short, so that a full disk is told apart from the
// other failures of a writer (which may report the short write in words of its own).
class TWriteWatchStream : public TStream {
 public:
  explicit TWriteWatchStream(TStream& target) : FTarget(target) {}

  std::int64_t Read(void* buffer, std::int64_t count) override { return FTarget.Read(buffer, count); }
  // A write counts as failed when it raises EWriteError or takes fewer bytes than asked. The flag
  // is not reset, so SaveFile uses a new watcher for each file.
  std::int64_t Write(const void* buffer, std::int64_t count) override {
    std::int64_t written = 0;
    try {
      written = FTarget.Write(buffer, count);
    } catch (const EWriteError&) {
      FWriteFailed = true;
      throw;
    }
    if (written < count) FWriteFailed = true;
    return written;
  }
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override { return FTarget.Seek(offset, origin); }

  bool WriteFailed() const { return FWriteFailed; }

 private:
  TStream& FTarget;
  bool FWriteFailed = false;
};

// Deletes a file the export created, never anything else that may stand under the name (a device, say).
void DeleteCreatedFile(const std::string& name) {
  // The error code overloads keep a failed check or deletion from raising over the export's own
  // outcome.
  std::error_code error;
  if (std::filesystem::is_regular_file(name, error)) std::filesystem::remove(name, error);
}

// A non-null file name takes precedence; without one the stream is dereferenced and must not be
// null.
template <typename TWriter>
std::unique_ptr<TExportImage> MakeWriter(IExportImageProvider& provider, const std::string* fileName,
                                         TStream* stream) {
  if (fileName) return std::make_unique<TWriter>(provider, *fileName);
  return std::make_unique<TWriter>(provider, *stream);
}

std::unique_ptr<TExportImage> CreateWriter(IExportImageProvider& provider, const std::string* fileName,
                                           TStream* stream, TExportFormat format) {
  switch (format) {
    case TExportFormat::efBitmap:
      return MakeWriter<TExportBitmapImage>(provider, fileName, stream);
    case TExportFormat::efPhotoshop:
      return MakeWriter<TExportPhotoshopImage>(provider, fileName, stream);
    case TExportFormat::efPNG:
      return MakeWriter<TExportPNGImage>(provider, fileName, stream);
    case TExportFormat::efJPEG:
      return MakeWriter<TExportJPEGImage>(provider, fileName, stream);
    case TExportFormat::efTarga:
      return MakeWriter<TExportTargaImage>(provider, fileName, stream);
    case TExportFormat::efTIFF:
      return MakeWriter<TExportTIFFImage>(provider, fileName, stream);
    case TExportFormat::efMovie:
      return MakeWriter<TExportAVIMovie>(provider, fileName, stream);
  }
  // Reached by a value outside the enumeration, since each case returns.
  throw EExportError("Unknown export format");
}

}  // namespace

TExportImage::TExportImage(IExportImageProvider& provider, const std::string& fileName)
    : FAuthor(OwnerName()), FCreated(std::floor(Now())), FFileName(fileName), FProvider(provider) {}

TExportImage::TExportImage(IExportImageProvider& provider, TStream& destStream)
    : TExportImage(provider, std::string()) {
  FDestStream = &destStream;
}

// The size check precedes the creation of a file. Progress is set to 1 here after DoExport
// returns; after an exception it keeps its last value.
void TExportImage::Start() {
  CheckImageSize();
  DoExport();
  FProgress = 1;
}

void TExportImage::GetLayerInfo(std::int32_t index, TExportLayerInfo& info) {
  const TLayerItem& item = FProvider.GetLayer(index);
  info.Caption = item.Caption();
  info.MergeMode = item.MergeModeValue();
  info.Opacity = item.OpacityValue();
  info.Visible = item.Visible();
  // A mask can make parts of an opaque item see-through, so a masked item counts as transparent
  // too.
  info.Transparent = item.Transparent() || item.HasActiveMask();
}

void TExportImageSequence::DoExport() {
  FFrame = BeginFrame();
  // A lone frame 1 without animation or number offset keeps the plain file name; frame 1 of an
  // animation is written as "Spiral-00001.png".
  if (BeginFrame() > 1 || EndFrame() > 1 || IsAnimation() || Settings().FileNumberOffset() != 0) {
    for (; FFrame <= EndFrame(); ++FFrame) SaveFile(Settings().FormatFileName(FileName(), FFrame));
  } else {
    SaveFile(FileName());
  }
}

void TExportImageSequence::SaveFile(const std::string& name) {
  BeginFile(name);
  std::unique_ptr<TFileStream> file;
  if (!DestStream()) {
    try {
      file = std::make_unique<TFileStream>(name, TFileMode::fmCreate);
    } catch (const EStreamError&) {
      throw EExportError("Could not create '" + name + "'");
    }
  }
  TWriteWatchStream output(file ? static_cast<TStream&>(*file) : *DestStream());
  bool removeFile = false;
  bool writeFailed = false;
  try {
    WriteImage(output);
  } catch (const EAbortException&) {
    removeFile = true;  // the provider stopped: the sequence goes on with the next frame
  } catch (...) {
    // Any other failure leaves the file as written so far, unless the stream could not take the bytes.
    if (!output.WriteFailed()) throw;
    removeFile = writeFailed = true;
  }
  // Closing comes before deletion because some platforms refuse to remove an open file.
  file.reset();
  if (!DestStream() && removeFile) DeleteCreatedFile(name);
  if (writeFailed) throw EExportError("Could not write to '" + name + "'. The destination drive may be full");
}

void TExportImageSequence::SetFileProgress(double fraction) {
  // Frames 3 to 6 with frame 4 half done give (0.5 + 4 - 3) / (6 - 3 + 1) = 0.375. The cast to
  // double keeps the subtraction from overflowing 32 bits.
  SetProgress((fraction + FFrame - BeginFrame()) / (static_cast<double>(EndFrame()) - BeginFrame() + 1));
}

std::unique_ptr<TExportImage> CreateExportImage(IExportImageProvider& provider, const std::string& fileName,
                                                TExportFormat format) {
  return CreateWriter(provider, &fileName, nullptr, format);
}

std::unique_ptr<TExportImage> CreateStreamExportImage(IExportImageProvider& provider, TStream& stream,
                                                      TExportFormat format) {
  return CreateWriter(provider, nullptr, &stream, format);
}

}  // namespace zt
