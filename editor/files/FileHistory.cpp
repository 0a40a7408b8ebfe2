/*
 * Keeps the recent documents and the recent formulas, most recent first, and builds their menus.
 * An opening runs through NotifyOpen or NotifyOpenNew, then SetForm and SetTitle, which act on the
 * front item only while FTopOpen is set; NotifySave and NotifyClose find their item by its window
 * instead. Closing stores the window's place and flags, which SetForm gives back at the next
 * opening. Start subscribes to the settings and loads; Save has to be called to store the lists,
 * as no change does so by itself. The formula lists change without telling the manager's
 * subscribers.
 */
#include "editor/files/FileHistory.h"

#include <QMenu>
#include <QRect>
#include <QWidget>

#include <algorithm>
#include <functional>

#include "controls/settings/UIConfigManager.h"
#include "controls/UIUtilities.h"
#include "editor/files/FileNames.h"
#include "foundation/desktop/DesktopServices.h"
#include "foundation/files/Paths.h"
#include "foundation/settings/SettingSerializer.h"
#include "platform/AsciiCase.h"
#include "shell/DocumentOpeners.h"
#include "shell/EditorServices.h"
#include "shell/fractal/FractalOpeners.h"

namespace zt {

namespace {

// These names are keys in the settings store: renamed, they leave the history stored so far
// unread.
constexpr const char* kSection = "FileHistory";
constexpr const char* kItemList = "Item";
constexpr int kFormulaListLength = 9;
constexpr int kPluginListLength = 128;
// Shown when the setting is not there (no settings manager, as in a tool run without the program).
constexpr int kDefaultMenuLength = 9;
// The widest file name caption of the Open Recent menu, in pixels of the general font.
constexpr int kRecentFileCaptionWidth = 150;

int MenuLength() {
  const TUIConfigManager* settings = UIConfigManager();
  return settings != nullptr ? settings->General().FileHistorySize() : kDefaultMenuLength;
}

// Removes the items of a menu that is rebuilt. They go once control returns to the event loop: the menu may be
// rebuilt while one of its items is being triggered (the document it opens joins the history).
void ClearMenu(QMenu& menu) {
  // actions() returns a list of its own, so removing from the menu does not disturb the loop.
  for (QAction* action : menu.actions()) {
    menu.removeAction(action);
    if (action->parent() == &menu) action->deleteLater();
  }
}

void AddEmptyItem(QMenu& menu) { menu.addAction("(Empty)")->setEnabled(false); }

// A window's DPI for the conversions between its pixels and 96-DPI units.
class TWidgetDpi : public IDpiControl {
 public:
  explicit TWidgetDpi(const QWidget& widget) : FWidget(widget) {}
  std::int32_t CurrentPixelsPerInch() const override { return FWidget.logicalDpiX(); }

 private:
  const QWidget& FWidget;
};

// Reads a list into Items, keeping the first Limit; writes Items.
template <class TItem>
void SerializeItems(TStructuredSerializer& s, const std::string& name, std::vector<std::unique_ptr<TItem>>& items,
                    std::size_t limit, const std::function<std::unique_ptr<TItem>(TStructuredSerializer&)>& read) {
  s.SerializeList(name, [&](TSerializeListAction action, TStructuredSerializer* item, std::int32_t index,
                            std::int32_t& count) {
    switch (action) {
      case TSerializeListAction::slClear:
        items.clear();
        break;
      case TSerializeListAction::slRead:
        // Items past Limit are skipped; the lists are kept most recent first, so it is the oldest
        // that are lost.
        if (items.size() < limit) items.push_back(read(*item));
        break;
      case TSerializeListAction::slGetCount:
        count = static_cast<std::int32_t>(items.size());
        break;
      case TSerializeListAction::slWrite:
        items[static_cast<std::size_t>(index)]->Serialize(*item);
        break;
    }
  });
}

}  // namespace

// ---- TFileHistoryItem ----

void TFileHistoryItem::Serialize(TStructuredSerializer& s) {
  // Each value goes in as the present one and is replaced by what comes back, so the same lines
  // serve reading and writing. The last argument equals the field's initial value.
  FFileName = s.SerializeString("FileName", FFileName, "");
  FEntry = s.SerializeString("Entry", FEntry, "");
  FTitle = s.SerializeString("Title", FTitle, "");
  FFlags = s.SerializeInteger("Flags", FFlags, -1);
  FWindow.Left = s.SerializeInteger("Left", FWindow.Left, 0);
  FWindow.Top = s.SerializeInteger("Top", FWindow.Top, 0);
  FWindow.Right = s.SerializeInteger("Right", FWindow.Right, 0);
  FWindow.Bottom = s.SerializeInteger("Bottom", FWindow.Bottom, 0);
}

// ---- TFormulaHistoryItem ----

TFormulaHistoryItem::TFormulaHistoryItem(std::string fileName, std::string entry, std::string title,
                                         std::string inheritance)
    : FEntry(std::move(entry)),
      FFileName(std::move(fileName)),
      FInheritance(std::move(inheritance)),
      FTitle(std::move(title)) {}

TFormulaHistoryItem::TFormulaHistoryItem(TStructuredSerializer& serializer) { Serialize(serializer); }

void TFormulaHistoryItem::Serialize(TStructuredSerializer& s) {
  FFileName = s.SerializeString("FileName", FFileName, "");
  FEntry = s.SerializeString("Entry", FEntry, "");
  FTitle = s.SerializeString("Title", FTitle, "");
  FInheritance = s.SerializeString("Inheritance", FInheritance, "");
}

// ---- TFormulaMenuItem ----

TFormulaMenuItem::TFormulaMenuItem(IFormulaHistoryListener* listener, const TFormulaHistoryItem& item,
                                   QObject* parent)
    : QAction(parent), FListener(listener), FHistoryItem(item) {
  connect(this, &QAction::triggered, this, [this] {
    if (FListener != nullptr) FListener->FormulaHistoryClick(FHistoryItem);
  });
}

// ---- TFormulaHistoryList ----

void TFormulaHistoryList::NotifyOpen(const std::string& fileName, const std::string& entry, const std::string& title,
                                     const std::string& inheritance) {
  const auto same = std::find_if(FItems.begin(), FItems.end(), [&](const auto& item) {
    return SameFileName(item->FileName(), fileName) && SameTextAscii(item->Entry(), entry) &&
           SameTextAscii(item->Inheritance(), inheritance);
  });
  if (same != FItems.end()) {
    // Moves the match to the front and those before it back by one: A B C with C picked becomes C
    // A B. Only the pointers move, the items stay where they are in memory, so references held by
    // menu items still hold.
    std::rotate(FItems.begin(), same, same + 1);
    return;
  }
  if (Count() >= FMaxCount) FItems.pop_back();
  FItems.insert(FItems.begin(), std::make_unique<TFormulaHistoryItem>(fileName, entry, title, inheritance));
}

void TFormulaHistoryList::UpdateMenu(QMenu& menu, IFormulaHistoryListener* listener,
                                     const std::string& inheritance) const {
  menu.clear();
  const int length = MenuLength();
  const bool transformations = FId == TFileTypeId::fiTransform;
  int shown = 0;
  for (const auto& item : FItems) {
    // Counts shown items only, so formulas of another base class take no place in the menu.
    if (shown >= length) break;
    if (!SameTextAscii(item->Inheritance(), inheritance)) continue;
    auto* action = new TFormulaMenuItem(listener, *item, &menu);
    action->setText(QString::fromStdString((transformations ? "Add " : "") + item->Title()));
    action->setStatusTip(QString::asprintf("%s '%s' in '%s'.", transformations ? "Adds" : "Selects",
                                           item->Title().c_str(),
                                           EncodeSpecialFolderPath(item->FileName()).c_str()));
    menu.addAction(action);
    ++shown;
  }
  if (shown == 0) AddEmptyItem(menu);
}

void TFormulaHistoryList::Serialize(TStructuredSerializer& s) {
  SerializeItems<TFormulaHistoryItem>(s, FileTypeList().FileTypes(FId).EntryCaption(), FItems,
                                      static_cast<std::size_t>(FMaxCount), [](TStructuredSerializer& item) {
                                        return std::make_unique<TFormulaHistoryItem>(item);
                                      });
}

// ---- TFileHistoryManager ----

TFileHistoryManager::TFileHistoryManager() {
  using enum TFileTypeId;
  // These five lists are the only ones FormulaList can return. None is removed later, so a pointer
  // to one holds as long as the manager does.
  for (const TFileTypeId id : {fiTransform, fiFormula, fiInside, fiOutside})
    FFormulaLists.push_back(std::make_unique<TFormulaHistoryList>(id, kFormulaListLength));
  FFormulaLists.push_back(std::make_unique<TFormulaHistoryList>(fiClass, kPluginListLength));
}

TFileHistoryManager::~TFileHistoryManager() {
  if (FSubscribed && UIConfigManager() != nullptr)
    UIConfigManager()->Unsubscribe(TNotifyEvent::Of<&TFileHistoryManager::SettingsChanged>(this));
}

TFileHistoryItem& TFileHistoryManager::AddItem(const std::string& fileName, const std::string& entry) {
  auto same = FList.end();
  // Two untitled documents are different ones, so a pair of empty names matches nothing; an empty
  // file name with an entry does match, as for a browser's key.
  if (!fileName.empty() || !entry.empty()) {
    same = std::find_if(FList.begin(), FList.end(), [&](const auto& item) {
      return SameFileName(item->FileName(), fileName) && SameTextAscii(item->Entry(), entry);
    });
  }
  if (same == FList.end()) {
    FList.insert(FList.begin(), std::make_unique<TFileHistoryItem>(fileName, entry));
    // The new item is in front, so the thirty-third and last one drops out.
    if (FList.size() > kMaxItems) FList.resize(kMaxItems);
  } else {
    std::rotate(FList.begin(), same, same + 1);
  }
  TFileHistoryItem& top = *FList.front();
  // Frees the item for SetForm, which binds only an item without a window. A reused item loses its
  // former window here but keeps its rectangle, flags and title.
  top.FForm = nullptr;
  FTopOpen = true;
  return top;
}

// FForm turns null by itself when its window is destroyed, so no stale address is compared.
std::vector<std::unique_ptr<TFileHistoryItem>>::iterator TFileHistoryManager::ItemOf(const QWidget& form) {
  return std::find_if(FList.begin(), FList.end(), [&form](const auto& item) { return item->Form() == &form; });
}

void TFileHistoryManager::NotifyOpen(const std::string& fileName, const std::string& entry) {
  AddItem(fileName, entry);
  Changed();
}

void TFileHistoryManager::NotifyOpenNew() {
  AddItem("", "");
  Changed();
}

void TFileHistoryManager::SetForm(QWidget& form) {
  if (!FTopOpen || FList.empty()) return;
  TFileHistoryItem& top = *FList.front();
  // Already bound: a further window made during the same opening gets neither the item nor its
  // rectangle.
  if (top.Form() != nullptr) return;
  top.FForm = &form;
  const TRect& stored = top.Window();
  // Empty until the document's first close; the window then keeps the place it has.
  if (stored.Left < stored.Right && stored.Top < stored.Bottom) {
    const TWidgetDpi dpi(form);
    TRect rect = ScaleRect(&dpi, stored);
    FitRectToMonitors(rect);
    form.setGeometry(QRect(rect.Left, rect.Top, rect.Right - rect.Left, rect.Bottom - rect.Top));
  }
  // Passed on even when none were stored, so the owner has to cope with -1.
  if (auto* owner = dynamic_cast<IFileHistoryFlagsOwner*>(&form)) owner->SetFlags(top.Flags());
}

void TFileHistoryManager::SetTitle(const std::string& title) {
  // Once the front window has closed, the front item is no longer the document being loaded, so a
  // late title is dropped.
  if (!FTopOpen || FList.empty()) return;
  FList.front()->FTitle = title;
  Changed();
}

void TFileHistoryManager::NotifySave(QWidget& form, const std::string& fileName, const std::string& entry,
                                     const std::string& title) {
  const auto item = ItemOf(form);
  if (item == FList.end()) return;
  // Nothing new to list, so the order and the subscribers are left alone; a title changed only in
  // case counts as the same.
  if (SameFileName((*item)->FileName(), fileName) && SameTextAscii((*item)->Entry(), entry) &&
      SameTextAscii((*item)->Title(), title))
    return;
  // Has to come before AddItem. If only the title changed, AddItem takes the same item and clears
  // its window, and NotifyClose would no longer find it. NotifyClose may also clear FTopOpen,
  // which AddItem sets again. The iterator above may be invalid from here on.
  NotifyClose(form);
  TFileHistoryItem& saved = AddItem(fileName, entry);
  saved.FTitle = title;
  // Bound here and not through SetForm, which would move the open window to a stored rectangle.
  saved.FForm = &form;
  Changed();
}

void TFileHistoryManager::NotifyClose(QWidget& form) {
  const auto item = ItemOf(form);
  if (item == FList.end()) return;
  const bool first = item == FList.begin();
  TFileHistoryItem& closing = **item;
  if (!closing.FileName().empty() || !closing.Entry().empty()) {
    // The rectangle the window returns to from maximised or minimised; offscreen also the exact one.
    const QRect normal = form.normalGeometry().isValid() ? form.normalGeometry() : form.geometry();
    // The right and bottom edges are exclusive, as SetForm takes the width as Right - Left.
    // QRect::right() is one less: left 100 and width 800 give 900 here, 899 there.
    const TRect rect{normal.left(), normal.top(), normal.left() + normal.width(), normal.top() + normal.height()};
    const TWidgetDpi dpi(form);
    closing.FWindow = UnscaleRect(&dpi, rect);
    closing.FForm = nullptr;
    auto* owner = dynamic_cast<IFileHistoryFlagsOwner*>(&form);
    closing.FFlags = owner != nullptr ? owner->GetFlags() : -1;
  } else {
    // An untitled document cannot be reopened, so its item goes. Only this branch tells the
    // subscribers, since closing changes nothing in the menu text of a kept item.
    FList.erase(item);
    Changed();
  }
  // From now until the next opening SetForm and SetTitle do nothing.
  if (first) FTopOpen = false;
}

void TFileHistoryManager::UpdateMenu(QMenu& menu) const {
  ClearMenu(menu);
  const int length = MenuLength();
  int number = 0;
  for (const auto& item : FList) {
    // Untitled documents and windows kept under a key (the browsers) take no number.
    if (item->FileName().empty()) continue;
    if (number >= length) break;
    ++number;
    const std::string portable = EncodeSpecialFolderPath(item->FileName());
    auto* action = new QAction(&menu);
    if (!item->Entry().empty()) {
      const std::string& title = item->Title().empty() ? item->Entry() : item->Title();
      action->setText(QString::asprintf("&%d %s", number, title.c_str()));
      action->setStatusTip(QString::asprintf("Opens '%s' in '%s'.", title.c_str(), portable.c_str()));
    } else {
      action->setText(
          QString::asprintf("&%d %s", number, ShortenPathToWidth(portable, kRecentFileCaptionWidth).c_str()));
      action->setStatusTip(QString::asprintf("Opens '%s'.", portable.c_str()));
    }
    // The names are copied, as the item may be gone when the action is triggered, and opening a
    // document changes the list itself.
    QObject::connect(action, &QAction::triggered, action, [fileName = item->FileName(), entry = item->Entry()] {
      if (entry.empty())
        OpenFileByType(fileName);
      else
        OpenParameters(fileName, entry);
    });
    menu.addAction(action);
  }
  if (number == 0) AddEmptyItem(menu);
}

TFormulaHistoryList* TFileHistoryManager::FormulaList(TFileTypeId id) {
  for (const auto& list : FFormulaLists)
    if (list->Id() == id) return list.get();
  return nullptr;
}

// The menu length is among the settings; subscribers can refill their menus with it.
void TFileHistoryManager::SettingsChanged(TObject*) { Changed(); }

void TFileHistoryManager::Start() {
  if (!FSubscribed && UIConfigManager() != nullptr) {
    UIConfigManager()->Subscribe(TNotifyEvent::Of<&TFileHistoryManager::SettingsChanged>(this));
    FSubscribed = true;
  }
  Load();
}

void TFileHistoryManager::Load() {
  if (UIConfigManager() == nullptr) return;
  Serialize(UIConfigManager()->AutoReader(kSection)->GetSerializer());
  // The items just read have no windows, so none may be bound or titled before the next opening.
  FTopOpen = false;
  Changed();
}

void TFileHistoryManager::Save() {
  if (UIConfigManager() == nullptr) return;
  Serialize(UIConfigManager()->AutoWriter(kSection)->GetSerializer());
}

void TFileHistoryManager::Serialize(TStructuredSerializer& s) {
  // An edited store may hold any number of items: as many are read as opening documents would keep.
  SerializeItems<TFileHistoryItem>(s, kItemList, FList, kMaxItems, [](TStructuredSerializer& item) {
    auto read = std::make_unique<TFileHistoryItem>("", "");
    read->Serialize(item);
    return read;
  });
  // The formula lists go into the same section, each under its kind's caption.
  for (const auto& list : FFormulaLists) list->Serialize(s);
}

TFileHistoryManager& FileHistoryManager() {
  // Never destroyed: the settings manager it subscribes to may be gone before static objects are.
  static auto* manager = new TFileHistoryManager;
  return *manager;
}

}  // namespace zt
