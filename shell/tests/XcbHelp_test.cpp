// Help on a real X server, driven by xdotool as a person would, with the program's help viewer and its built-in
// popup topics: F1 on a button with a help context in a dialog shows that context's text in the popup window, F1 in
// a fractal window is its Help item's shortcut and asks for the window's page (recorded, no browser starts), and a
// tool panel's help button enters What's This mode, whose click shows the panel's text. Run by CTest on Xvfb
// with the other Xcb tests (with and without a window manager, at 96 and 144 DPI); skipped on other platforms.

#include <gtest/gtest.h>

#include <QDialog>
#include <QGuiApplication>
#include <QVBoxLayout>
#include <QWhatsThis>
#include <memory>
#include <string>

#include "controls/toolwindows/AdvDockBar.h"
#include "controls/widgets/AdvPanel.h"
#include "controls/widgets/SmallControls.h"
#include "shell/fractal/FractalForm.h"
#include "shell/help/HelpPopup.h"
#include "shell/help/HelpTopics.h"
#include "shell/help/HelpViewer.h"
#include "shell/tests/ShellFixture.h"

namespace zt {
namespace {

class XcbHelp : public test::ShellFixture {
 protected:
  void SetUp() override {
    if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs a real X server";
    ShellFixture::SetUp();
    FViewer = std::make_unique<THelpViewer>(THelpPlaces{ProgramHelpPlaces().HelpFolder, ""});
    FViewer->LoadPopups();
    test::UrlRecorder()->Urls.clear();
  }
  void TearDown() override {
    if (FViewer && FViewer->Popup()) FViewer->Popup()->close();
    FViewer.reset();
    ShellFixture::TearDown();
  }
  // Where P of Widget lies, for xdotool: relative to its window in the X server's pixels.
  static std::string Inside(const QWidget& widget, QPoint p) {
    const QWidget& window = *widget.window();
    const QPoint device = widget.mapTo(&window, p) * window.devicePixelRatio();
    return "--window " + std::to_string(window.winId()) + " " + std::to_string(device.x()) + " " +
           std::to_string(device.y());
  }
  bool PopupShows(const std::string& text) const {
    return test::WaitFor([&] {
      return FViewer->Popup() != nullptr && FViewer->Popup()->isVisible() &&
             FViewer->Popup()->Text().toStdString() == text;
    });
  }
  void ClosePopup() {
    Xdotool("key Escape");
    EXPECT_TRUE(test::WaitFor([&] { return !FViewer->Popup()->isVisible(); }));
  }

  std::unique_ptr<THelpViewer> FViewer;
};

TEST_F(XcbHelp, F1OnAButtonInADialogShowsItsContextsText) {
  QDialog dialog;
  dialog.setWindowTitle("Options");
  auto* layout = new QVBoxLayout(&dialog);
  auto* other = new TAdvButton("Other", &dialog);
  auto* button = new TAdvButton("Save Parameters", &dialog);
  button->SetHelpContext(4110);
  layout->addWidget(other);
  layout->addWidget(button);
  dialog.resize(300, 120);
  dialog.show();
  Activate(dialog);
  button->setFocus();
  ASSERT_TRUE(test::WaitFor([&] { return button->hasFocus(); }));
  Xdotool("mousemove --sync " + Inside(*button, button->rect().center()));

  Xdotool("key F1");
  ASSERT_TRUE(PopupShows(FViewer->Popups().GetTopic(4110)));
  // At the pointer, inside the screen, above the dialog.
  const QRect popup = FViewer->Popup()->geometry();
  const QPoint pointer = QCursor::pos();
  EXPECT_NEAR(popup.center().x(), pointer.x(), 2);
  EXPECT_NEAR(popup.top(), pointer.y(), 2);
  EXPECT_TRUE(FViewer->Popup()->screen()->geometry().contains(popup));
  Screenshot("help-popup-dialog-button");
  ClosePopup();

  // A control without help context or text shows nothing: not by the time the Tab typed after F1 has moved the
  // focus on (the keys arrive in order, and F1 is answered at once).
  other->setFocus();
  ASSERT_TRUE(test::WaitFor([&] { return other->hasFocus(); }));
  Xdotool("key F1 Tab");
  ASSERT_TRUE(test::WaitFor([&] { return button->hasFocus(); }));
  EXPECT_FALSE(FViewer->Popup()->isVisible());
}

TEST_F(XcbHelp, F1InAFractalWindowOpensItsPage) {
  auto* form = CreateDocumentForm<TFractalForm>();
  form->show();
  Activate(*form);
  Xdotool("key F1");
  ASSERT_TRUE(test::WaitFor([] { return !test::UrlRecorder()->Urls.empty(); }));
  EXPECT_EQ(test::UrlRecorder()->Urls[0].toLocalFile().toStdString(),
            ProgramHelpPlaces().HelpFolder + kHelpFractalWindowsTopic);
  EXPECT_TRUE(FViewer->Popup() == nullptr || !FViewer->Popup()->isVisible());
}

TEST_F(XcbHelp, AToolPanelsHelpButtonShowsThePanelsText) {
  test::TTestDocumentForm* document = Document("Tools");
  TToolPanel& tool = document->DockBar()->ToolClasses(ToolClassName(TToolKind::tkLayer));
  ASSERT_TRUE(tool.Visible());
  ASSERT_NE(tool.Form(), nullptr);
  auto* panel = new TAdvPanel(tool.Form());
  panel->SetHelpText("Lists the layers of the fractal.\nSee also 'layers' in the help index.");
  panel->setGeometry(tool.Form()->rect());
  panel->show();
  ASSERT_TRUE(test::WaitFor([&] { return panel->isVisible() && panel->width() > 20; }));
  Screenshot("help-tool-panel");

  Xdotool("mousemove --sync " + Inside(tool.HelpButton(), tool.HelpButton().rect().center()) + " click 1");
  ASSERT_TRUE(test::WaitFor([] { return QWhatsThis::inWhatsThisMode(); }));
  Xdotool("mousemove --sync " + Inside(*panel, panel->rect().center()) + " click 1");
  ASSERT_TRUE(PopupShows(panel->HelpText()));
  EXPECT_FALSE(QWhatsThis::inWhatsThisMode());
  Screenshot("help-popup-tool-panel");
  // The next click closes it.
  Xdotool("mousemove --sync " + Inside(*document, {10, 10}) + " click 1");
  EXPECT_TRUE(test::WaitFor([&] { return !FViewer->Popup()->isVisible(); }));
}

}  // namespace
}  // namespace zt
