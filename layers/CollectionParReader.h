#pragma once
// The parameter readers through which documents load a parameter entry out of an entry collection (a parameter
// file, clipboard text or a stream). A parameter text may carry copies of the formula, coloring, transformation
// and class entries it uses (embedded entries, named by ParEntryIdentifier); when a formula object cannot find an
// entry, the reader installs the embedded copy into the user's formula file and the object searches again.
//
//   TCollectionParReader        reads one entry of a collection and installs embedded entries
//   TReportingParReader         also collects compile errors and unknown parameters instead of stopping
//   TInteractiveParReaderBase   adds ShowWarnings; the user interface's reader derives from it
//
// Embedded entries come from outside (downloaded files, the clipboard), so they are installed only into entry
// files of their own kind (by extension) and, for names relative to the formula folder, only inside that folder;
// an unsafe target raises EEntryError. An entry the user's file already has is never overwritten.
//
// A reader lives for one load on one thread.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "formula/entries/EntryFiles.h"
#include "formula/parameters/ParReader.h"

namespace zt {

class TEntryFile;
class TEntryReader;
class TMemoryStream;
class TStream;

// The identifier of an embedded entry: the file name without folders (blanks become underscores), a colon,
// "class:" for a class entry, and the entry: "my_formulas.zfm:Spiral", "shapes.zlb:class:Circle".
std::string ParEntryIdentifier(std::string_view fileName, std::string_view entry, bool isClass);

// The entry a collection reader reads, with what keeps its collection alive: nothing (the caller keeps it), an
// owned collection, or a reference to an entry file of the file manager. Movable, not copyable.
class TParEntrySource {
 public:
  // Entry Index of a collection that the caller keeps for the reader's life.
  static TParEntrySource Create(TEntryCollection& collection, std::int32_t index);
  // The first entry of a clipboard text (UTF-8); EInvalidParFile when the text holds none.
  static TParEntrySource CreateFromClipboard(std::string_view text);
  // The entry of a file opened through the file manager; EEntryError "Could not open ..." when the file or
  // the entry is missing.
  static TParEntrySource CreateFromFile(const std::string& fileName, const std::string& entry);
  // Entry Index of a file opened through the file manager; EEntryError when it has no such entry.
  static TParEntrySource CreateFromFile(const std::string& fileName, std::int32_t index);
  // The first of the entries from the stream's position to its end (copied); EInvalidParFile when none.
  static TParEntrySource CreateFromStream(TStream& stream);

  TParEntrySource(TParEntrySource&& other) noexcept;
  TParEntrySource& operator=(TParEntrySource&&) = delete;
  ~TParEntrySource();

  TEntryCollection& Collection() const { return *FCollection; }
  std::int32_t Index() const { return FIndex; }
  // A stream over the entry's body; a file locked while it was opened is unlocked afterwards.
  std::unique_ptr<TEntryStream> OpenEntry();

 private:
  TParEntrySource(TEntryCollection& collection, std::int32_t index);
  // The first entry of an owned collection (over Bytes, when given); EInvalidParFile when it has none.
  static TParEntrySource CreateOwning(std::unique_ptr<TEntryReader> collection, std::unique_ptr<TMemoryStream> bytes);

  TEntryCollection* FCollection;
  std::int32_t FIndex;
  std::unique_ptr<TMemoryStream> FBytes;            // the storage of FOwnedCollection, when it has one
  std::unique_ptr<TEntryCollection> FOwnedCollection;
  TEntryFile* FFile = nullptr;                      // a file manager reference, released at the end
  bool FLocked = false;                             // FFile is locked until the entry is opened
};

class TCollectionParReader : public TParReader {
 public:
  explicit TCollectionParReader(TParEntrySource source);

  TEntryCollection& EntryCollection() const { return FSource.Collection(); }

  // Installs the class entries embedded for the class library FileName; the name is left as it is.
  void AdjustEntryFile(std::string& fileName) override;
  // Installs the embedded copy of a missing entry and answers true, with a relative FileName made a path in
  // the formula folder; false when the text embeds no copy.
  bool GetValidEntry(std::string& fileName, std::string& entry, TFileTypeId fileType,
                     const std::string& restriction) override;

 private:
  // Saves entry Index of the collection into FileName under Identifier, unless the file has such an entry.
  void InstallEntry(std::int32_t index, const std::string& fileName, const std::string& identifier,
                    TEntryKind kind);

  TParEntrySource FSource;
};

class TReportingParReader : public TCollectionParReader {
 public:
  using TCollectionParReader::TCollectionParReader;

  // "Error compiling '%s' in '%s'.", each text once.
  const std::vector<std::string>& Errors() const { return FErrors; }
  // "Could not locate parameter '%s' in '%s' in '%s'.", each text once.
  const std::vector<std::string>& Warnings() const { return FWarnings; }

  void InvalidFormula(const std::string& fileName, const std::string& entry) override;
  void InvalidParameter(const std::string& fileName, const std::string& entry, const std::string& param) override;

 private:
  std::vector<std::string> FErrors;
  std::vector<std::string> FWarnings;
};

class TInteractiveParReaderBase : public TReportingParReader {
 public:
  using TReportingParReader::TReportingParReader;

  // Presents the errors and warnings collected by a load; the user interface's reader shows them.
  virtual void ShowWarnings() {}
};

// The program-wide interactive reader class: what fractal files and the loads of the user interface read
// through. The user interface sets its own reader at start-up; nullptr restores TInteractiveParReaderBase.
using TInteractiveParReaderClass = std::unique_ptr<TInteractiveParReaderBase> (*)(TParEntrySource source);

template <class TReader>
std::unique_ptr<TInteractiveParReaderBase> CreateParReaderOf(TParEntrySource source) {
  return std::make_unique<TReader>(std::move(source));
}

TInteractiveParReaderClass InteractiveParReaderClass();
void SetInteractiveParReaderClass(TInteractiveParReaderClass readerClass);
// A reader of the program-wide interactive class.
std::unique_ptr<TInteractiveParReaderBase> CreateInteractiveParReader(TParEntrySource source);

}  // namespace zt
