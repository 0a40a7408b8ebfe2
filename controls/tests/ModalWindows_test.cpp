// Which window a modal dialog is shown as transient for: the front-most stay-on-top window while there is one
// (the window manager then keeps the dialog above it), unless the dialog already stands over one.

#include <gtest/gtest.h>

#include <QDialog>
#include <QTest>
#include <QWidget>
#include <QWindow>

namespace zt {
namespace {

class ModalWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    Show(FDocument, QRect(20, 20, 400, 300));
    FTools.setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    Show(FTools, QRect(300, 40, 200, 150));
    FExploring.setWindowFlags(Qt::Window | Qt::WindowStaysOnTopHint);
    Show(FExploring, QRect(60, 200, 200, 150));
  }
  static void Show(QWidget& window, const QRect& geometry) {
    window.setGeometry(geometry);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  }
  // The window Dialog is transient for once it is shown with Modality.
  static QWindow* ShownOver(QDialog& dialog, Qt::WindowModality modality = Qt::ApplicationModal) {
    dialog.setWindowModality(modality);
    dialog.show();
    return dialog.windowHandle()->transientParent();
  }

  QWidget FDocument;
  QWidget FTools;
  QWidget FExploring;
};

TEST_F(ModalWindows, ADialogOfADocumentWindowIsShownOverTheFrontMostStayOnTopWindow) {
  QDialog dialog(&FDocument);
  EXPECT_EQ(ShownOver(dialog), FExploring.windowHandle());
  dialog.hide();
  // Brought to the front since: the tools.
  FTools.raise();
  EXPECT_EQ(ShownOver(dialog), FTools.windowHandle());
  dialog.hide();

  // A dialog shown over a stay-on-top window already keeps its parent: one of a tool, one opened from a dialog.
  QDialog ofTool(&FTools);
  EXPECT_EQ(ShownOver(ofTool), FTools.windowHandle());
  QDialog nested(&ofTool);
  EXPECT_EQ(ShownOver(nested), ofTool.windowHandle());
  nested.hide();
  ofTool.hide();

  // A window-modal dialog blocks the windows it is transient for: it keeps its parent.
  QDialog windowModal(&FDocument);
  EXPECT_EQ(ShownOver(windowModal, Qt::WindowModal), FDocument.windowHandle());
  windowModal.hide();

  // Once the stay-on-top windows are hidden, the dialog belongs to its parent again.
  FTools.hide();
  FExploring.hide();
  EXPECT_EQ(ShownOver(dialog), FDocument.windowHandle());
  dialog.hide();
}

}  // namespace
}  // namespace zt
