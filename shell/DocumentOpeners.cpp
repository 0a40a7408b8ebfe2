/*
 * Keeps one table of openers indexed by file kind and routes a file name to one of them by its
 * extension. The table is made on first use and holds plain pointers, which registration replaces
 * without deleting the old object. Opening a file reads the same table, so registration has to
 * come first.
 */
#include "shell/DocumentOpeners.h"

#include <array>
#include <filesystem>

#include "shell/render/RenderToolForm.h"

namespace zt {
namespace {

class TRenderJobOpener final : public IDocumentOpener {
 public:
  void Open(const std::string& fileName) override { RestoreRenderJob(fileName); }
};

struct TDocumentOpeners {
  // The member initialisers have run by now, so ByKind{} cannot wipe the entry set here.
  TDocumentOpeners() { ByKind[static_cast<std::size_t>(TFileTypeId::fiRenderJob)] = &RenderJobs; }

  TRenderJobOpener RenderJobs;
  std::array<IDocumentOpener*, kFileTypeCount> ByKind{};
  IDocumentOpener* Others = nullptr;
  IFractalWindowOpener* FractalWindows = nullptr;
};

TDocumentOpeners& Openers() {
  static TDocumentOpeners openers;
  return openers;
}

}  // namespace

void SetDocumentOpener(TFileTypeId kind, IDocumentOpener* opener) {
  Openers().ByKind[static_cast<std::size_t>(kind)] = opener;
}

IDocumentOpener* DocumentOpener(TFileTypeId kind) { return Openers().ByKind[static_cast<std::size_t>(kind)]; }

void SetOtherDocumentOpener(IDocumentOpener* opener) { Openers().Others = opener; }

IDocumentOpener* OtherDocumentOpener() { return Openers().Others; }

void SetFractalWindowOpener(IFractalWindowOpener* opener) {
  Openers().FractalWindows = opener;
  SetDocumentOpener(TFileTypeId::fiFractal, opener);
}

IFractalWindowOpener* FractalWindowOpener() { return Openers().FractalWindows; }

void OpenFileByType(const std::string& fileName) {
  IDocumentOpener* opener = nullptr;
  const TFileType* kind = FileTypeList().Find(std::filesystem::path(fileName).extension().string());
  // Climbs from the special kind to its generic ones until an opener turns up: ".zal" without its
  // own goes on to the gradient opener. A null kind skips the loop.
  for (; kind != nullptr && opener == nullptr; kind = kind->GenericType()) opener = DocumentOpener(kind->Id());
  if (opener == nullptr) opener = OtherDocumentOpener();
  if (opener == nullptr)
    throw EOpenDocumentError("Cannot open '" + fileName + "': documents of this kind cannot be opened in this version");
  opener->Open(fileName);
}

}  // namespace zt
