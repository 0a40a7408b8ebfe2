#pragma once
// All help of the program goes through one help viewer. Help pages are files of the help folder ("help/" beside
// the program) that open in the desktop's browser; the contents and the keyword index are pages there too. Popup
// help (the controls' texts, and the numbered popup topics of help contexts) shows in a popup window at the mouse
// pointer. Popup texts that end in a sentence pointing to a help index keyword split into text and keyword for the
// tool windows.
//
// The program makes one viewer after the application object; while it lives it is the controls' help viewer and
// the shell's help pages (shell/ShellHooks.h), and it queues the loading of the popup topics among the start-up
// jobs. Everything opens through QDesktopServices::openUrl (tests register a URL handler there).
//
// Main thread only.

#include <QPoint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controls/ControlHelp.h"
#include "shell/help/PopupHelpTopics.h"
#include "shell/ShellHooks.h"

namespace zt {

class THelpPopup;

// Where the viewer finds its files.
struct THelpPlaces {
  std::string HelpFolder;  // with a trailing delimiter
  std::string PopupFile;   // a popup help file that replaces the built-in one when it exists
};
// "help/" and the program's name with ".pht", beside the program.
THelpPlaces ProgramHelpPlaces();

// The built-in popup help file's resource.
inline constexpr char kPopupResource[] = ":/zentrovarium/help/HelpPopups_pht";

class THelpViewer : public IHelpViewer, public IHelpPages {
 public:
  explicit THelpViewer(THelpPlaces places = ProgramHelpPlaces());
  ~THelpViewer();
  THelpViewer(const THelpViewer&) = delete;
  THelpViewer& operator=(const THelpViewer&) = delete;

  // The viewer that lives, or nullptr.
  static THelpViewer* Instance();

  // Opens Topic, a page of the help folder ("Html/network/networkservers.html", with an optional "#anchor").
  // A page that does not exist opens nothing.
  void ShowHelp(const std::string& topic);
  void ShowHelpPage(const std::string& path) override { ShowHelp(path); }
  // Opens another help file with the desktop (an HTML page with Topic as its anchor).
  void ShowHelp(const std::string& helpFile, const std::string& topic);
  void ShowContents();
  void ShowIndex();
  // The index page at the keyword's entry.
  void SearchKeyword(const std::string& keyword);
  // The pages open in the browser, which is no window of ours to close.
  void Close() {}

  // The popup text of HelpContext, split: when its last sentence matches a link pattern ("See also '$KEYWORD' in
  // the help index."), HelpKeyword becomes the keyword and HelpText the text before that sentence. Without a
  // match HelpText is the whole (trimmed) text and HelpKeyword is left as it was; without a topic HelpText is empty.
  void GetPopupInfo(int helpContext, std::string& helpText, std::string& helpKeyword) const;

  // Reads the popup topics from the popup file when it exists, else from the built-in resource, then the link
  // patterns. A damaged popup file raises EPopupHelpError (EStreamError when it cannot be read); the topics are
  // then left as they were.
  void LoadPopups();
  const TPopupHelpTopics& Popups() const { return FPopups; }

  void ShowTextPopup(const std::string& text, QPoint globalPos) override;
  void ShowContextPopup(int helpContext, QPoint globalPos) override;
  // The popup window, once one was shown.
  THelpPopup* Popup() const { return FPopup.get(); }

 private:
  void ShowPopup(int contextId, const std::string& text);
  void ReadLinkSentences();

  THelpPlaces FPlaces;
  TPopupHelpTopics FPopups;
  // The parts of every link pattern before and after "$KEYWORD", at the same index.
  std::vector<std::string> FPopupLinkStartSentences;
  std::vector<std::string> FPopupLinkEndSentences;
  std::unique_ptr<THelpPopup> FPopup;
  // What the viewer replaced, given back when it goes.
  IHelpViewer* FPreviousViewer;
  IHelpPages* FPreviousHelpPages;
  // Tells the queued start-up job whether the viewer still lives.
  std::shared_ptr<int> FAlive = std::make_shared<int>();
};

// The anchor of a keyword on the index page: lower case, every other character than a letter or digit a '-'.
std::string KeywordAnchor(const std::string& keyword);

}  // namespace zt
