#pragma once
// Small routines the windows share: unique captions for new documents, paths in their on-disk letter case, the
// question whether to save changes, paths shortened for menus, drive names, menu items, posting to a window only
// when it exists, and captions made of a title and a detail.
//
// Main thread only.

#include <QKeySequence>
#include <functional>
#include <memory>
#include <string>

#include "controls/MessageDialogs.h"

class QAction;
class QWidget;

namespace zt {

// Base followed by the smallest number n >= 1 that no window of the application has as its caption.
std::string UniqueFormCaption(const std::string& base);

// Path with every component as the disk spells it: the exact entry when there is one, else the first in name order
// equal without regard to case; components that name nothing stay as they are. '/' and '\' separate, the result
// joins with '/', a leading separator is the root and a trailing one is kept.
std::string CorrectPathCase(const std::string& path);
// One component below Prefix (a folder path ending in '/', or empty for the current folder); "c:" without a prefix
// is a drive and only gets its letter upper-cased.
std::string CorrectPathComponentCase(const std::string& prefix, const std::string& component);

// "Save changes to 'Name'?" with "&Save", "Do&n't save" and Cancel: mrYes, mrNo or mrCancel.
TModalResult AskSaveChanges(const std::string& name);

// Path with an ellipsis in its middle so that it fits MaxWidth pixels in the general font.
std::string ShortenPathToWidth(const std::string& path, int maxWidth);

// Bits per pixel of the primary screen.
int ScreenColorDepth();

// The name the desktop shows for the file system mounted at MountPoint.
std::string DriveDisplayName(const std::string& mountPoint);

// A menu command, enabled and unchecked; ImageIndex is kept in the action's "imageIndex" property for the menu's
// image list. The caller owns it.
std::unique_ptr<QAction> NewImageMenuItem(const std::string& caption, const std::string& hint,
                                          std::function<void()> onClick, const QKeySequence& shortCut, int imageIndex);

// Runs Message on the main thread later, but only when Control's native window exists now; it is dropped when
// Control goes first. The window is never created for it.
void PostFormMessage(QWidget& control, std::function<void()> message);

// "Title - Detail", or Title alone for an empty Detail; assigned only when it differs.
void SetFormCaption(QWidget& form, const std::string& title, const std::string& detail);

}  // namespace zt
