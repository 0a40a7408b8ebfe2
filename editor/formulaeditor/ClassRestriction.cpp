/*
 * Walks a class entry's chain of ancestors until one equals the restriction or the chain ends,
 * repeats or breaks. Each step turns the ancestor's name into "file:Class", compares it, and reads
 * that class's own option as the next ancestor through AncestorOption. currentFile carries the
 * file to which names without a file part belong.
 */
#include "editor/formulaeditor/ClassRestriction.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <vector>

#include "formula/entries/EntryFiles.h"
#include "formula/entries/EntryNames.h"
#include "formula/entries/FileManager.h"
#include "foundation/settings/ConfigManager.h"
#include "foundation/settings/Configuration.h"
#include "platform/AsciiCase.h"

namespace zt {

namespace {

std::string NameOnly(const std::string& path) { return std::filesystem::path(path).filename().string(); }

// The option of the class entry Identifier in FileName; nothing when either cannot be found.
std::optional<std::string> AncestorOption(const std::string& fileName, const std::string& identifier) {
  std::int32_t index = -1;
  TEntryFile* file = nullptr;
  try {
    file = &FileManager().OpenEntry(fileName, identifier, index, TEntryKind::ekClass);
    std::string option = file->GetEntryData(index).Option();
    file->Unlock();
    file->Release();
    return option;
  } catch (const std::exception&) {
    // file is still null when OpenEntry itself threw; otherwise the lock and the reference must be
    // given back here too.
    if (file != nullptr) {
      file->Unlock();
      file->Release();
    }
    return std::nullopt;
  }
}

}  // namespace

bool ClassMatchesRestriction(TEntryData& entry, const std::string& fileName, const std::string& restriction) {
  if (restriction.empty()) return true;
  if (!entry.HasTitle()) return false;
  if (SameTextAscii(JoinFileAndIdentifier(NameOnly(fileName), entry.Identifier()), restriction)) return true;
  std::string currentFile = fileName;
  std::string ancestor = entry.Option();
  std::vector<std::string> seen;
  while (!ancestor.empty()) {
    std::string ancestorFile;
    std::string ancestorClass;
    SplitFileAndIdentifier(ancestor, ancestorFile, ancestorClass);
    // In lib.ulb an ancestor written Base becomes lib.ulb:Base, so both spellings compare alike.
    const std::string qualified =
        JoinFileAndIdentifier(ancestorFile.empty() ? NameOnly(currentFile) : ancestorFile, ancestorClass);
    // Compared before the ancestor is searched for, so a class that names the restriction holds
    // even when the ancestor's file is missing.
    if (SameTextAscii(qualified, restriction)) return true;
    const auto same = [&qualified](const std::string& name) { return SameTextAscii(name, qualified); };
    // With B extending A and A extending B, the second sight of B ends the walk, which would
    // otherwise never stop.
    if (std::any_of(seen.begin(), seen.end(), same)) return false;
    seen.push_back(qualified);
    if (!ancestorFile.empty()) {
      const TConfigManager* settings = ConfigManager();
      if (settings == nullptr) return false;
      try {
        FileManager().SearchEntry(settings->Folder().FormulaSearchPaths(), ancestorFile, ancestorClass,
                                  TEntryKind::ekClass);
      } catch (const std::exception&) {
        return false;
      }
      currentFile = ancestorFile;
    }
    const std::optional<std::string> option = AncestorOption(currentFile, ancestorClass);
    if (!option) return false;
    ancestor = *option;
  }
  return false;
}

}  // namespace zt
