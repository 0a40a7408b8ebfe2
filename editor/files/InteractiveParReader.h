#pragma once
// The reader of all user-facing reading of parameter text (opening a parameter entry or a fractal file, pasting
// and dropping into a fractal window, pasting layers, plug-ins and presets). When the text names a formula,
// coloring, transformation or plug-in entry that cannot be found, it asks the user through the Missing Formula
// dialog (use a file the dialog found, look with the browser, download, try again) and a missing image through a
// question and the Open Image dialog; a replacement the user picked holds for the rest of the reading. Afterwards
// ShowWarnings lists the reading's errors and warnings in the Load Warnings dialog.
//
// Holding the left logo key, Alt and Ctrl when the reader is made reads the text's colours with red and blue
// exchanged, until the reader goes.
//
// One reading on the user-interface thread.

#include <string>
#include <vector>

#include "layers/CollectionParReader.h"

namespace zt {

// One remembered replacement: what the text asked for (the file name after a relative one was made absolute) and
// what the user chose instead.
struct TParFile {
  std::string Entry;
  std::string FileName;
  std::string NewEntry;
  std::string NewFileName;
};

class TInteractiveParReader : public TInteractiveParReaderBase {
 public:
  // Reads the keyboard: the colour-swap chord held switches the thread's colour swap on.
  explicit TInteractiveParReader(TParEntrySource source);
  // Switches the thread's colour swap off, whether this reader switched it on or not.
  ~TInteractiveParReader() override;

  // The embedded copy, a remembered replacement, else the user's answer; false when the user gave up.
  bool GetValidEntry(std::string& fileName, std::string& entry, TFileTypeId fileType,
                     const std::string& restriction) override;
  // The Load Warnings dialog, when the reading collected errors or warnings.
  void ShowWarnings() override;

  const std::vector<TParFile>& Files() const { return FFiles; }

 private:
  // The Missing Formula dialog and the action chosen there; Chosen tells whether the user picked the replacement.
  bool AskForEntry(std::string& fileName, std::string& entry, TFileTypeId fileType, const std::string& restriction,
                   bool& chosen);
  bool AskForImage(std::string& fileName);

  std::vector<TParFile> FFiles;
};

// "Zentrovarium was unable to find the file '%s'." and the question whether to look for it, on two lines.
std::string MissingImageQuestion(const std::string& fileName);
// "Select replacement for %s".
std::string ReplacementCaption(const std::string& described);

}  // namespace zt
