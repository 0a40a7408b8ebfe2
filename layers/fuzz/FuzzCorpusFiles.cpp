/*
 * Loads the corpus files from disk once, into virtual files, and then answers each file name in a
 * fuzzed text with one of those. Map makes the choice for the reader that ReadFuzzText sets up
 * around the caller's load. The virtual files are held by plain pointers, so the account must
 * outlive this object.
 */
#include "layers/fuzz/FuzzCorpusFiles.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "formula/entries/FileManager.h"
#include "layers/fuzz/FuzzOutcomes.h"
#include "platform/AsciiCase.h"

namespace zt {

TFuzzCorpusFiles::TFuzzCorpusFiles() : FAccount(FileManager().AddVirtualAccount()) {
  for (const char* name : {"Colorings.zcl", "Transforms.zxf", "PlugIns.zlb", "Fractals.zfm", "Shapes.zlb"}) {
    std::ifstream in(std::filesystem::path(ZT_CORPUS_DIR) / name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    Add(name, text.str());
  }
  FEmpty = &FAccount.GetVirtualFile("empty.zfm");
}

std::string TFuzzCorpusFiles::Map(const std::string& fileName) const {
  // A name written back from a text read before is a virtual file's already.
  for (const auto& entry : FFiles) {
    if (entry.second->FileName() == fileName) return fileName;
  }
  // The colon counts as a separator too, so both "a:shapes.ZLB" and "x/shapes.ZLB" are compared as
  // "shapes.ZLB" and give the file added as "Shapes.zlb".
  const std::size_t separator = fileName.find_last_of("/\\:");
  const std::string name = separator == std::string::npos ? fileName : fileName.substr(separator + 1);
  for (const auto& [known, file] : FFiles) {
    if (SameTextAscii(known, name)) return file->FileName();
  }
  return FEmpty->FileName();
}

void TFuzzCorpusFiles::Add(const std::string& name, const std::string& text) {
  TVirtualEntryFile& file = FAccount.GetVirtualFile(name);
  file.Stream().WriteBuffer(text.data(), static_cast<std::int64_t>(text.size()));
  file.Reload(elLoadContents);  // the empty file was scanned without bodies, so this scans again
  FFiles.emplace_back(name, &file);
}

bool ReadFuzzText(const std::string& text, const TFuzzCorpusFiles& files,
                  const std::function<void(TParReader& reader)>& load) {
  return LoadsCleanly([&] {
    TFuzzParReader reader(*TEntryStream::CreateFromContents(text), files);
    load(reader);
  });
}

}  // namespace zt
