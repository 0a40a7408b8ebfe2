/*
 * Lets a test play the file history, the browse dialogs and the editor windows by assigning
 * functions to members. A call arrives through the registered interface, and the override hands
 * its arguments to the member of the same name with "On" in front. References go through
 * unchanged, so a handler writes its answer straight into the caller's variables, while callbacks
 * and the preview context are moved on to it. The three classes share no state, so a test can
 * create just those it needs and set or replace handlers at any time between calls.
 */
#pragma once
// Test implementations of the formula editor's extension points (shell/EditorServices.h). Each registers itself
// while it lives, and the implementation registered before again afterwards; a call runs the handler the test set
// for it, or without one does nothing (and answers false, nullptr or an empty name: no editor window, no syntax
// sample).
//
// Main thread only.

#include <functional>
#include <memory>
#include <string>

#include "shell/EditorServices.h"
#include "shell/tests/support/ScopedRegistration.h"

namespace zt::test {

class TTestFileHistory final : public IFileHistory {
 public:
  TTestFileHistory() : FRegistration(this) {}

  // An empty std::function throws when called, so each override tests its handler first. A handler
  // that captures a test's locals by reference must not be called after those locals are gone.
  std::function<void(const std::string& fileName, const std::string& entry)> OnNotifyOpen;
  std::function<void()> OnNotifyOpenNew;
  std::function<void(QWidget& form, const std::string& fileName, const std::string& entry, const std::string& title)>
      OnNotifySave;
  std::function<void(QWidget& form)> OnNotifyClose;
  std::function<void(QWidget& form)> OnSetForm;
  std::function<void(const std::string& title)> OnSetTitle;
  std::function<void()> OnStart;
  std::function<void()> OnSave;
  std::function<void(TFileTypeId kind, const std::string& fileName, const std::string& entry,
                     const std::string& title, const std::string& inheritance)>
      OnNotifyFormulaOpen;
  // The handler receives onPick itself and can keep it, then call it later with a file name and an
  // entry to act as the user's choice. Without a handler the menu stays as it was and onPick is
  // dropped.
  std::function<void(TFileTypeId kind, QMenu& menu, const std::string& inheritance,
                     std::function<void(const std::string& fileName, const std::string& entry)> onPick)>
      OnFillFormulaMenu;
  std::function<void(QMenu& menu)> OnUpdateMenu;
  // A test that wants to announce a change has to store the callback it gets here, because this
  // class keeps no copy.
  std::function<void(QObject& owner, std::function<void()> changed)> OnSubscribeChanges;

  void NotifyOpen(const std::string& fileName, const std::string& entry) override {
    if (OnNotifyOpen) OnNotifyOpen(fileName, entry);
  }
  void NotifyOpenNew() override {
    if (OnNotifyOpenNew) OnNotifyOpenNew();
  }
  void NotifySave(QWidget& form, const std::string& fileName, const std::string& entry,
                  const std::string& title) override {
    if (OnNotifySave) OnNotifySave(form, fileName, entry, title);
  }
  void NotifyClose(QWidget& form) override {
    if (OnNotifyClose) OnNotifyClose(form);
  }
  void SetForm(QWidget& form) override {
    if (OnSetForm) OnSetForm(form);
  }
  void SetTitle(const std::string& title) override {
    if (OnSetTitle) OnSetTitle(title);
  }
  void Start() override {
    if (OnStart) OnStart();
  }
  void Save() override {
    if (OnSave) OnSave();
  }
  void NotifyFormulaOpen(TFileTypeId kind, const std::string& fileName, const std::string& entry,
                         const std::string& title, const std::string& inheritance) override {
    if (OnNotifyFormulaOpen) OnNotifyFormulaOpen(kind, fileName, entry, title, inheritance);
  }
  void FillFormulaMenu(TFileTypeId kind, QMenu& menu, const std::string& inheritance,
                       std::function<void(const std::string& fileName, const std::string& entry)> onPick) override {
    if (OnFillFormulaMenu) OnFillFormulaMenu(kind, menu, inheritance, std::move(onPick));
  }
  void UpdateMenu(QMenu& menu) override {
    if (OnUpdateMenu) OnUpdateMenu(menu);
  }
  void SubscribeChanges(QObject& owner, std::function<void()> changed) override {
    if (OnSubscribeChanges) OnSubscribeChanges(owner, std::move(changed));
  }

 private:
  // Declared last on purpose of order: the handlers above exist before the object is registered,
  // and the registration ends before they are destroyed. A new handler belongs above this member.
  TScopedRegistration<IFileHistory> FRegistration;
};

// Without a handler BrowseForEntry asks with the plain picker of shell/tests/support/StandInBrowseForEntry.h (unless
// StandInEntryPicker is off: then it cancels), the other dialogs cancel.
class TTestBrowseDialogs final : public IBrowseDialogs {
 public:
  TTestBrowseDialogs() : FRegistration(this) {}

  std::function<void()> OnOpenFiles;
  // Returning true means an entry was chosen, with fileName and entry overwritten by the handler;
  // false means the dialog was cancelled.
  std::function<bool(TFileTypeId fileType, std::string& fileName, std::string& entry)> OnBrowseForEntry;
  std::function<bool(TFileTypeId fileType, std::string& fileName, std::string& entry, const std::string& restriction,
                     bool replace, std::shared_ptr<const IPreviewContext> previewContext)>
      OnBrowseForRestrictedEntry;
  std::function<bool(std::string& fileName, std::string& entry, std::string& title, bool& saveFormulas)>
      OnBrowseSaveParameters;
  std::function<bool(std::string& fileName, std::string& entry, std::string& title, bool& saveColor,
                     bool& saveOpacity)>
      OnBrowseSaveGradient;
  std::function<std::string()> OnOpenImage;
  // Consulted only while OnBrowseForEntry is empty. Turn it off in a test where an unexpected
  // request must not open a picker and wait for input.
  bool StandInEntryPicker = true;

  void OpenFiles() override {
    if (OnOpenFiles) OnOpenFiles();
  }
  // Defined in the source file, which keeps the picker's header out of this one.
  bool BrowseForEntry(TFileTypeId fileType, std::string& fileName, std::string& entry) override;
  bool BrowseForRestrictedEntry(TFileTypeId fileType, std::string& fileName, std::string& entry,
                                const std::string& restriction, bool replace,
                                std::shared_ptr<const IPreviewContext> previewContext) override {
    // The && stops at an empty handler, so the call answers false and leaves fileName and entry
    // untouched.
    return OnBrowseForRestrictedEntry &&
           OnBrowseForRestrictedEntry(fileType, fileName, entry, restriction, replace, std::move(previewContext));
  }
  bool BrowseSaveParameters(std::string& fileName, std::string& entry, std::string& title,
                            bool& saveFormulas) override {
    return OnBrowseSaveParameters && OnBrowseSaveParameters(fileName, entry, title, saveFormulas);
  }
  bool BrowseSaveGradient(std::string& fileName, std::string& entry, std::string& title, bool& saveColor,
                          bool& saveOpacity) override {
    return OnBrowseSaveGradient && OnBrowseSaveGradient(fileName, entry, title, saveColor, saveOpacity);
  }
  // An empty name stands for a cancelled dialog, whether it comes from the handler or from its
  // absence.
  std::string OpenImage() override { return OnOpenImage ? OnOpenImage() : std::string(); }

 private:
  // Last member for the same reason as in the file history: no call can arrive through the
  // registration while a handler is not yet built or already destroyed.
  TScopedRegistration<IBrowseDialogs> FRegistration;
};

class TTestEditorWindows final : public IEditorWindows {
 public:
  TTestEditorWindows() : FRegistration(this) {}

  std::function<void()> OnShowBrowser;
  // The window pointer is passed back as the handler gave it. This class neither stores nor
  // deletes it, so the test has to settle who owns the window.
  std::function<TDocumentForm*(TFileTypeId fileType)> OnNewEditorWindow;
  std::function<TDocumentForm*(const std::string& fileName)> OnOpenInEditor;
  std::function<TDocumentForm*(const std::string& fileName)> OnFindEditorWindow;
  std::function<bool(TDocumentForm& editor, const std::string& entry)> OnSeek;
  std::function<void(TDocumentForm& editor, TCodePosition position)> OnSetCodePosition;
  std::function<void(const std::string& singleFileName)> OnUpdatePublicFormulas;
  // The sample belongs to the caller, so the handler has to make a new one for each call.
  std::function<std::unique_ptr<ISyntaxSample>(QWidget* parent, const QString& text)> OnCreateSyntaxSample;

  void ShowBrowser() override {
    if (OnShowBrowser) OnShowBrowser();
  }
  TDocumentForm* NewEditorWindow(TFileTypeId fileType) override {
    return OnNewEditorWindow ? OnNewEditorWindow(fileType) : nullptr;
  }
  TDocumentForm* OpenInEditor(const std::string& fileName) override {
    return OnOpenInEditor ? OnOpenInEditor(fileName) : nullptr;
  }
  TDocumentForm* FindEditorWindow(const std::string& fileName) override {
    return OnFindEditorWindow ? OnFindEditorWindow(fileName) : nullptr;
  }
  // False can mean that the handler did not find the entry or that none is set; a test that must
  // tell them apart should record the call in its handler.
  bool Seek(TDocumentForm& editor, const std::string& entry) override { return OnSeek && OnSeek(editor, entry); }
  void SetCodePosition(TDocumentForm& editor, TCodePosition position) override {
    if (OnSetCodePosition) OnSetCodePosition(editor, position);
  }
  void UpdatePublicFormulas(const std::string& singleFileName) override {
    if (OnUpdatePublicFormulas) OnUpdatePublicFormulas(singleFileName);
  }
  std::unique_ptr<ISyntaxSample> CreateSyntaxSample(QWidget* parent, const QString& text) override {
    return OnCreateSyntaxSample ? OnCreateSyntaxSample(parent, text) : nullptr;
  }

 private:
  // Kept below the handlers, as in the other two classes, so that it is built last and destroyed
  // first.
  TScopedRegistration<IEditorWindows> FRegistration;
};

// Ends the registration of the editor's implementations (after a test installed them).
void UnregisterEditorServices();

}  // namespace zt::test
