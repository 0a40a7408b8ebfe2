/*
 * Reads a parameter entry out of a collection and, on request, copies entries embedded beside it
 * into formula files. A TParEntrySource pairs the collection and index with whatever keeps them
 * alive; a reader opens its entry stream from the source, then holds the source for later lookups.
 * GetValidEntry and AdjustEntryFile search the embedded identifiers under the collection's lock,
 * check the extension, settle the target path and leave the writing to InstallEntry. Refusals are
 * thrown before anything is written. One atomic factory pointer decides which interactive reader
 * the program creates.
 */
#include "layers/CollectionParReader.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <system_error>

#include "formula/language/ClassResolver.h"
#include "formula/entries/EntryNames.h"
#include "formula/entries/FileManager.h"
#include "foundation/settings/ConfigManager.h"
#include "foundation/files/FileTypes.h"
#include "foundation/files/Paths.h"
#include "foundation/streams/Stream.h"
#include "platform/AsciiCase.h"

namespace zt {
namespace {

// The older form of an embedded formula entry's identifier.
constexpr std::string_view kOldEmbeddedPrefix = "FRM:";

// The kinds of entry files that receive embedded entries: an entry goes into a file of its own kind, a class
// entry into any of them (classes may live beside the formulas that use them).
constexpr TFileTypeId kEntryFileKinds[] = {TFileTypeId::fiFormula, TFileTypeId::fiColoring,
                                           TFileTypeId::fiTransform, TFileTypeId::fiClass};

// An empty result means that no folder is known. The two path functions below refuse on it, and
// AdjustEntryFile skips its import search.
std::string FormulaFolder() {
  TConfigManager* config = ConfigManager();
  return config != nullptr ? config->Folder().Folders(TFolderType::foFormula) : std::string();
}

std::string WithForwardSlashes(std::string path) {
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

// The last point counts and stays in the result: "a.b.zfm" gives ".zfm", and a name without a
// point gives an empty string. Unlike the standard library's path extension, a name that is just
// ".zfm" gives ".zfm" too.
std::string Extension(const std::string& fileName) {
  const std::string name = std::filesystem::path(fileName).filename().string();
  const std::size_t point = name.rfind('.');
  return point == std::string::npos ? std::string() : name.substr(point);
}

[[noreturn]] void RefuseInstall(const std::string& identifier, const std::string& fileName, const std::string& why) {
  throw EEntryError("Cannot install the embedded entry '" + identifier + "' into '" +
                    EncodeSpecialFolderPath(fileName) + "': " + why);
}

// An entry of this kind goes only into a file with one of the kinds' extensions.
void CheckExtension(const std::string& identifier, const std::string& fileName, TEntryKind kind,
                    TFileTypeId fileType) {
  const std::string extension = Extension(fileName);
  std::string allowed;
  // Besides answering for one file type, each call adds that type's extensions to allowed, which
  // becomes the list in the refusal message. An extension whose text already occurs there is not
  // added again.
  const auto accepts = [&](TFileTypeId id) {
    const TFileType& type = FileTypeList().FileTypes(id);
    for (int i = 0; i < type.ExtensionCount(); ++i) {
      if (allowed.find(type.Extensions(i).Text()) == std::string::npos) {
        allowed += (allowed.empty() ? "" : " ") + type.Extensions(i).Text();
      }
    }
    return type.HasExtension(extension);
  };
  bool accepted = false;
  if (kind == TEntryKind::ekClass) {
    // accepts must stand on the left of the ||. With the operands swapped, the first match would
    // stop further calls, and allowed would depend on which kind matched.
    for (TFileTypeId id : kEntryFileKinds) accepted = accepts(id) || accepted;
  } else {
    // Inside and outside colorings share one kind of file, so both are checked as fiColoring. A
    // kind missing from kEntryFileKinds never reaches accepts, which leaves allowed empty and
    // selects the other message below.
    const TFileTypeId own = fileType == TFileTypeId::fiInside || fileType == TFileTypeId::fiOutside
                                ? TFileTypeId::fiColoring
                                : fileType;
    if (std::find(std::begin(kEntryFileKinds), std::end(kEntryFileKinds), own) != std::end(kEntryFileKinds)) {
      accepted = accepts(own);
    }
  }
  if (!accepted) {
    RefuseInstall(identifier, fileName,
                  allowed.empty() ? "entries of this kind are never installed"
                                  : "only files ending in " + allowed + " receive such entries");
  }
}

// Whether path, with its links resolved as far as they exist, lies inside folder.
bool LiesInside(const std::string& folder, const std::string& path) {
  std::error_code error;
  // weakly_canonical resolves links in the part of the path that exists, so a target file that is
  // still to be created can be tested. A path that cannot be resolved counts as outside.
  const std::filesystem::path root = std::filesystem::weakly_canonical(folder, error);
  if (error || root.empty()) return false;
  const std::filesystem::path target = std::filesystem::weakly_canonical(path, error);
  if (error) return false;
  const std::filesystem::path relative = target.lexically_relative(root);
  // With root /f, the target /f/a/b.zfm gives a/b.zfm and passes, while /g/b.zfm gives ../g/b.zfm
  // and fails on its first part. The folder itself gives "." and fails as well, since it is no
  // file.
  return !relative.empty() && *relative.begin() != ".." && relative != ".";
}

// A relative name from parameter text as a path in the formula folder; it must stay inside the folder.
std::string InFormulaFolder(const std::string& identifier, const std::string& name) {
  const std::string folder = FormulaFolder();
  if (folder.empty()) RefuseInstall(identifier, name, "no formula folder is set");
  const std::string path = JoinFolderAndName(folder, name);
  // The name is tested as written and the joined path as resolved, because a link inside the
  // folder can lead out of it without any ".." in the name.
  if (ClimbsOutOfFolder(name) || !LiesInside(folder, path)) {
    RefuseInstall(identifier, path, "the file lies outside the formula folder");
  }
  return path;
}

// A name with a path of its own (also a drive-letter name from another system) is used only when it lies inside
// the formula folder; any other names the file of that name there.
std::string AbsoluteInFormulaFolder(const std::string& identifier, const std::string& name) {
  const std::string folder = FormulaFolder();
  if (folder.empty()) RefuseInstall(identifier, name, "no formula folder is set");
  if (name.starts_with('/') && LiesInside(folder, name)) return name;
  // Only the last part of the name survives: "C:/old/my.zfm" becomes my.zfm in the formula folder.
  // The callers have already turned backslashes into slashes, without which the whole name could
  // count as one part.
  return InFormulaFolder(identifier, std::filesystem::path(name).filename().string());
}

}  // namespace

// Blanks are replaced in the file name only; the entry is appended unchanged. With an empty entry
// the result is the common prefix of a file's identifiers, which is how AdjustEntryFile uses it.
std::string ParEntryIdentifier(std::string_view fileName, std::string_view entry, bool isClass) {
  const std::size_t slash = fileName.find_last_of("/\\");
  std::string name(slash == std::string_view::npos ? fileName : fileName.substr(slash + 1));
  std::replace(name.begin(), name.end(), ' ', '_');
  name += ':';
  if (isClass) name += "class:";
  name += entry;
  return name;
}

// ---- TParEntrySource ----

TParEntrySource::TParEntrySource(TEntryCollection& collection, std::int32_t index)
    : FCollection(&collection), FIndex(index) {}

// The file pointer and lock flag are taken out of other, so that just one destructor unlocks and
// releases. FCollection stays valid because moving the owning pointer does not move the collection
// itself.
TParEntrySource::TParEntrySource(TParEntrySource&& other) noexcept
    : FCollection(other.FCollection),
      FIndex(other.FIndex),
      FBytes(std::move(other.FBytes)),
      FOwnedCollection(std::move(other.FOwnedCollection)),
      FFile(std::exchange(other.FFile, nullptr)),
      FLocked(std::exchange(other.FLocked, false)) {}

// The lock is still held here only if OpenEntry never got as far as unlocking. It has to go before
// the reference, after which the file may no longer be touched.
TParEntrySource::~TParEntrySource() {
  if (FFile == nullptr) return;
  if (FLocked) FFile->Unlock();
  FFile->Release();
}

TParEntrySource TParEntrySource::Create(TEntryCollection& collection, std::int32_t index) {
  return TParEntrySource(collection, index);
}

TParEntrySource TParEntrySource::CreateOwning(std::unique_ptr<TEntryReader> collection,
                                              std::unique_ptr<TMemoryStream> bytes) {
  if (collection->Count() == 0) throw EInvalidParFile(TCodePosition{});
  // The reference is taken while collection still owns the object; the move below changes the
  // owner, not the address.
  TParEntrySource source(*collection, 0);
  source.FBytes = std::move(bytes);
  source.FOwnedCollection = std::move(collection);
  return source;
}

TParEntrySource TParEntrySource::CreateFromClipboard(std::string_view text) {
  return CreateOwning(TEntryReader::CreateFromString(text, 0), nullptr);
}

TParEntrySource TParEntrySource::CreateFromStream(TStream& stream) {
  auto bytes = std::make_unique<TMemoryStream>();
  // Just the part after the current position is copied. The collection reads from this copy, so
  // the bytes travel with it into the source and must outlive it.
  const std::int64_t rest = stream.Size() - stream.Position();
  if (rest > 0) bytes->CopyFrom(stream, rest);
  bytes->SetPosition(0);
  auto collection = std::make_unique<TEntryReader>(*bytes, 0);
  return CreateOwning(std::move(collection), std::move(bytes));
}

TParEntrySource TParEntrySource::CreateFromFile(const std::string& fileName, const std::string& entry) {
  std::int32_t index = -1;
  // OpenEntry hands over the file with both a reference and a lock, which the source takes on
  // below. The overload by index has to call Lock itself.
  TEntryFile& file = FileManager().OpenEntry(fileName, entry, index, TEntryKind::ekEntry);
  TParEntrySource source(file, index);
  source.FFile = &file;
  source.FLocked = true;
  return source;
}

TParEntrySource TParEntrySource::CreateFromFile(const std::string& fileName, std::int32_t index) {
  TEntryFile& file = FileManager().OpenEntryFile(fileName, TEntryFileMode::efOpenExisting);
  TParEntrySource source(file, index);
  // The reference is recorded before locking and the flag set after it, so if Lock throws, the
  // destructor releases the file without unlocking it.
  source.FFile = &file;
  file.Lock();
  source.FLocked = true;
  return source;
}

// The guard may lock a file that this source has already locked, so the lock must allow nesting on
// one thread. If opening throws, FLocked stays set and the destructor unlocks. After a success the
// flag is cleared first, so a second call or the destructor does not unlock again.
std::unique_ptr<TEntryStream> TParEntrySource::OpenEntry() {
  std::unique_ptr<TEntryStream> stream;
  {
    TLockGuard guard(*FCollection);
    stream = TEntryStream::Create(FCollection->GetEntryData(FIndex));
  }
  if (FLocked) {
    FLocked = false;
    FFile->Unlock();
  }
  return stream;
}

// ---- TCollectionParReader ----

TCollectionParReader::TCollectionParReader(TParEntrySource source)
    : TParReader(*source.OpenEntry()), FSource(std::move(source)) {}

void TCollectionParReader::InstallEntry(std::int32_t index, const std::string& fileName,
                                        const std::string& identifier, TEntryKind kind) {
  TEntryFile& file = FileManager().OpenEntryFile(fileName, TEntryFileMode::efCanCreate);
  // Declared before the guard and therefore destroyed after it: the file is unlocked first and
  // released last, on the early return and on exceptions too.
  struct TRelease {
    TEntryFile& File;
    ~TRelease() { File.Release(); }
  } release{file};
  TLockGuard guard(file);
  // Reloading and searching happen under the same lock as the save, so no other holder of the lock
  // can add the entry in between.
  file.Reload(0);
  if (file.FindEntry(identifier) != -1) return;
  TEntryCollection& collection = EntryCollection();
  TLockGuard sourceGuard(collection);
  collection.Reload(0);
  file.SaveEntry(collection.GetEntryData(index), identifier, kind, TEntryCopyCompression::ecUncompressed);
}

bool TCollectionParReader::GetValidEntry(std::string& fileName, std::string& entry, TFileTypeId fileType,
                                         const std::string&) {
  if (entry.empty()) return false;
  const std::string name = WithForwardSlashes(fileName);
  const bool relative = IsRelativeEntryPath(name);
  // The caller's name is rewritten before the search, so it receives the joined path even when the
  // answer is false.
  if (relative) fileName = JoinFolderAndName(FormulaFolder(), name);

  TEntryCollection& collection = EntryCollection();
  std::int32_t index;
  std::string identifier;
  {
    TLockGuard guard(collection);
    collection.Reload(0);
    identifier = ParEntryIdentifier(fileName, entry, false);
    index = collection.FindEntry(identifier);
    if (index == -1) {
      // The older form carries no file name: for Spiral in "my formulas.zfm" the search tries
      // "my_formulas.zfm:Spiral" first, then "FRM:Spiral".
      identifier = std::string(kOldEmbeddedPrefix) + entry;
      index = collection.FindEntry(identifier);
    }
  }
  if (index == -1) return false;

  CheckExtension(identifier, fileName, TEntryKind::ekEntry, fileType);
  fileName = relative ? InFormulaFolder(identifier, name) : AbsoluteInFormulaFolder(identifier, name);
  // The copy is stored under its plain entry name, without the file prefix, so that the formula
  // object finds it when it searches again. The collection's lock is free by now; InstallEntry
  // locks the target first and the collection second.
  InstallEntry(index, fileName, entry, TEntryKind::ekEntry);
  return true;
}

void TCollectionParReader::AdjustEntryFile(std::string& fileName) {
  const std::string prefix = ParEntryIdentifier(fileName, "", true);
  const std::string name = WithForwardSlashes(fileName);
  TEntryCollection& collection = EntryCollection();
  // Installing writes other files only, so the indexes of this collection stay valid.
  std::vector<std::pair<std::int32_t, std::string>> embedded;
  {
    TLockGuard guard(collection);
    collection.Reload(0);
    for (std::int32_t i = 0; i < collection.Count(); ++i) {
      const std::string& identifier = collection.GetEntryData(i).Identifier();
      // The length test drops an identifier that ends right after "class:" and so names no class.
      // Identifiers are stored as copies, because InstallEntry reloads the collection later.
      if (identifier.size() > prefix.size() && StartsWithTextAscii(identifier, prefix)) {
        embedded.emplace_back(i, identifier);
      }
    }
  }
  std::string target;
  for (const auto& [index, identifier] : embedded) {
    // The target is checked and settled once, at the first embedded class, and serves the rest.
    // Without embedded classes nothing is checked, so no refusal can arise.
    if (target.empty()) {
      CheckExtension(identifier, name, TEntryKind::ekClass, TFileTypeId::fiClass);
      if (IsRelativeEntryPath(name)) {
        // Without a formula folder the name would be found relative to the working folder.
        const std::string folder = FormulaFolder();
        if (!folder.empty()) target = FindImportFile(folder, name);
        if (target.empty()) target = InFormulaFolder(identifier, name);
      } else {
        target = AbsoluteInFormulaFolder(identifier, name);
      }
    }
    // For "shapes.zlb:class:Circle" the prefix has 17 characters, and the class is stored as
    // "Circle".
    InstallEntry(index, target, identifier.substr(prefix.size()), TEntryKind::ekClass);
  }
}

// ---- TReportingParReader ----

namespace {

void AddOnce(std::vector<std::string>& list, std::string text) {
  if (std::find(list.begin(), list.end(), text) == list.end()) list.push_back(std::move(text));
}

}  // namespace

void TReportingParReader::InvalidFormula(const std::string& fileName, const std::string& entry) {
  AddOnce(FErrors, "Error compiling '" + entry + "' in '" + EncodeSpecialFolderPath(fileName) + "'.");
}

void TReportingParReader::InvalidParameter(const std::string& fileName, const std::string& entry,
                                           const std::string& param) {
  AddOnce(FWarnings, "Could not locate parameter '" + param + "' in '" + entry + "' in '" +
                         EncodeSpecialFolderPath(fileName) + "'.");
}

// ---- the program-wide interactive reader class ----

namespace {

// Starts out with the base reader, so a load works before any other class has been set.
std::atomic<TInteractiveParReaderClass> GInteractiveParReaderClass{&CreateParReaderOf<TInteractiveParReaderBase>};

}  // namespace

TInteractiveParReaderClass InteractiveParReaderClass() { return GInteractiveParReaderClass.load(); }

// A null pointer is replaced before storing, since CreateInteractiveParReader calls the stored
// function without a test.
void SetInteractiveParReaderClass(TInteractiveParReaderClass readerClass) {
  GInteractiveParReaderClass.store(readerClass != nullptr ? readerClass
                                                          : &CreateParReaderOf<TInteractiveParReaderBase>);
}

std::unique_ptr<TInteractiveParReaderBase> CreateInteractiveParReader(TParEntrySource source) {
  return InteractiveParReaderClass()(std::move(source));
}

}  // namespace zt
