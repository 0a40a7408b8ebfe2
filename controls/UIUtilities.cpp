/*
 * Most of these helpers are thin steps between std::string and Qt, and they share no state. The
 * path repair is the layered part: CorrectPathCase cuts a path at its separators and passes each
 * piece, with the already corrected text before it, to CorrectPathComponentCase, which looks it up
 * in a sorted listing of that folder. The caption and window helpers ask the live Qt widgets on
 * each call, so there is no cache to keep in step.
 */
#include "controls/UIUtilities.h"

#include <dirent.h>

#include <QAction>
#include <QApplication>
#include <QFontMetrics>
#include <QScreen>
#include <QStorageInfo>
#include <QWidget>
#include <algorithm>
#include <set>
#include <vector>

#include "platform/AsciiCase.h"

namespace zt {
namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// The entry names of Folder in name order; empty when it cannot be read.
std::vector<std::string> SortedEntries(const std::string& folder) {
  std::vector<std::string> names;
  DIR* directory = ::opendir(folder.empty() ? "." : folder.c_str());
  if (directory == nullptr) return names;
  while (const dirent* entry = ::readdir(directory)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(directory);
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

std::string UniqueFormCaption(const std::string& base) {
  std::set<std::string> captions;
  for (const QWidget* widget : QApplication::topLevelWidgets()) captions.insert(widget->windowTitle().toStdString());
  // With windows captioned "Doc1" and "Doc3" and the base "Doc", this tries Doc1 and returns Doc2.
  // Nothing reserves the name: a second call before a window takes the caption returns the same
  // one.
  for (int n = 1;; ++n) {
    std::string caption = base + std::to_string(n);
    if (captions.count(caption) == 0) return caption;
  }
}

std::string CorrectPathComponentCase(const std::string& prefix, const std::string& component) {
  // Only the first piece of a relative path arrives without a prefix. After a leading separator
  // the prefix is "/", so "c:" is then looked up like any other entry.
  if (prefix.empty() && component.size() > 1 && component[1] == ':') {
    std::string drive = component;
    if (drive[0] >= 'a' && drive[0] <= 'z') drive[0] = static_cast<char>(drive[0] - 'a' + 'A');
    return drive;
  }
  if (component.empty() || component == "." || component == "..") return component;
  // readdir gives no particular order, so the sorting is what fixes the choice: for "readme" with
  // both "Readme" and "README" on disk, "README" wins, as capitals sort first.
  const std::vector<std::string> names = SortedEntries(prefix);
  if (std::find(names.begin(), names.end(), component) != names.end()) return component;
  for (const std::string& name : names)
    if (SameTextAscii(name, component)) return name;
  return component;
}

std::string CorrectPathCase(const std::string& path) {
  std::string result;
  std::size_t start = 0;
  if (!path.empty() && IsSeparator(path[0])) {
    result = "/";
    start = 1;
  }
  while (true) {
    std::size_t end = start;
    while (end < path.size() && !IsSeparator(path[end])) ++end;
    // The folder searched is the corrected text so far, since a case-sensitive disk would not open
    // the misspelled one. "docs\readme.TXT" becomes "Docs", then "Docs/ReadMe.txt", if the disk
    // spells them so.
    result += CorrectPathComponentCase(result, path.substr(start, end - start));
    // After a trailing separator one more round runs with an empty component, which comes back
    // unchanged, so "a/" stays "a/"; doubled separators survive the same way.
    if (end == path.size()) return result;
    result += '/';
    start = end + 1;
  }
}

TModalResult AskSaveChanges(const std::string& name) {
  return AdvMessageDlgEx("Save changes to '" + name + "'?", TMsgDlgType::mtConfirmation,
                         {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo, TMsgDlgBtn::mbCancel}, {"&Save", "Do&n't save"});
}

std::string ShortenPathToWidth(const std::string& path, int maxWidth) {
  const QFontMetrics metrics(QApplication::font());
  return metrics.elidedText(QString::fromStdString(path), Qt::ElideMiddle, maxWidth).toStdString();
}

int ScreenColorDepth() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen != nullptr ? screen->depth() : 0;
}

std::string DriveDisplayName(const std::string& mountPoint) {
  return QStorageInfo(QString::fromStdString(mountPoint)).displayName().toStdString();
}

std::unique_ptr<QAction> NewImageMenuItem(const std::string& caption, const std::string& hint,
                                          std::function<void()> onClick, const QKeySequence& shortCut, int imageIndex) {
  auto item = std::make_unique<QAction>(QString::fromStdString(caption));
  item->setShortcut(shortCut);
  item->setCheckable(false);
  item->setEnabled(true);
  // An empty function is not connected, because calling it would throw. The connection has no
  // context object and lasts as long as the item, so whatever onClick refers to must live that
  // long too.
  if (onClick) QObject::connect(item.get(), &QAction::triggered, std::move(onClick));
  item->setProperty("imageIndex", imageIndex);
  item->setStatusTip(QString::fromStdString(hint));
  return item;
}

void PostFormMessage(QWidget& control, std::function<void()> message) {
  // Testing the attribute leaves the window alone, whereas asking for winId() would create it.
  if (!control.testAttribute(Qt::WA_WState_Created)) return;
  // Queued on the control: Qt drops the call when the control is destroyed before it runs.
  QMetaObject::invokeMethod(&control, std::move(message), Qt::QueuedConnection);
}

void SetFormCaption(QWidget& form, const std::string& title, const std::string& detail) {
  const QString caption = QString::fromStdString(detail.empty() ? title : title + " - " + detail);
  if (form.windowTitle() != caption) form.setWindowTitle(caption);
}

}  // namespace zt
