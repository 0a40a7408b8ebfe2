#pragma once
// Collecting entries in memory (TEntryWriter) and embedding the formula and class entries that a saved
// parameter set or a network job depends on (TEmbeddedEntryWriter). The write operations of every collection
// (append, copy, delete, rename) are members of TEntryCollection; their shared helpers live here too.
//
// Bodies are the stored bytes (Windows-1252); identifiers, options and titles are UTF-8.

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "formula/entries/EntryFiles.h"
#include "formula/entries/EntryNames.h"

namespace zt {

// Orders texts ignoring ASCII case.
struct TAsciiCaseLess {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const;
};

// The entries written into an owned memory stream.
class TEntryWriter : public TEntryCollection {
 public:
  TEntryWriter();

  bool HasChanged() override { return false; }
  TStream& OpenStream(TStorageMode mode) override;
  void CloseStream(TStream&) override {}

  TMemoryStream& Stream() { return FStream; }
  // The written bytes as UTF-8 text.
  std::string GetAsText() const;
  // Copies the written bytes to Stream at its position.
  void SaveToStream(TStream& stream) const;

 private:
  TMemoryStream FStream;
};

// Writes each entry once into a collection, under a name that a derived writer builds from the entry's file,
// identifier and kind. Made for one save of a parameter set or one network job.
class TEmbeddedEntryWriter {
 public:
  TEmbeddedEntryWriter(TEntryCollection& collection, TEntrySaveCompression compression);
  virtual ~TEmbeddedEntryWriter() = default;

  // RawCode is the entry's body (stored bytes). An entry already written by this writer is skipped; an entry
  // of the same name already in the collection is replaced.
  void WriteEntry(std::string_view fileName, std::string_view entry, std::string_view rawCode,
                  std::string_view rawOption, TEntryKind kind);

 protected:
  // Whether this entry is embedded; here when file and entry are both named.
  virtual bool AcceptEntry(std::string_view fileName, std::string_view entry);
  // The identifier under which the entry is stored; equal names mean the same entry.
  virtual std::string GetEntryName(std::string_view fileName, std::string_view entry, TEntryKind kind) = 0;

 private:
  TEntryCollection& FCollection;
  TEntrySaveCompression FCompression;
  std::set<std::string, TAsciiCaseLess> FWrittenEntries;
};

// The body rewritten so that its title setting holds NewTitle (the lines of the body, without line ends).
void RewriteEntryTitle(std::vector<std::string>& lines, std::string_view newTitle);

}  // namespace zt
