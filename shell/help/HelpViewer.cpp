/*
 * Opens help pages through the desktop and shows popup topics in a window of its own. The
 * constructor puts the viewer in place of the current help viewer and help pages and queues
 * LoadPopups, so before that job runs there are no topics, and a context popup shows nothing.
 * LoadPopups fills the topic table and then derives the link sentences from it, which GetPopupInfo
 * uses to split a text. Contents, index and keyword search all end in the one-argument ShowHelp,
 * while both popup calls end in ShowPopup.
 */
#include "shell/help/HelpViewer.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <QWhatsThis>

#include "controls/MessageDialogs.h"
#include "foundation/InitializationManager.h"
#include "foundation/files/Paths.h"
#include "foundation/streams/SafeFileStream.h"
#include "foundation/TextConversion.h"
#include "shell/help/HelpPopup.h"
#include "shell/help/HelpTopics.h"
#include "shell/ShellHooks.h"

namespace zt {
namespace {

constexpr char kHelpFolderName[] = "help/";
constexpr char kPopupFileExtension[] = ".pht";
constexpr char kKeywordPlaceholder[] = "$KEYWORD";

THelpViewer* gInstance = nullptr;

bool IsSentenceGap(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

void OpenFile(const std::string& fileName, const std::string& fragment) {
  // The fragment is set apart from the path, so a '#' in a file name stays part of the name.
  QUrl url = QUrl::fromLocalFile(QString::fromStdString(fileName));
  if (!fragment.empty()) url.setFragment(QString::fromStdString(fragment));
  QDesktopServices::openUrl(url);
}

}  // namespace

THelpPlaces ProgramHelpPlaces() {
  const std::string folder = GetExecutableFolder();
  // Only the last suffix is dropped: "app.1.exe" looks for "app.1.pht".
  const QString program = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
  return {folder + kHelpFolderName, folder + program.toStdString() + kPopupFileExtension};
}

std::string KeywordAnchor(const std::string& keyword) {
  std::string anchor;
  // Works byte by byte and does not merge dashes: "Zoom, In" gives "zoom--in", and a letter of two
  // UTF-8 bytes gives two dashes.
  for (const char c : keyword)
    anchor += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a')
              : (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ? c
                                                                 : '-';
  return anchor;
}

THelpViewer::THelpViewer(THelpPlaces places) : FPlaces(std::move(places)) {
  // The current holders must be saved before the registrations below replace them, as the
  // destructor puts them back.
  FPreviousViewer = &HelpViewer();
  FPreviousHelpPages = Registered<IHelpPages>();
  gInstance = this;
  SetHelpViewer(this);
  Register<IHelpPages>(this);
  // The popups wait for the start-up: a damaged file beside the program is reported in a message box, and the
  // built-in topics are used instead, so that it never stops the program from starting.
  InitializationManager().AddJob([this, alive = std::weak_ptr<int>(FAlive)] {
    // The job may run after the viewer is gone. The weak pointer expires with FAlive, so it is
    // checked before any member is used.
    if (alive.expired()) return;
    try {
      LoadPopups();
    } catch (const std::exception& error) {
      AdvMessageDlg(FPlaces.PopupFile + ":\n" + error.what() + ".", TMsgDlgType::mtWarning, {TMsgDlgBtn::mbOK});
      // With the name cleared, this and later LoadPopups calls take the built-in resource. The
      // message above needs the name, so it comes first. An error from the second load is not
      // caught here.
      FPlaces.PopupFile.clear();
      LoadPopups();
    }
  });
}

THelpViewer::~THelpViewer() {
  if (gInstance == this) gInstance = nullptr;
  // Gives back a registration only while this viewer still holds it; one that was replaced in the
  // meantime is left alone.
  if (&HelpViewer() == this) SetHelpViewer(FPreviousViewer);
  if (Registered<IHelpPages>() == this) Register<IHelpPages>(FPreviousHelpPages);
}

THelpViewer* THelpViewer::Instance() { return gInstance; }

void THelpViewer::ShowHelp(const std::string& topic) {
  const std::size_t hash = topic.find('#');
  // Without a '#', hash is npos and substr takes the whole topic. The anchor must be cut off
  // before the file test, since it is not part of the file name.
  const std::string file = FPlaces.HelpFolder + topic.substr(0, hash);
  if (!QFileInfo(QString::fromStdString(file)).isFile()) return;
  OpenFile(file, hash == std::string::npos ? std::string() : topic.substr(hash + 1));
}

void THelpViewer::ShowHelp(const std::string& helpFile, const std::string& topic) { OpenFile(helpFile, topic); }

void THelpViewer::ShowContents() { ShowHelp(kHelpContentsTopic); }

void THelpViewer::ShowIndex() { ShowHelp(kHelpIndexTopic); }

void THelpViewer::SearchKeyword(const std::string& keyword) {
  // KeywordAnchor turns a '#' in the keyword into '-', so ShowHelp splits at the one added here.
  ShowHelp(std::string(kHelpIndexTopic) + "#" + KeywordAnchor(keyword));
}

void THelpViewer::GetPopupInfo(int helpContext, std::string& helpText, std::string& helpKeyword) const {
  helpText = FPopups.GetTopic(helpContext);
  if (helpText.empty()) return;
  // Trimming comes first, so that white space after the final period does not make it look like a
  // gap between sentences.
  helpText = std::string(TrimControls(helpText));
  // The last sentence starts after the last period that white space and more text follow; a period at the very
  // end ends no sentence.
  std::size_t period = helpText.size();
  for (std::size_t i = helpText.size(); i-- > 0;)
    if (helpText[i] == '.' && i + 1 < helpText.size() && IsSentenceGap(helpText[i + 1])) {
      period = i;
      break;
    }
  // A text of a single sentence is not split, even if that sentence matches a link pattern.
  if (period == helpText.size()) return;
  std::size_t start = period + 1;
  while (start < helpText.size() && IsSentenceGap(helpText[start])) ++start;
  const std::string sentence = helpText.substr(start);
  for (std::size_t i = 0; i < FPopupLinkStartSentences.size(); ++i) {
    const std::string& head = FPopupLinkStartSentences[i];
    const std::string& tail = FPopupLinkEndSentences[i];
    // The length test keeps head and tail from overlapping and the subtraction below from wrapping
    // around. The first pattern that matches wins.
    if (sentence.size() < head.size() + tail.size() || sentence.compare(0, head.size(), head) != 0 ||
        sentence.compare(sentence.size() - tail.size(), tail.size(), tail) != 0)
      continue;
    // With the pattern "See also '$KEYWORD' in the help index.", the text "Sets the size. See also
    // 'Zoom' in the help index." gives the keyword "Zoom" and the text "Sets the size.", its
    // period kept by the resize.
    helpKeyword = sentence.substr(head.size(), sentence.size() - head.size() - tail.size());
    helpText.resize(period + 1);
    return;
  }
}

void THelpViewer::LoadPopups() {
  if (!FPlaces.PopupFile.empty() && QFileInfo(QString::fromStdString(FPlaces.PopupFile)).isFile()) {
    FPopups.LoadFromFile(FPlaces.PopupFile);
  } else {
    QFile resource(kPopupResource);
    if (!resource.open(QIODevice::ReadOnly)) throw EFOpenError(std::string("Cannot open ") + kPopupResource);
    QByteArray data = resource.readAll();
    TAccessMemoryStream stream(data.data(), data.size());
    FPopups.LoadFromStream(stream);
  }
  // Reached only after a successful load, so after an error the link sentences still belong to the
  // old topics.
  ReadLinkSentences();
}

void THelpViewer::ReadLinkSentences() {
  FPopupLinkStartSentences.clear();
  FPopupLinkEndSentences.clear();
  const std::string patterns = FPopups.GetTopic(kPopupLinkPatternsTopic);
  std::size_t begin = 0;
  while (begin < patterns.size()) {
    std::size_t end = patterns.find('\n', begin);
    if (end == std::string::npos) end = patterns.size();
    std::string line = patterns.substr(begin, end - begin);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // A line without the placeholder is no pattern and is skipped. Both parts are added together,
    // which keeps the two lists at equal length for GetPopupInfo.
    if (const std::size_t at = line.find(kKeywordPlaceholder); at != std::string::npos) {
      FPopupLinkStartSentences.push_back(line.substr(0, at));
      // The -1 leaves out the terminating zero: sizeof is 9 for the 8 characters of "$KEYWORD".
      FPopupLinkEndSentences.push_back(line.substr(at + sizeof kKeywordPlaceholder - 1));
    }
    begin = end + 1;
  }
}

void THelpViewer::ShowTextPopup(const std::string& text, QPoint) { ShowPopup(0, text); }

void THelpViewer::ShowContextPopup(int helpContext, QPoint) { ShowPopup(helpContext, {}); }

void THelpViewer::ShowPopup(int contextId, const std::string& text) {
  // Context 0 stands for "use the text", so a topic numbered 0 cannot be shown this way.
  const std::string shown = contextId != 0 ? FPopups.GetTopic(contextId) : text;
  if (shown.empty()) return;
  // A popup answers What's This mode's click, which ends the mode.
  QWhatsThis::leaveWhatsThisMode();
  if (!FPopup) FPopup = std::make_unique<THelpPopup>();
  // The position handed to the public calls is not used; the popup goes to where the pointer is
  // now.
  FPopup->Popup(shown, QCursor::pos());
}

}  // namespace zt
