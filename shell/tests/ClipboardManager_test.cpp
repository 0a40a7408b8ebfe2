#include "shell/desktop/ClipboardManager.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <string>

#include "controls/widgets/AdvEdit.h"
#include "controls/animation/AnimationSubject.h"
#include "controls/widgets/EditMenu.h"

namespace zt {
namespace {

using enum TClipboardFormat;

// A manager of its own whose classifications are counted, and a subscriber that counts notifications.
class ClipboardManagerTest : public ::testing::Test {
 protected:
  void SetUp() override { QGuiApplication::clipboard()->clear(); }
  void TearDown() override {
    FManager.Unsubscribe(TNotifyEvent::Of<&ClipboardManagerTest::Changed>(this));
    QGuiApplication::clipboard()->clear();
  }
  void Subscribe() { FManager.Subscribe(TNotifyEvent::Of<&ClipboardManagerTest::Changed>(this)); }
  void Changed(TObject* sender) {
    EXPECT_EQ(sender, &FManager);
    ++FNotifications;
  }
  // Text put there by another program (or a control that does not report its copy).
  static void CopyFromOutside(const std::string& text) { QGuiApplication::clipboard()->setText(QString::fromStdString(text)); }

  int FClassifications = 0;
  int FNotifications = 0;
  TClipboardManager FManager{[this](std::string_view text) {
    ++FClassifications;
    return ClassifyClipboardText(text);
  }};
};

TEST_F(ClipboardManagerTest, ClassifiesEachClipboardChangeOnce) {
  EXPECT_EQ(FManager.Format(), cfNothing);
  const int before = FClassifications;
  CopyFromOutside("1/2");
  for (int i = 0; i < 100; ++i) ASSERT_EQ(FManager.Format(), cfComplex);
  EXPECT_TRUE(FManager.CanPasteComplex());
  EXPECT_FALSE(FManager.CanPasteColor());
  EXPECT_EQ(FClassifications, before + 1);
  CopyFromOutside("$FF");
  EXPECT_TRUE(FManager.CanPasteColor());
  EXPECT_TRUE(FManager.CanPaste());
  EXPECT_EQ(FClassifications, before + 2);
}

TEST_F(ClipboardManagerTest, WhatTheProgramCopiesIsNotReadBack) {
  Subscribe();
  FManager.SetContents("Copied {\r\nlayer:\r\n}\r\n", cfLayer);
  EXPECT_EQ(FManager.Format(), cfLayer);
  EXPECT_EQ(FClassifications, 1);
  EXPECT_EQ(FNotifications, 1);
  EXPECT_EQ(FManager.Contents(), "Copied {\r\nlayer:\r\n}\r\n");
  // Code the program copied keeps the format it was given although the text alone reads as cfCode.
  FManager.SetContents("Shift {\r\ntransform:\r\n}\r\n", cfTransformCode);
  EXPECT_EQ(FManager.Format(), cfTransformCode);
  EXPECT_EQ(FClassifications, 1);
}

TEST_F(ClipboardManagerTest, NotifiesWhenTheFormatChangesAndForEveryFileList) {
  Subscribe();
  FManager.SetContents("Files {\r\nfiles:\r\n}\r\n", cfFiles);
  FManager.SetContents("Files {\r\nfiles:\r\n}\r\n", cfFiles);
  EXPECT_EQ(FNotifications, 2);
  FManager.SetContents("Copied {\r\nfractal:\r\n}\r\n", cfFractal);
  FManager.SetContents("Copied {\r\nfractal:\r\n}\r\n", cfFractal);
  EXPECT_EQ(FNotifications, 3);
  // Changes from outside are heard of when someone asks.
  CopyFromOutside("word");
  EXPECT_EQ(FManager.Format(), cfText);
  CopyFromOutside("word");
  EXPECT_EQ(FManager.Format(), cfText);
  EXPECT_EQ(FNotifications, 4);
  // The animated controls report the colours and complex numbers they copy.
  CopyFromOutside("12");
  FManager.ColorCopied();
  CopyFromOutside("1/2");
  FManager.ComplexCopied();
  EXPECT_EQ(FNotifications, 6);
  EXPECT_EQ(FClassifications, 3);
  // An edit reports its copy; the manager reads the clipboard then.
  CopyFromOutside("");
  FManager.ClipboardChanged();
  EXPECT_EQ(FNotifications, 7);
  EXPECT_FALSE(FManager.CanPaste());
}

TEST_F(ClipboardManagerTest, AChangeFromOutsideIsClassifiedAndToldWithoutAQuestion) {
  FManager.Format();
  Subscribe();
  const int before = FClassifications;
  CopyFromOutside("$FF");
  QCoreApplication::processEvents();
  EXPECT_EQ(FNotifications, 1);
  EXPECT_EQ(FClassifications, before + 1);
  EXPECT_TRUE(FManager.CanPasteColor());
  // The program's own copy is recorded as given, not read back after the change was announced.
  FManager.SetContents("Copied {\r\nlayer:\r\n}\r\n", cfLayer);
  QCoreApplication::processEvents();
  EXPECT_EQ(FClassifications, before + 1);
  EXPECT_EQ(FNotifications, 2);
  EXPECT_EQ(FManager.Format(), cfLayer);
}

TEST_F(ClipboardManagerTest, ClearEmptiesTheClipboard) {
  FManager.SetContents("text", cfText);
  Subscribe();
  FManager.Clear();
  EXPECT_EQ(FNotifications, 1);
  EXPECT_EQ(FManager.Format(), cfNothing);
  try {
    FManager.Contents();
    FAIL() << "an empty clipboard has contents";
  } catch (const EClipboardError& error) {
    EXPECT_STREQ(error.what(), "Clipboard does not contain suitable data");
  }
  // Only text counts.
  auto* data = new QMimeData;
  data->setData("image/png", "not text");
  QGuiApplication::clipboard()->setMimeData(data);
  EXPECT_FALSE(FManager.CanPaste());
  EXPECT_THROW(FManager.Contents(), EClipboardError);
}

TEST(ClipboardManager, IsTheControlLibrarysClipboardHook) {
  TClipboardManager& manager = ClipboardManager();
  EXPECT_EQ(&ClipboardManager(), &manager);
  EXPECT_EQ(AnimationClipboardManager(), &manager);
  QGuiApplication::clipboard()->setText("-7");
  EXPECT_TRUE(AnimationClipboardManager()->CanPasteColor());
  QGuiApplication::clipboard()->clear();
}

// The edits' context menu enables Paste from the service's answer.
TEST(ClipboardManager, EnablesTheEditMenusPaste) {
  TClipboardManager& manager = ClipboardManager();
  TAdvEdit edit;
  TAdvPopupMenuHandler& menu = EditPopupMenuHandler();
  const auto pasteEnabled = [&] {
    menu.Popup(edit, {0, 0});
    menu.Menu().hide();
    for (QAction* item : menu.Menu().actions())
      if (item->text() == "&Paste") return item->isEnabled();
    ADD_FAILURE() << "no Paste item";
    return false;
  };
  manager.SetContents("Copied {\r\nlayer:\r\n}\r\n", cfLayer);
  EXPECT_TRUE(pasteEnabled());
  manager.Clear();
  EXPECT_FALSE(pasteEnabled());
}

}  // namespace
}  // namespace zt
