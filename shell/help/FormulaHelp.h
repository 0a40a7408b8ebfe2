#pragma once
// The help that a formula, coloring or transformation names in its entry: a web page, an HTML page with a topic,
// or a document (an HTML Help file, text, Word or PDF file) opened with the desktop's default application. Old
// WinHelp files open nothing. The Layer Properties window calls ShowFormulaHelp.
//
// The reference comes from a formula file, which may have come from anywhere: only "http://" and "https://"
// addresses and files inside the program's folder, the formula folders and the formula help folder open (their
// real paths, links resolved), always as an address handed to the desktop (QDesktopServices::openUrl), never
// through a shell or a command line.
//
// Main thread only.

#include <QUrl>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zt {

// Where references are looked for, and the folders whose files may open.
struct TFormulaHelpPlaces {
  std::string ProgramFolder;  // each folder with a trailing delimiter
  std::int32_t MajorVersion = 0;
  std::string FormulaHelpFolder;
  std::vector<std::string> FormulaFolders;  // the formula folder, the public formula folder and the search paths
};
// The running program's folder and version and the folder settings.
TFormulaHelpPlaces ProgramFormulaHelpPlaces();

// The address that a help reference (HelpFile, from the entry of the file BaseFileName) opens, or nothing.
// A relative reference is looked for in the program's folder (its first '*' the major version), then beside the
// formula file, else in the formula help folder. Topic becomes the address's fragment for web and HTML pages.
std::optional<QUrl> FormulaHelpAddress(const TFormulaHelpPlaces& places, const std::string& baseFileName,
                                       const std::string& helpFile, const std::string& topic);

// Opens what FormulaHelpAddress gives for the program's places; nothing happens when it gives nothing.
void ShowFormulaHelp(const std::string& baseFileName, const std::string& helpFile, const std::string& topic);

}  // namespace zt
