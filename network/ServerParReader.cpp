/*
 * Turns a job text into a parameter reader whose formula files exist only in memory. TLentJobText
 * scans the text, stores its formula entries in a virtual account and creates the reader from the
 * first entry. The reader sends file names to that same account, so the TLentJobText must outlive
 * it.
 */
#include "network/ServerParReader.h"

#include <algorithm>

#include "formula/entries/EntryFiles.h"
#include "formula/entries/FileManager.h"
#include "formula/parameters/ParReader.h"
#include "foundation/ScopeExit.h"
#include "foundation/streams/Stream.h"
#include "foundation/NetworkAddress.h"

namespace zt {
namespace {

constexpr std::string_view kSeparator = "::";
constexpr std::string_view kClassPrefix = "class::";

// A new account that the file manager holds until it is given back.
TVirtualAccount& NewAccount() { return FileManager().AddVirtualAccount(); }

}  // namespace

TServerParReader::TServerParReader(const TEntryStream& source, TVirtualAccount& account)
    : TParReader(source), FAccount(account) {}

void TServerParReader::AdjustEntryFile(std::string& fileName) {
  if (fileName.empty()) return;
  // Lend stores entries through the same GetVirtualFile call, so equal names lead to the same
  // file. An empty name stays empty and creates no file.
  fileName = FAccount.GetVirtualFile(fileName).FileName();
}

void TServerParReader::InvalidFormula(const std::string&, const std::string& Entry) {
  throw ENetworkError("The formula entry '" + Entry + "' does not compile");
}

TLentJobText::TLentJobText(const std::string& text) : FAccount(&NewAccount()) {
  // A constructor that throws gets no destructor call, so this guard gives the account back until
  // Release disarms it.
  TScopeExit removeAccount([this] {
    FEntries.reset();
    FileManager().RemoveVirtualAccount(*FAccount);
  });
  // Every entry starts at an opening brace: their count bounds the entries before anything is scanned.
  if (std::count(text.begin(), text.end(), '{') > kMaxJobTextEntries)
    throw ENetworkError("The job text holds too many entries.");
  FText.WriteBuffer(text.data(), static_cast<std::int64_t>(text.size()));
  // Writing leaves the position at the end; the scan has to start at the first byte.
  FText.SetPosition(0);
  FEntries = std::make_unique<TEntryReader>(FText, elLoadContents);
  if (FEntries->Count() == 0) throw ENetworkError("The job text holds no parameters.");
  Lend();
  removeAccount.Release();
}

TLentJobText::~TLentJobText() {
  FEntries.reset();
  FileManager().RemoveVirtualAccount(*FAccount);
}

void TLentJobText::Lend() {
  // Entry 0 holds the parameters and is not lent.
  for (std::int32_t i = 1; i < FEntries->Count(); ++i) {
    TEntryData& entry = FEntries->GetEntryData(i);
    const std::string& name = entry.Identifier();
    // The first separator ends the file name: "my*lib::class::Base" splits at 6 into "my*lib" and
    // "class::Base", and is saved as class "Base" in file "my lib". A name without a separator is
    // skipped.
    const std::size_t separator = name.find(kSeparator);
    if (separator == std::string::npos) continue;
    std::string fileName = name.substr(0, separator);
    std::string entryName = name.substr(separator + kSeparator.size());
    TEntryKind kind = TEntryKind::ekEntry;
    if (entryName.starts_with(kClassPrefix)) {
      entryName.erase(0, kClassPrefix.size());
      kind = TEntryKind::ekClass;
    }
    std::replace(fileName.begin(), fileName.end(), '*', ' ');
    FAccount->GetVirtualFile(fileName).SaveEntry(entry, entryName, kind, TEntryCopyCompression::ecKeepCompression);
  }
}

std::unique_ptr<TServerParReader> TLentJobText::CreateReader() {
  // Entry 0 exists because the constructor refuses a text without entries.
  const std::unique_ptr<TEntryStream> body = TEntryStream::Create(FEntries->GetEntryData(0));
  return std::make_unique<TServerParReader>(*body, *FAccount);
}

}  // namespace zt
