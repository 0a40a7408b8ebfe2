#pragma once
// The search behind the Find Entries dialog: the entries of one kind whose title, identifier and comments (and,
// for parameter sets, author and the formulas they use) contain the criteria, in an editor's text or in the entry
// files of a folder and its subfolders. It yields after every file and entry, so the user interface goes on
// working, and stops when asked. Main thread only (it opens files through the file manager).

#include <functional>
#include <string>
#include <vector>

#include "formula/entries/FormulaRatings.h"
#include "foundation/files/FileTypes.h"

namespace zt {

class TEntryCollection;

// The walk of the entry file searches, Folder given with its delimiter. Its subfolders in name order, without links
// to folders (one to a folder above would never end).
std::vector<std::string> SortedSubfolders(const std::string& folder);
// Its files and links to files whose names match Mask ("*.zfm"), in name order.
std::vector<std::string> SortedFiles(const std::string& folder, const std::string& mask);

// What an entry must contain (ignoring case; an empty criterion always holds). Author, Formulas and FormulaFiles
// apply to parameter sets only, Restriction ("file:Class") to classes only. Files: a word a file's name must
// contain. Asterisks are dropped from Files and FormulaFiles.
struct TEntrySearchCriteria {
  std::string Title{};
  std::string Comments{};
  std::string Identifier{};
  std::string Author{};
  std::string Formulas{};
  std::string FormulaFiles{};
  std::string Files{};
  std::string Restriction{};
};

struct TFoundEntry {
  std::string Title;
  std::string Identifier;
  // The comment lines joined by blanks.
  std::string Comments;
  std::string Author;
  // 0 when the entry names no date.
  double Created = 0;
  // Empty for an editor's text.
  std::string FileName;
  TFormulaRating Rating = TFormulaRating::frUnrated;
};

class TEntrySearch {
 public:
  TEntrySearch(const TFileType& kind, TEntrySearchCriteria criteria);

  // Each entry found.
  std::function<void(const TFoundEntry& entry)> OnFound;
  // Each file as its search begins.
  std::function<void(const std::string& fileName)> OnFile;
  // After every file and entry: lets pending work run; true stops the search.
  std::function<bool()> Yield;

  // The files of the kind's extensions, in their order, in Folder (and first, depth-first in name order, its
  // subfolders; links to folders are not entered). False when stopped.
  bool SearchFolder(const std::string& folder, bool subfolders);
  // The entries of a formula text (UTF-8). False when stopped.
  bool SearchText(const std::string& text);

 private:
  class TVisitor;

  bool SearchFolder(const std::string& folder, const std::string& mask, bool subfolders);
  bool SearchCollection(TEntryCollection& entries, const std::string& fileName);
  bool Stopped() { return Yield && Yield(); }

  const TFileType& FKind;
  TEntrySearchCriteria FCriteria;
};

}  // namespace zt
