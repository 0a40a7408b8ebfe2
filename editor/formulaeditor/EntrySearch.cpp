/*
 * Walks a folder or an editor's text and reports the entries of one kind that contain the
 * criteria. The public folder search runs the recursive one for one extension mask at a time; this
 * opens the matching files and hands them to SearchCollection, while SearchText hands it a reader
 * on the text. There a new visitor per entry lets the kind choose the Visit method, whose extra
 * tests lead to the common test in VisitUnknown and so to OnFound. A stop asked for through Yield
 * travels back as false through the calls.
 */
#include "editor/formulaeditor/EntrySearch.h"

#include <algorithm>
#include <filesystem>
#include <vector>

#include "editor/formulaeditor/ClassRestriction.h"
#include "formula/entries/EntryFiles.h"
#include "formula/entries/FileManager.h"
#include "foundation/files/FolderTree.h"
#include "foundation/Interface.h"
#include "foundation/ScopeExit.h"
#include "foundation/TextConversion.h"
#include "platform/AsciiCase.h"

namespace zt {

namespace {

// Criteria are matched as contained text, not as patterns: "*.zfm" becomes ".zfm", which "a.zfm"
// contains.
std::string WithoutAsterisks(std::string text) {
  text.erase(std::remove(text.begin(), text.end(), '*'), text.end());
  return text;
}

// Text contains Part, ignoring ASCII case; an empty part is in every text.
bool Contains(std::string_view text, std::string_view part) {
  // Needed for empty texts: std::search answers an empty part with the beginning, which in an
  // empty text is also the end, so an entry without comments would fail an empty criterion.
  if (part.empty()) return true;
  return std::search(text.begin(), text.end(), part.begin(), part.end(),
                     [](char a, char b) { return LowerAscii(a) == LowerAscii(b); }) != text.end();
}

// The names in Folder matching Mask, in name order, that Keep accepts.
std::vector<std::string> SortedNames(const std::string& folder, const std::string& mask, std::uint32_t attributes,
                                     const std::function<bool(const TFileEnumerator&)>& keep) {
  std::vector<std::string> names;
  TFileEnumerator enumerator(folder + mask, attributes);
  while (enumerator.FindNextFile())
    if (keep(enumerator)) names.push_back(enumerator.Name());
  // The names are collected before the caller works on them, so the walk has a fixed order and no
  // enumeration stays open while files are searched.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

std::vector<std::string> SortedSubfolders(const std::string& folder) {
  // A link to a folder is never entered: one to a folder above would never end.
  return SortedNames(folder, "*", kAttrFolder | kAttrHidden, [](const TFileEnumerator& e) { return e.IsFolder(); });
}

std::vector<std::string> SortedFiles(const std::string& folder, const std::string& mask) {
  // A link that leads to a folder is dropped here even when its name fits the mask, as it can't be
  // opened as an entry file.
  return SortedNames(folder, mask, 0, [](const TFileEnumerator& e) {
    return !e.IsFolder() && !(e.HasAttribute(kAttrSymLink) && std::filesystem::is_directory(e.Path()));
  });
}

// Decides per kind whether one entry is a result, and reports it.
class TEntrySearch::TVisitor : public TFileTypeVisitor {
 public:
  TVisitor(TEntrySearch& search, TEntryData& entry, const std::string& fileName)
      : FSearch(search), FEntry(entry), FFileName(fileName) {}

  // The test common to the kinds. The other Visit methods end here once their own conditions hold,
  // and the flags they set before the call decide which fields are filled in.
  void VisitUnknown(const TFileType*) override {
    if (FEntry.IsComment()) return;
    const TEntrySearchCriteria& c = FSearch.FCriteria;
    if (!Contains(FEntry.Identifier(), c.Identifier) || !Contains(FEntry.Comments(), c.Comments) ||
        !Contains(FEntry.Title(), c.Title))
      return;
    TFoundEntry found;
    found.Title = FEntry.Title();
    found.Identifier = FEntry.Identifier();
    found.Comments = CollapseWhitespace(FEntry.Comments());
    found.FileName = FFileName;
    found.Rating = FormulaRatings().GetRating(FFileName, FEntry.Identifier(),
                                              FRatingFallback ? FEntry.Rating() : TFormulaRating::frUnrated);
    if (FParameters) {
      found.Author = FEntry.Author();
      found.Created = FEntry.Created();
    }
    if (FSearch.OnFound) FSearch.OnFound(found);
  }
  void VisitParameters(const TFileType* fileType) override {
    const TEntrySearchCriteria& c = FSearch.FCriteria;
    // Both flags must be set before VisitUnknown, which reads them for the author, the date and
    // the rating.
    FParameters = true;
    FRatingFallback = false;
    if (!Contains(FEntry.Author(), c.Author)) return;
    if (!c.FormulaFiles.empty() && !FEntry.UsesFormulaFile(c.FormulaFiles)) return;
    if (!c.Formulas.empty() && !FEntry.UsesFormulaEntry(c.Formulas)) return;
    VisitUnknown(fileType);
  }
  void VisitGradient(const TFileType* fileType) override {
    FRatingFallback = false;
    VisitUnknown(fileType);
  }
  void VisitInside(const TFileType* fileType) override {
    // Rejects just the opposite option, so an entry without an option is found as an inside and as
    // an outside entry.
    if (!SameTextAscii(FEntry.Option(), "OUTSIDE")) VisitUnknown(fileType);
  }
  void VisitOutside(const TFileType* fileType) override {
    if (!SameTextAscii(FEntry.Option(), "INSIDE")) VisitUnknown(fileType);
  }
  void VisitClass(const TFileType* fileType) override {
    if (ClassMatchesRestriction(FEntry, FFileName, FSearch.FCriteria.Restriction)) VisitUnknown(fileType);
  }

 private:
  TEntrySearch& FSearch;
  TEntryData& FEntry;
  // Held by reference: the name must outlive the visitor, which SearchCollection ensures by
  // dropping the visitor after one entry.
  const std::string& FFileName;
  bool FParameters = false;
  // Parameter sets and gradients have no rating of their own to fall back on.
  bool FRatingFallback = true;
};

TEntrySearch::TEntrySearch(const TFileType& kind, TEntrySearchCriteria criteria)
    : FKind(kind), FCriteria(std::move(criteria)) {
  FCriteria.Files = WithoutAsterisks(FCriteria.Files);
  FCriteria.FormulaFiles = WithoutAsterisks(FCriteria.FormulaFiles);
}

bool TEntrySearch::SearchFolder(const std::string& folder, bool subfolders) {
  std::string root = folder;
  // The recursive overload joins folder and name directly, so "/data" must become "/data/" first.
  if (!root.empty() && root.back() != '/') root += '/';
  for (int i = 0; i < FKind.ExtensionCount(); ++i)
    if (!SearchFolder(root, FKind.Extensions(i).Mask(), subfolders)) return false;
  return true;
}

bool TEntrySearch::SearchFolder(const std::string& folder, const std::string& mask, bool subfolders) {
  if (subfolders)
    for (const std::string& name : SortedSubfolders(folder))
      if (!SearchFolder(folder + name + "/", mask, true)) return false;
  for (const std::string& name : SortedFiles(folder, mask)) {
    if (!Contains(name, FCriteria.Files)) continue;
    const std::string fileName = folder + name;
    if (OnFile) OnFile(fileName);
    // Asked after OnFile, so that a file name shown there can be painted, and before the file is
    // opened, so that stopping here leaves nothing to release.
    if (Stopped()) return false;
    TEntryFile& file = FileManager().OpenEntryFile(fileName, TEntryFileMode::efOpenExisting);
    bool finished;
    {
      // Releases the file at the end of this block, also when the search was stopped or a callback
      // throws.
      TScopeExit release([&] { file.Release(); });
      finished = SearchCollection(file, fileName);
    }
    if (!finished) return false;
  }
  return true;
}

bool TEntrySearch::SearchText(const std::string& text) {
  const std::unique_ptr<TEntryReader> entries = TEntryReader::CreateFromString(text, elLoadContents);
  return SearchCollection(*entries, "");
}

bool TEntrySearch::SearchCollection(TEntryCollection& entries, const std::string& fileName) {
  for (std::int32_t i = 0; i < entries.Count(); ++i) {
    const auto visitor = MakeInterfaced<TVisitor>(*this, entries.GetEntryData(i), fileName);
    FKind.Visit(*visitor);
    // Asked after the visit, so the entry at hand is still reported before the search ends.
    if (Stopped()) return false;
  }
  return true;
}

}  // namespace zt
