#include "layers/fuzz/SectionFuzzTarget.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "compiler/Compiler.h"
#include "formula/CompilerMessages.h"
#include "formula/EntryError.h"
#include "formula/EntryStream.h"
#include "formula/FileManager.h"
#include "formula/ParReader.h"
#include "formula/ParWriter.h"
#include "foundation/AbortException.h"
#include "layers/Coloring.h"
#include "layers/Transform.h"
#include "layers/tests/support/TestAbstractFormula.h"
#include "platform/AsciiCase.h"
#include "values/Animation.h"

namespace zt {

namespace {

// The corpus files in memory, as the files of one virtual account; any other name leads to an empty file.
class TCorpusFiles {
 public:
  TCorpusFiles() : FAccount(FileManager().AddVirtualAccount()) {
    for (const char* name : {"Colorings.zcl", "Transforms.zxf", "PlugIns.zlb", "Fractals.zfm", "Shapes.zlb"}) {
      std::ifstream in(std::filesystem::path(ZT_CORPUS_DIR) / name, std::ios::binary);
      std::stringstream text;
      text << in.rdbuf();
      Add(name, text.str());
    }
    FEmpty = &FAccount.GetVirtualFile("empty.zfm");
  }

  // The virtual file whose name part matches the name's, ignoring case; else the empty one.
  std::string Map(const std::string& fileName) const {
    const std::size_t separator = fileName.find_last_of("/\\:");
    const std::string name = separator == std::string::npos ? fileName : fileName.substr(separator + 1);
    for (const auto& [known, file] : FFiles) {
      if (SameTextAscii(known, name)) return file->FileName();
    }
    return FEmpty->FileName();
  }

 private:
  void Add(const std::string& name, const std::string& text) {
    TVirtualEntryFile& file = FAccount.GetVirtualFile(name);
    file.Stream().WriteBuffer(text.data(), static_cast<std::int64_t>(text.size()));
    file.Reload(elLoadContents);  // the empty file was scanned without bodies, so this scans again
    FFiles.emplace_back(name, &file);
  }

  TVirtualAccount& FAccount;
  TVirtualEntryFile* FEmpty = nullptr;
  std::vector<std::pair<std::string, TVirtualEntryFile*>> FFiles;
};

class TFuzzParReader : public TParReader {
 public:
  TFuzzParReader(const TEntryStream& source, const TCorpusFiles& files) : TParReader(source), FFiles(files) {}
  void AdjustEntryFile(std::string& fileName) override { fileName = FFiles.Map(fileName); }

 private:
  const TCorpusFiles& FFiles;
};

template <class TObject>
void ReadAndWrite(const std::string& text, const TCorpusFiles& files, TAnimationContainer& root) {
  TObject object(&root);
  try {
    TFuzzParReader reader(*TEntryStream::CreateFromContents(text), files);
    object.LoadFromPar(reader);
  } catch (const EInvalidParFile&) {
    return;
  } catch (const EAbortException&) {
    return;
  } catch (const ECompileError&) {
    return;
  } catch (const EEntryError&) {
    return;
  } catch (const std::bad_alloc&) {
    return;
  }
  TParWriter writer;
  object.SaveToPar(writer);
  writer.WriteEnd();
}

}  // namespace

int FuzzLayerSections(const std::uint8_t* data, std::size_t size) {
  InitializeCompiler();
  static const TCorpusFiles files;
  static TAnimationContainer root(DummyAnimationController());
  const std::string text(reinterpret_cast<const char*>(data), size);
  ReadAndWrite<testing::TTestAbstractFormula>(text, files, root);
  ReadAndWrite<TInsideColoring>(text, files, root);
  ReadAndWrite<TOutsideColoring>(text, files, root);
  ReadAndWrite<TTransform>(text, files, root);
  return 0;
}

}  // namespace zt
