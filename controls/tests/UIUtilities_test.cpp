/*
 * Checks the helpers for window captions, path names, posted messages and menu items against real
 * Qt widgets and a scratch folder. They need a running QApplication, whose font measures the
 * shortened paths and whose event loop, turned by hand with processEvents, delivers the posted
 * messages.
 */
#include "controls/UIUtilities.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QWidget>
#include <memory>

#include "foundation/tests/TestEnvironment.h"

namespace zt {
namespace {

TEST(UIUtilities, UniqueFormCaptionTakesTheFirstFreeNumber) {
  // Neither window is shown; their titles alone take the numbers 1 and 3, which leaves 2 as the
  // first gap. Renaming the first window to Fractal2 then frees 1.
  QWidget first, third;
  first.setWindowTitle("Fractal1");
  third.setWindowTitle("Fractal3");
  EXPECT_EQ(UniqueFormCaption("Fractal"), "Fractal2");
  SetFormCaption(first, "Fractal2", "");
  EXPECT_EQ(UniqueFormCaption("Fractal"), "Fractal1");
  SetFormCaption(first, "Zt6", "a.zfr");
  EXPECT_EQ(first.windowTitle(), "Zt6 - a.zfr");
}

TEST(UIUtilities, PathsTakeTheirLetterCaseFromTheDisk) {
  const test::TScratchFolder scratch;
  scratch.Write("Program Files/X.zpr", "");
  scratch.Write("Dir/b.txt", "");
  // Two names that differ only in letter case need a file system that tells them apart.
  scratch.Write("Dir/B.TXT", "");
  const std::string root = scratch.Path() + "/";
  struct Case {
    std::string path, expected;
  };
  // Each part of a path is matched against the folder found so far. A backslash counts as a
  // separator, and from the first part that is not on the disk the rest stays as given. For b.Txt
  // neither file matches exactly, and B.TXT sorts before b.txt.
  const Case cases[] = {
      {root + "program files/x.zpr", root + "Program Files/X.zpr"},
      {root + "dir/", root + "Dir/"},
      {root + "DIR\\b.txt", root + "Dir/b.txt"},  // the exact entry wins
      {root + "dir/b.Txt", root + "Dir/B.TXT"},   // else the first in name order
      {root + "dir/unknown/x", root + "Dir/unknown/x"},
      {"c:", "C:"},
  };
  for (const Case& c : cases) EXPECT_EQ(CorrectPathCase(c.path), c.expected) << c.path;
  EXPECT_EQ(CorrectPathComponentCase("", "c:"), "C:");
}

TEST(UIUtilities, LongPathsAreShortenedInTheMiddle) {
  const std::string fitting = "/a/b.zfr";
  EXPECT_EQ(ShortenPathToWidth(fitting, 400), fitting);
  const std::string path = "/home/someone/Documents/Fractals/a/very/long/folder/name/indeed/Picture.zfr";
  const int maxWidth = 150;
  // Held as a QString so that the ellipsis counts as one character in the positions below, not as
  // several UTF-8 bytes.
  const QString shortened = QString::fromStdString(ShortenPathToWidth(path, maxWidth));
  EXPECT_LE(QFontMetrics(QApplication::font()).horizontalAdvance(shortened), maxWidth);
  const int ellipsis = shortened.indexOf(QChar(0x2026));
  // A missing ellipsis gives -1 and stops the test here.
  ASSERT_GT(ellipsis, 0);
  EXPECT_LT(ellipsis, shortened.size() - 1);
  EXPECT_TRUE(shortened.startsWith("/home"));
  EXPECT_TRUE(shortened.endsWith(".zfr"));
}

TEST(UIUtilities, PostFormMessageNeedsTheWindowAndIsDroppedWithTheWidget) {
  int ran = 0;
  QWidget never;
  PostFormMessage(never, [&] { ++ran; });
  QApplication::processEvents();
  EXPECT_EQ(ran, 0);
  // Posting must not create the native window as a side effect.
  EXPECT_FALSE(never.testAttribute(Qt::WA_WState_Created));

  auto shown = std::make_unique<QWidget>();
  shown->show();
  PostFormMessage(*shown, [&] { ++ran; });
  QApplication::processEvents();
  EXPECT_EQ(ran, 1);
  PostFormMessage(*shown, [&] { ++ran; });
  // The widget goes while its message is still waiting, so the count has to stay at 1.
  shown.reset();
  QApplication::processEvents();
  EXPECT_EQ(ran, 1);
}

TEST(UIUtilities, MenuItemsAndScreenFacts) {
  int clicks = 0;
  const auto item = NewImageMenuItem(
      "&Open", "Opens a file", [&] { ++clicks; }, QKeySequence("Ctrl+O"), 3);
  // Triggering the action runs the handler without a menu or a key press.
  item->trigger();
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(item->shortcut(), QKeySequence("Ctrl+O"));
  EXPECT_EQ(item->property("imageIndex").toInt(), 3);
  EXPECT_EQ(item->statusTip(), "Opens a file");
  EXPECT_TRUE(item->isEnabled());
  EXPECT_FALSE(item->isChecked());
  // Color depth and drive name differ between machines, so only their presence is checked.
  EXPECT_GT(ScreenColorDepth(), 0);
  EXPECT_FALSE(DriveDisplayName("/").empty());
}

}  // namespace
}  // namespace zt
