#pragma once
// What the calculation server does with the formula entries a job text lends it. A job text carries, after its
// parameter entry, every formula, coloring, transformation and class entry the layer uses, named
// "file::entry" or "file::class::entry" (blanks of the file name written as '*'). For the length of one load
// those entries become in-memory files of a virtual account of their own, and the parameter reader sends every
// formula file name it reads there, so that two jobs never see each other's entries and a client never makes
// the server open one of its own files: a name the job does not lend finds an empty file.
//
// One load on one thread; the account is the file manager's (which locks its list of accounts).

#include <cstdint>
#include <memory>
#include <string>

#include "formula/parameters/ParReader.h"
#include "foundation/streams/Stream.h"

namespace zt {

class TEntryReader;
class TVirtualAccount;

// The most entries a job text may hold. The entry scanner allots every entry up to 4 KB of option text, so the
// count bounds what scanning a hostile text can cost; a job with a thousand transformations stays far below.
inline constexpr std::int64_t kMaxJobTextEntries = 4096;

class TServerParReader : public TParReader {
 public:
  TServerParReader(const TEntryStream& source, TVirtualAccount& account);

  // FileName becomes the name of the account's in-memory file for it.
  void AdjustEntryFile(std::string& fileName) override;
  // A formula that does not compile here (a class the job does not lend, say) would calculate nothing: the
  // load fails with ENetworkError.
  void InvalidFormula(const std::string& fileName, const std::string& entry) override;

 private:
  TVirtualAccount& FAccount;
};

// A job text read as entries, with its formula entries lent to a new virtual account until destruction.
class TLentJobText {
 public:
  // ENetworkError for a text without entries or with too many; nothing stays lent after a failure.
  explicit TLentJobText(const std::string& text);
  ~TLentJobText();
  TLentJobText(const TLentJobText&) = delete;
  TLentJobText& operator=(const TLentJobText&) = delete;

  // A reader over the parameter entry (the first one), resolving file names within the lent entries.
  std::unique_ptr<TServerParReader> CreateReader();

 private:
  void Lend();

  TVirtualAccount* FAccount;
  // The text's bytes (Windows-1252), which the entries read from.
  TMemoryStream FText;
  std::unique_ptr<TEntryReader> FEntries;
};

}  // namespace zt
