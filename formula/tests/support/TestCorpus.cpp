/*
 * Opens the corpus for tests and parses its formulas with a fresh front end each time. The class
 * library is read from disk into a virtual file, and the corpus passes itself as the listener of
 * each parse, so an import of the library is redirected to that file and warnings gather in one
 * list. Entry data is read under the formula file's lock.
 */
#include "formula/tests/support/TestCorpus.h"

#include <fstream>
#include <iterator>

#include "formula/entries/EntryFiles.h"
#include "formula/EntryStream.h"
#include "formula/entries/FileManager.h"
#include "formula/tests/support/TestFrontEnd.h"
#include "platform/AsciiCase.h"

namespace zt::testing {

namespace {

const char* const kClassLibrary = "Shapes.zlb";

std::string ReadCorpusFile(const std::string& name) {
  // Binary mode keeps the line ends as they are on disk; a file that can't be opened gives an
  // empty string.
  std::ifstream in(CorpusFolder() + "/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

std::string CorpusFolder() { return ZT_CORPUS_DIR; }

// The members depend on their declaration order: the account must exist before the virtual file is
// requested from it.
TCorpus::TCorpus()
    : FAccount(&FileManager().AddVirtualAccount()),
      FClasses(&FAccount->GetVirtualFile(kClassLibrary)),
      FFormulas(&FileManager().OpenEntryFile(CorpusFolder() + "/Fractals.zfm", TEntryFileMode::efOpenExisting)),
      FKind(CreateFormulaKind()) {
  const std::string library = ReadCorpusFile(kClassLibrary);
  FClasses->Stream().WriteBuffer(library.data(), static_cast<std::int64_t>(library.size()));
  FClasses->Reload(elLoadContents);  // the empty file was scanned without bodies, so this scans again
}

TCorpus::~TCorpus() {
  // Gives back the formula file opened by the constructor; the virtual library goes with its
  // account.
  FFormulas->Release();
  FileManager().RemoveVirtualAccount(*FAccount);
}

TEntryFile& TCorpus::Classes() const { return *FClasses; }

std::vector<std::string> TCorpus::FormulaEntries() const {
  std::vector<std::string> entries;
  TLockGuard guard(*FFormulas);
  for (std::int32_t i = 0; i < FFormulas->Count(); ++i) entries.push_back(FFormulas->GetEntryData(i).Identifier());
  return entries;
}

std::string TCorpus::LargestFormula() const {
  std::string largest;
  std::size_t size = 0;
  TLockGuard guard(*FFormulas);
  for (std::int32_t i = 0; i < FFormulas->Count(); ++i) {
    TEntryData& entry = FFormulas->GetEntryData(i);
    // The strict comparison keeps the first of equally large entries: sizes 5, 9, 9 choose the
    // second. A file without entries gives an empty name.
    if (entry.Contents().size() > size) {
      size = entry.Contents().size();
      largest = entry.Identifier();
    }
  }
  return largest;
}

TCompilerFrontEndPtr TCorpus::Parse(const std::string& entry) {
  std::unique_ptr<TEntryStream> code;
  {
    // The lock covers only finding the entry and making its stream, and is released before the
    // front end starts to parse.
    TLockGuard guard(*FFormulas);
    code = TEntryStream::Create(FFormulas->GetEntryData(FFormulas->FindEntry(entry)));
  }
  TCompilerFrontEndPtr frontEnd = CreateCompilerFrontEnd(*FKind, nullptr);
  frontEnd->Parse(FFormulas, *code, this);
  return frontEnd;
}

void TCorpus::AdjustEntryFile(std::string& fileName) {
  // Matches without regard to ASCII case; other file names pass unchanged.
  if (SameTextAscii(fileName, kClassLibrary)) fileName = FClasses->FileName();
}

void TCorpus::ReportWarning(TCompileWarning code, TCodePosition position, const std::string& fileName) {
  // The list is not cleared by Parse, so it holds the warnings of all parses of this corpus in
  // order.
  FWarnings.push_back(fileName + " " + std::to_string(position.Row) + ":" + std::to_string(position.Column) + " " +
                      std::string(CompileWarningText(code)));
}

}  // namespace zt::testing
