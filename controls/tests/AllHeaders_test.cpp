// Every public header of the control library in one unit, with the foundation's, as a window that uses many
// controls includes them: one name stands for one thing across the library.

#include <gtest/gtest.h>

#include <QFile>
#include <QDir>
#include <QDirIterator>
#include <QRegularExpression>
#include <set>

#include "controls/widgets/AdvBar.h"
#include "controls/widgets/AdvComboBox.h"
#include "controls/toolwindows/AdvDockBar.h"
#include "controls/widgets/AdvEdit.h"
#include "controls/widgets/AdvImageList.h"
#include "controls/widgets/AdvPanel.h"
#include "controls/widgets/AdvScrollControls.h"
#include "controls/widgets/AdvScrollingWinControl.h"
#include "controls/widgets/AdvSpeedButton.h"
#include "controls/widgets/AdvSplitter.h"
#include "controls/widgets/AdvStatusBar.h"
#include "controls/widgets/AdvToolBar.h"
#include "controls/widgets/AlignLayout.h"
#include "controls/animation/AnimationCheckBox.h"
#include "controls/animation/AnimationColorSelector.h"
#include "controls/animation/AnimationComboBox.h"
#include "controls/animation/AnimationEdit.h"
#include "controls/animation/AnimationIndicator.h"
#include "controls/animation/AnimationPopupMenu.h"
#include "controls/animation/AnimationSubject.h"
#include "controls/animation/AnimationTrackBar.h"
#include "controls/ClientSize.h"
#include "controls/widgets/ColorBoxes.h"
#include "controls/widgets/CommitTimer.h"
#include "controls/ControlHelp.h"
#include "controls/Cursors.h"
#include "controls/widgets/DelayedCommit.h"
#include "controls/DragSupport.h"
#include "controls/DrawingRoutines.h"
#include "controls/widgets/EditListBox.h"
#include "controls/widgets/EditMenu.h"
#include "controls/EditorTemplates.h"
#include "controls/EyedropBar.h"
#include "controls/Eyedropper.h"
#include "controls/ExploreView.h"
#include "controls/settings/FormPlacement.h"
#include "controls/HelpContexts.h"
#include "controls/animation/IntegerText.h"
#include "controls/widgets/ListControls.h"
#include "controls/MessageDialogs.h"
#include "controls/ModalWindows.h"
#include "controls/OpenGLContext.h"
#include "controls/MouseInput.h"
#include "controls/PainterCanvas.h"
#include "controls/settings/QtFonts.h"
#include "controls/Resources.h"
#include "controls/widgets/SmallControls.h"
#include "controls/widgets/SpeedButton.h"
#include "controls/SynZentrovariumAttributes.h"
#include "controls/SystemColors.h"
#include "controls/toolwindows/ToolForm.h"
#include "controls/toolwindows/ToolManager.h"
#include "controls/toolwindows/ToolPlacement.h"
#include "controls/widgets/TrackBar.h"
#include "controls/settings/UIConfigManager.h"
#include "controls/settings/UIConfiguration.h"
#include "controls/UIUtilities.h"
#include "controls/UserInterfaceServices.h"
#include "controls/XServer.h"
#include "foundation/NotificationManager.h"

namespace zt {
namespace {

// Compares the include lines of this source file with the headers found on disk. A header added to
// the library without an include above fails here by name.
TEST(ControlHeaders, EveryHeaderOfTheLibraryIsIncludedHere) {
  // ZT_SOURCE_DIR has to be a string literal, since it is joined with the path at compile time.
  // The test therefore needs the source tree when it runs.
  QFile self(QStringLiteral(ZT_SOURCE_DIR "/controls/tests/AllHeaders_test.cpp"));
  ASSERT_TRUE(self.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(self.readAll());
  std::set<QString> included;
  // Captures the path after "controls/", so an include of "controls/widgets/AdvBar.h" gives
  // "widgets/AdvBar.h"; includes from the foundation do not match. This line does not match itself
  // either, because a bracket follows the slash where the pattern wants a letter, digit,
  // underscore or slash.
  static const QRegularExpression include(R"re(#include "controls/([\w/]+\.h)")re");
  for (auto match = include.globalMatch(text); match.hasNext();) included.insert(match.next().captured(1));
  // The library's headers in its folder and sub-folders, as their includes name them; its tests hold none.
  const QDir library(QStringLiteral(ZT_SOURCE_DIR "/controls"));
  QStringList headers;
  for (QDirIterator it(library.path(), {"*.h"}, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
    // Relative to the controls folder, which is the same form as the captured paths, so that the
    // two can be compared as plain strings.
    const QString header = library.relativeFilePath(it.next());
    if (!header.startsWith(QStringLiteral("tests/"))) headers.append(header);
  }
  // A wrong folder would yield no headers, and the loop below would then pass without checking
  // one.
  ASSERT_FALSE(headers.isEmpty());
  // EXPECT instead of ASSERT lets one run list all the missing headers.
  for (const QString& header : headers) EXPECT_TRUE(included.contains(header)) << header.toStdString();
}

// Much of this test is done by the compiler: two headers that gave one name different meanings
// would clash in this unit before any check ran.
TEST(ControlHeaders, SharedNamesMeanOneThing) {
  // The colour box and the scroll display take the same border style.
  TAdvColorBox box;
  TAdvScrollDisplay display;
  // The two controls get different values, so a result left over from a common default or taken
  // from the other control would show.
  box.SetBorderStyle(TBorderStyle::bsNone);
  display.SetBorderStyle(TBorderStyle::bsSingle);
  EXPECT_EQ(box.BorderStyle(), TBorderStyle::bsNone);
  EXPECT_EQ(display.BorderStyle(), TBorderStyle::bsSingle);
  // The list's notifications and the notification manager's subscriptions are different kinds of handler.
  TEditListNotifyEvent listHandler = [](TEditListBox&) {};
  // Left without a handler, so it tests as false, while the list's handler above holds a lambda
  // and tests as true.
  TNotifyEvent subscription;
  EXPECT_TRUE(static_cast<bool>(listHandler));
  EXPECT_FALSE(subscription);
}

}  // namespace
}  // namespace zt
