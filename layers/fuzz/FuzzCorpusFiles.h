#pragma once
// What the layer fuzz targets share: the formula corpus files held in memory as the files of one virtual account,
// a parameter reader that takes every file name a text gives to one of them (or to an empty file), so that no
// fuzzed input reaches the disk, and the outcomes a read of bad text may have.

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "formula/parameters/ParReader.h"

namespace zt {

class TVirtualAccount;
class TVirtualEntryFile;

class TFuzzCorpusFiles {
 public:
  TFuzzCorpusFiles();

  // A virtual file's name as it is; else the virtual file whose name part matches the name's, ignoring case; else
  // the empty one.
  std::string Map(const std::string& fileName) const;

 private:
  void Add(const std::string& name, const std::string& text);

  TVirtualAccount& FAccount;
  TVirtualEntryFile* FEmpty = nullptr;
  std::vector<std::pair<std::string, TVirtualEntryFile*>> FFiles;
};

class TFuzzParReader : public TParReader {
 public:
  TFuzzParReader(const TEntryStream& source, const TFuzzCorpusFiles& files) : TParReader(source), FFiles(files) {}
  void AdjustEntryFile(std::string& fileName) override { fileName = FFiles.Map(fileName); }

 private:
  const TFuzzCorpusFiles& FFiles;
};

// Reads Text through Load with a fuzz reader over Files; false for the outcomes of bad text (FuzzOutcomes.h).
bool ReadFuzzText(const std::string& text, const TFuzzCorpusFiles& files,
                  const std::function<void(TParReader& reader)>& load);

}  // namespace zt
