#pragma once
// The browser's clipboard: files and folders travel as a small parameter entry ("fileinfo" with a "files" section:
// "cut", "container" and one "item" per name), entries as entry-file text. This header holds what the window's
// Cut, Copy, Paste and drop commands share: the files text written and read back, the rules of where a paste may
// go, and the two paste routines with their overwrite questions. The window's own part (edit state, commands,
// cut marks) is in BrowseClipboard.cpp beside these.
//
// A files text comes from a clipboard any program can set: it is taken only with an absolute, existing container
// and items that are single names. The exact names behind the last files text this program wrote are kept, so
// names the text cannot hold (outside its code page) paste as they are, and a "cut" text from elsewhere moves only
// after the user agreed.
//
// Main thread only.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/files/FileTypes.h"
#include "shell/desktop/ClipboardFormat.h"

namespace zt {

class TEntryCollection;

// What the edit commands can do.
struct TBrowseEditState {
  bool CanCutDelete = false;  // Cut, Delete and Rename
  bool CanCopy = false;
  bool CanPaste = false;
  std::string Target;  // where a paste goes: a folder or entry file without trailing delimiter; empty for none
};

// Files and folders on the clipboard.
struct TBrowseClipboardFiles {
  bool Cut = false;
  std::string Container;  // without trailing delimiter
  std::vector<std::string> Items;
  // The text came from this program (not typed or set by another one).
  bool Own = false;
};

// What a paste or a drop brings: files of a folder, or entries of a kind.
struct TBrowsePasteSource {
  std::string Container;  // files: their folder; entries dragged: their file; else empty
  std::vector<std::string> Items;
  bool ItemsGiven = false;  // Items says what comes (an empty list then brings nothing)
  bool Entries = false;
  bool Copy = true;  // false: a move
  const TFileType* Kind = nullptr;  // entries: their kind; nullptr for code of no one kind
};

// The files text of Files, as the clipboard carries it.
std::string FilesClipboardText(const TBrowseClipboardFiles& files);
// Puts Files on the clipboard (cfFiles) and remembers their exact names.
void SetClipboardFiles(const TBrowseClipboardFiles& files);
// The files of a clipboard text: the remembered names when this program wrote Text; otherwise what it says, when
// its container is an absolute, existing folder and every item a single name. Nothing for any other text.
std::optional<TBrowseClipboardFiles> ReadClipboardFiles(std::string_view text);

// The entries a browser put on the clipboard, with the file they came from. Cut entries stay in their file until a
// browser pastes them, which moves them; pasted into their own file they are duplicated.
struct TClipboardEntries {
  std::string FileName;
  std::vector<std::string> Identifiers;
  bool Cut = false;
};
// Remembers the entries behind ClipboardText until the clipboard changes.
void RememberClipboardEntries(const std::string& clipboardText, TClipboardEntries entries);
// The entries behind ClipboardText; nothing once the clipboard changed.
std::optional<TClipboardEntries> ClipboardEntriesOf(const std::string& clipboardText);
void ForgetClipboardEntries();

// The clipboard format of entries copied from a list of that kind.
TClipboardFormat EntriesClipboardFormat(const TFileType* listedKind);
// The kind of entries in a clipboard format; nullptr for formats that hold no entries or code of no one kind. Code
// takes the kind of Filter when that is a transformation, formula or coloring kind. Entries says whether the
// format holds entries at all.
const TFileType* ClipboardEntryKind(TClipboardFormat format, const TFileType* filter, bool& entries);
// Entries of a fractal file or a palette cannot be changed or receive pastes.
bool IsReadOnlyEntryKind(const TFileType* kind);

// Whether Items of Container may go into Target: never a folder into itself or below itself; within one folder
// only copies.
bool CanPasteInto(const std::string& container, const std::string& target, const std::vector<std::string>& items,
                  bool copy);

// An overwrite question's answer: mrYes, mrNo, mrCancel, mrNoToAll or mrYesToAll.
using TOverwriteQuestion = std::function<int(const std::string& message)>;
// The question as a message box.
int AskOverwrite(const std::string& message);

// Copies (Copy) or moves Names from the folder Source into Target, asking before anything existing is overwritten;
// within one folder the copies are named "Copy of x", "Copy (2) of x" ... Cancel ends the paste and keeps what was
// done; a failed copy or move raises EFileMoveError, keeping what was done. The folders are announced to the file
// manager afterwards (the source only for moves).
void PasteFiles(const std::string& source, const std::string& target, const std::vector<std::string>& names,
                bool copy, const TOverwriteQuestion& ask = AskOverwrite);

// Copies (or moves) the entries Identifiers of the file SourceFile into the entry file TargetFile (made when
// missing), inside the file manager's update bracket; a fractal file's and a palette's entries are always copied.
void PasteFileEntries(const std::string& sourceFile, const std::string& targetFile,
                      const std::vector<std::string>& identifiers, bool copy);

// Copies (or moves) the entries Identifiers of Source into Target, whose file name TargetName is for the questions.
// A title Target has already is asked about; Yes removes every entry of that title first. Within one file the
// entries are duplicated under fresh identifiers and "Copy of" titles. Both are locked for the whole paste.
void PasteEntries(TEntryCollection& source, TEntryCollection& target, const std::string& targetName,
                  const std::vector<std::string>& identifiers, bool copy, const TOverwriteQuestion& ask = AskOverwrite);

}  // namespace zt
