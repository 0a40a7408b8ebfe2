// Every public header of the control library in one unit, with the foundation's, as a window that uses many
// controls includes them: one name stands for one thing across the library.

#include <gtest/gtest.h>

#include <QFile>
#include <QDir>
#include <QRegularExpression>
#include <set>

#include "controls/AdvBar.h"
#include "controls/AdvComboBox.h"
#include "controls/AdvDockBar.h"
#include "controls/AdvEdit.h"
#include "controls/AdvImageList.h"
#include "controls/AdvPanel.h"
#include "controls/AdvScrollControls.h"
#include "controls/AdvScrollingWinControl.h"
#include "controls/AdvSpeedButton.h"
#include "controls/AdvSplitter.h"
#include "controls/AdvStatusBar.h"
#include "controls/AdvToolBar.h"
#include "controls/AlignLayout.h"
#include "controls/AnimationCheckBox.h"
#include "controls/AnimationColorSelector.h"
#include "controls/AnimationComboBox.h"
#include "controls/AnimationEdit.h"
#include "controls/AnimationIndicator.h"
#include "controls/AnimationPopupMenu.h"
#include "controls/AnimationSubject.h"
#include "controls/AnimationTrackBar.h"
#include "controls/ClientSize.h"
#include "controls/ColorBoxes.h"
#include "controls/CommitTimer.h"
#include "controls/ControlHelp.h"
#include "controls/Cursors.h"
#include "controls/DelayedCommit.h"
#include "controls/DragSupport.h"
#include "controls/DrawingRoutines.h"
#include "controls/EditListBox.h"
#include "controls/EditMenu.h"
#include "controls/EditorTemplates.h"
#include "controls/EyedropBar.h"
#include "controls/Eyedropper.h"
#include "controls/ExploreView.h"
#include "controls/FormPlacement.h"
#include "controls/HelpContexts.h"
#include "controls/IntegerText.h"
#include "controls/ListControls.h"
#include "controls/MessageDialogs.h"
#include "controls/ModalWindows.h"
#include "controls/OpenGLContext.h"
#include "controls/MouseInput.h"
#include "controls/PainterCanvas.h"
#include "controls/QtFonts.h"
#include "controls/Resources.h"
#include "controls/SmallControls.h"
#include "controls/SpeedButton.h"
#include "controls/SynZentrovariumAttributes.h"
#include "controls/SystemColors.h"
#include "controls/ToolForm.h"
#include "controls/ToolManager.h"
#include "controls/ToolPlacement.h"
#include "controls/TrackBar.h"
#include "controls/UIConfigManager.h"
#include "controls/UIConfiguration.h"
#include "controls/UIUtilities.h"
#include "controls/UserInterfaceServices.h"
#include "controls/XServer.h"
#include "foundation/NotificationManager.h"

namespace zt {
namespace {

TEST(ControlHeaders, EveryHeaderOfTheLibraryIsIncludedHere) {
  QFile self(QStringLiteral(ZT_SOURCE_DIR "/controls/tests/AllHeaders_test.cpp"));
  ASSERT_TRUE(self.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(self.readAll());
  std::set<QString> included;
  static const QRegularExpression include(R"re(#include "controls/(\w+\.h)")re");
  for (auto match = include.globalMatch(text); match.hasNext();) included.insert(match.next().captured(1));
  const QStringList headers = QDir(QStringLiteral(ZT_SOURCE_DIR "/controls")).entryList({"*.h"}, QDir::Files);
  ASSERT_FALSE(headers.isEmpty());
  for (const QString& header : headers) EXPECT_TRUE(included.contains(header)) << header.toStdString();
}

TEST(ControlHeaders, SharedNamesMeanOneThing) {
  // The colour box and the scroll display take the same border style.
  TAdvColorBox box;
  TAdvScrollDisplay display;
  box.SetBorderStyle(TBorderStyle::bsNone);
  display.SetBorderStyle(TBorderStyle::bsSingle);
  EXPECT_EQ(box.BorderStyle(), TBorderStyle::bsNone);
  EXPECT_EQ(display.BorderStyle(), TBorderStyle::bsSingle);
  // The list's notifications and the notification manager's subscriptions are different kinds of handler.
  TEditListNotifyEvent listHandler = [](TEditListBox&) {};
  TNotifyEvent subscription;
  EXPECT_TRUE(static_cast<bool>(listHandler));
  EXPECT_FALSE(subscription);
}

}  // namespace
}  // namespace zt
