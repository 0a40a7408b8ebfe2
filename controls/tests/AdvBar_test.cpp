/*
 * Checks how a bar with a grip button rolls up to a caption strip and back out. Most tests start
 * from one fixture, which shows a bar of known size and logs its two roll events, and then drive
 * the bar by method calls or by clicks on the grip. They compare geometry, hidden state and hints,
 * and one renders the strip to an image to prove that the caption is not cut off.
 */
#include "controls/widgets/AdvBar.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <algorithm>
#include <vector>

#include "controls/SystemColors.h"

namespace zt {
namespace {

// A 200 × 120 bar with a client-aligned child, shown.
struct TBarFixture {
  // The bar is created as a child of the owner, which therefore comes first and deletes the bar
  // with itself.
  QWidget owner;
  TAdvBar* bar = new TAdvBar(&owner);
  QWidget* child = new QWidget;
  std::vector<std::string> events;

  TBarFixture() {
    owner.resize(400, 300);
    bar->setGeometry(0, 0, 200, 120);
    bar->AddWidget(child, TAlign::alClient);
    // Logs the state at the moment of the call, so the log shows whether an event came before or
    // after the state changed.
    bar->OnRollChanging = [this] { events.push_back("changing " + std::to_string(bar->RolledUp())); };
    bar->OnRollChange = [this] { events.push_back("change " + std::to_string(bar->RolledUp())); };
    owner.show();
    QApplication::processEvents();
  }
};

TEST(AdvBar, GripSizesAndClientAreaAt96Dpi) {
  TBarFixture f;
  EXPECT_EQ(f.bar->GripButton().size(), QSize(12, 28));
  EXPECT_EQ(f.bar->GripButton().pos(), QPoint(0, 0));
  // The grip takes the left 12 pixels over the full height, which leaves 200 - 12 = 188 for the
  // child.
  EXPECT_EQ(f.child->geometry(), QRect(12, 0, 188, 120));
  f.bar->RollUp();
  EXPECT_EQ(f.bar->GripButton().height(), 10);
  EXPECT_EQ(f.bar->height(), std::max(10, f.bar->fontMetrics().height()));
}

// The pixels differing from the background colour in the image.
int InkPixels(const QImage& image, QRgb background) {
  int count = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) count += image.pixel(x, y) != background;
  return count;
}

// Rolled up, the caption shows whole in the bar's font, small or large: the bar is as tall as the font's line, and
// the caption leaves as much ink as the same text drawn with room to spare.
TEST(AdvBar, ARolledUpBarShowsItsWholeCaptionInItsFont) {
  for (int points : {7, 9, 14, 20}) {
    SCOPED_TRACE(points);
    TBarFixture f;
    QFont font = f.bar->font();
    font.setPointSize(points);
    f.bar->setFont(font);
    f.bar->SetCaption("Opacity gjpqy");
    f.bar->RollUp();
    const QFontMetrics metrics(font);
    EXPECT_GE(f.bar->height(), metrics.height());
    EXPECT_GE(f.bar->height(), f.bar->GripButton().height());
    // Larger after rolling up, the font makes the strip taller.
    font.setPointSize(points + 6);
    f.bar->setFont(font);
    EXPECT_GE(f.bar->height(), QFontMetrics(font).height());
    font.setPointSize(points);
    f.bar->setFont(font);

    QImage shown(f.bar->size(), QImage::Format_RGB32);
    f.bar->render(&shown);
    // The bottom right corner lies beyond the end of the caption, so its pixel gives the plain
    // background.
    const QRgb background = shown.pixel(shown.width() - 1, shown.height() - 1);
    const int left = f.bar->GripButton().width();
    const QImage caption = shown.copy(left, 0, shown.width() - left, shown.height());
    QImage roomy(caption.width(), 4 * metrics.height(), QImage::Format_RGB32);
    roomy.fill(background);
    {
      QPainter painter(&roomy);
      painter.setFont(font);
      painter.setPen(SystemColor(TSystemColor::clBtnText));
      // The y coordinate is the baseline. Two line heights down in an image four high, neither
      // ascenders nor descenders can be cut. Subtracting the grip's width puts the text where it
      // starts in the cropped caption.
      painter.drawText(30 - left, 2 * metrics.height(), "Opacity gjpqy");
    }
    // Without this check, two empty images would also count as equal.
    EXPECT_GT(InkPixels(caption, background), 0);
    EXPECT_EQ(InkPixels(caption, background), InkPixels(roomy, background));
  }
}

TEST(AdvBar, RollingUpHidesTheChildrenAndRollingOutRestoresTheHeight) {
  TBarFixture f;
  QTest::mouseClick(&f.bar->GripButton(), Qt::LeftButton);
  EXPECT_TRUE(f.bar->RolledUp());
  EXPECT_TRUE(f.child->isHidden());
  EXPECT_TRUE(f.bar->GripButton().isVisible());
  EXPECT_EQ(f.bar->GripButton().GripStyle(), TGripStyle::gsHorizontal);
  // The owner resizes the rolled-up bar; rolling out still gives the height it had.
  f.bar->resize(200, 40);
  // Already rolled up, the bar must ignore this call. Otherwise it would remember 40 as the height
  // to restore, and log further events.
  f.bar->RollUp();
  QTest::mouseClick(&f.bar->GripButton(), Qt::LeftButton);
  EXPECT_FALSE(f.bar->RolledUp());
  EXPECT_EQ(f.bar->height(), 120);
  EXPECT_FALSE(f.child->isHidden());
  f.bar->RollOut();
  // The first event of each pair still sees the old state, the second the new one. The repeated
  // RollUp and RollOut add nothing.
  EXPECT_EQ(f.events, (std::vector<std::string>{"changing 0", "change 1", "changing 1", "change 0"}));
}

TEST(AdvBar, GripHintNamesTheCaption) {
  TBarFixture f;
  struct Case {
    const char* caption;
    bool rolledUp;
    const char* hint;
  };
  const Case cases[] = {
      {"Opacity", false, "Hide Opacity|"},
      {"Opacity", true, "Show Opacity|"},
      {"", false, "Hide|"},
      {"", true, "Show|"},
  };
  for (const Case& c : cases) {
    f.bar->SetCaption(c.caption);
    f.bar->SetRolledUp(c.rolledUp);
    EXPECT_EQ(f.bar->GripHint(), c.hint);
    // The tooltip is the hint without its closing bar, so the bar is added back for the
    // comparison.
    EXPECT_EQ(f.bar->GripButton().toolTip().toStdString() + "|", c.hint);
  }
  f.bar->SetShowGripHint(false);
  EXPECT_TRUE(f.bar->GripButton().toolTip().isEmpty());
}

TEST(AdvBar, ABarBuiltRolledUpHidesItsChildrenOnceLoaded) {
  QWidget owner;
  auto* bar = new TAdvBar(&owner);
  bar->resize(200, 120);
  bar->RollUp();
  auto* child = new QWidget(bar);
  child->show();
  bar->Loaded();
  // isHidden tells whether the child itself was hidden. isVisible would prove nothing here,
  // because the owner is never shown.
  EXPECT_TRUE(child->isHidden());
  bar->RollOut();
  EXPECT_FALSE(child->isHidden());
  EXPECT_EQ(bar->height(), 120);
}

}  // namespace
}  // namespace zt
