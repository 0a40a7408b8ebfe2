#pragma once
// What the user opened recently: the documents (fractal files, parameter entries, files in the editor, browser
// windows by name) with the window rectangle and flags each had when it closed, so that reopening restores them;
// the recent formulas of each kind (transformations, formulas, inside and outside colorings, plug-ins by base
// class) behind the "recent" menus. Stored in the settings section "FileHistory".
//
// One manager per process (FileHistoryManager()), made on first use. Main thread only.

#include <QAction>
#include <QPointer>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/files/FileTypes.h"
#include "foundation/NotificationManager.h"
#include "foundation/images/BackingBitmap.h"

class QMenu;
class QWidget;

namespace zt {

class TStructuredSerializer;

// One recent document.
class TFileHistoryItem {
 public:
  TFileHistoryItem(std::string fileName, std::string entry) : FEntry(std::move(entry)), FFileName(std::move(fileName)) {}

  // The entry in the file; empty for a whole file. With an empty file name, the key of a window that shows no
  // file ("Browser:" and the browser's name).
  const std::string& Entry() const { return FEntry; }
  // Empty for a document never saved.
  const std::string& FileName() const { return FFileName; }
  // Handed over by the window at its close; -1 when none were stored.
  std::int32_t Flags() const { return FFlags; }
  // The open window that shows the document; nullptr when none does.
  QWidget* Form() const { return FForm; }
  const std::string& Title() const { return FTitle; }
  // The window's normal rectangle at its last close in 96-DPI units; all zero for none.
  const TRect& Window() const { return FWindow; }

  void Serialize(TStructuredSerializer& serializer);

 private:
  friend class TFileHistoryManager;

  std::string FEntry;
  std::string FFileName;
  std::int32_t FFlags = -1;
  QPointer<QWidget> FForm;
  std::string FTitle;
  TRect FWindow{};
};

// One recent formula. Inheritance is the base class a plug-in parameter asked for; empty for the other kinds.
class TFormulaHistoryItem {
 public:
  TFormulaHistoryItem(std::string fileName, std::string entry, std::string title, std::string inheritance);
  explicit TFormulaHistoryItem(TStructuredSerializer& serializer);

  const std::string& Entry() const { return FEntry; }
  const std::string& FileName() const { return FFileName; }
  const std::string& Inheritance() const { return FInheritance; }
  const std::string& Title() const { return FTitle; }

  void Serialize(TStructuredSerializer& serializer);

 private:
  std::string FEntry;
  std::string FFileName;
  std::string FInheritance;
  std::string FTitle;
};

// A window that shows recent-formula menus: told which formula the user picked.
class IFormulaHistoryListener {
 public:
  virtual void FormulaHistoryClick(const TFormulaHistoryItem& item) = 0;

 protected:
  ~IFormulaHistoryListener() = default;
};

// An item of a recent-formula menu; its hint is the status tip. Triggering it tells the listener, when there is
// one. The history item belongs to the list and is valid until the list changes.
class TFormulaMenuItem : public QAction {
  Q_OBJECT

 public:
  TFormulaMenuItem(IFormulaHistoryListener* listener, const TFormulaHistoryItem& item, QObject* parent);

  IFormulaHistoryListener* Listener() const { return FListener; }

 private:
  IFormulaHistoryListener* FListener;
  const TFormulaHistoryItem& FHistoryItem;
};

// The recent formulas of one kind, most recent first, at most MaxCount.
class TFormulaHistoryList {
 public:
  TFormulaHistoryList(TFileTypeId id, int maxCount) : FId(id), FMaxCount(maxCount) {}

  TFileTypeId Id() const { return FId; }
  int MaxCount() const { return FMaxCount; }
  int Count() const { return static_cast<int>(FItems.size()); }
  const TFormulaHistoryItem& Items(int index) const { return *FItems[static_cast<std::size_t>(index)]; }

  // A formula of this kind was chosen: one already listed (same file, entry and inheritance, ignoring case) moves
  // to the front with its old title; a new one goes in front, the oldest dropping out of a full list.
  void NotifyOpen(const std::string& fileName, const std::string& entry, const std::string& title,
                  const std::string& inheritance);
  // Fills Menu with the recent formulas of Inheritance (ignoring case), at most the "FileHistorySize" setting;
  // the disabled "(Empty)" when there are none.
  void UpdateMenu(QMenu& menu, IFormulaHistoryListener* listener, const std::string& inheritance) const;
  // The list named after its kind's entry caption; read lists keep at most MaxCount items.
  void Serialize(TStructuredSerializer& serializer);

 private:
  TFileTypeId FId;
  std::vector<std::unique_ptr<TFormulaHistoryItem>> FItems;
  int FMaxCount;
};

class TFileHistoryManager : public TNotificationManager {
 public:
  static constexpr int kMaxItems = 32;

  TFileHistoryManager();
  ~TFileHistoryManager() override;
  TFileHistoryManager(const TFileHistoryManager&) = delete;
  TFileHistoryManager& operator=(const TFileHistoryManager&) = delete;

  int Count() const { return static_cast<int>(FList.size()); }
  const TFileHistoryItem& Items(int index) const { return *FList[static_cast<std::size_t>(index)]; }
  // The first item's window is (still) open.
  bool TopOpen() const { return FTopOpen; }

  // A document is being opened from a file or an entry of a file: its item goes on top.
  void NotifyOpen(const std::string& fileName, const std::string& entry);
  // A new untitled document is being opened: a fresh item goes on top.
  void NotifyOpenNew();
  // The window of the document just opened, while it is made: bound to the top item, which gives it its stored
  // rectangle (moved onto a monitor) and, when it takes them, its flags.
  void SetForm(QWidget& form);
  // The title of the document just loaded, while its window is still open.
  void SetTitle(const std::string& title);
  // The document of Form was saved, perhaps under another file, entry or title: the old item stays (or goes,
  // when untitled), the new one comes on top.
  void NotifySave(QWidget& form, const std::string& fileName, const std::string& entry, const std::string& title);
  // Form closes (or is about to show another document): its item keeps the window's normal rectangle and flags;
  // the item of an untitled document goes.
  void NotifyClose(QWidget& form);

  // Fills an Open Recent menu: the documents with a file, most recent first, numbered "&1" on up to the
  // "FileHistorySize" setting; an entry shows its title (or its name), a file its path in portable form, shortened
  // to fit the menu. A click opens the entry in a fractal window or the file by its kind. The disabled "(Empty)"
  // when none is shown.
  void UpdateMenu(QMenu& menu) const;

  // The list of a kind (transformation, formula, inside, outside coloring, class); nullptr for other kinds.
  TFormulaHistoryList* FormulaList(TFileTypeId id);

  // Subscribes to the user interface's settings (a change tells this manager's subscribers), then loads.
  void Start();
  void Load();
  void Save();
  void Serialize(TStructuredSerializer& serializer);

 private:
  // The item of FileName and Entry on top (a new one when none matches or both are empty).
  TFileHistoryItem& AddItem(const std::string& fileName, const std::string& entry);
  std::vector<std::unique_ptr<TFileHistoryItem>>::iterator ItemOf(const QWidget& form);
  void SettingsChanged(TObject* sender);
  void Changed() { Notify(); }

  std::vector<std::unique_ptr<TFormulaHistoryList>> FFormulaLists;
  std::vector<std::unique_ptr<TFileHistoryItem>> FList;
  bool FTopOpen = false;
  bool FSubscribed = false;
};

TFileHistoryManager& FileHistoryManager();

}  // namespace zt
