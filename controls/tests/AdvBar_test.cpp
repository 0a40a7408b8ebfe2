#include "controls/AdvBar.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <vector>

namespace zt {
namespace {

// A 200 × 120 bar with a client-aligned child, shown.
struct TBarFixture {
  QWidget owner;
  TAdvBar* bar = new TAdvBar(&owner);
  QWidget* child = new QWidget;
  std::vector<std::string> events;

  TBarFixture() {
    owner.resize(400, 300);
    bar->setGeometry(0, 0, 200, 120);
    bar->AddWidget(child, TAlign::alClient);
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
  EXPECT_EQ(f.child->geometry(), QRect(12, 0, 188, 120));
  f.bar->RollUp();
  EXPECT_EQ(f.bar->height(), 10);
  EXPECT_EQ(f.bar->GripButton().height(), 10);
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
  f.bar->RollUp();
  QTest::mouseClick(&f.bar->GripButton(), Qt::LeftButton);
  EXPECT_FALSE(f.bar->RolledUp());
  EXPECT_EQ(f.bar->height(), 120);
  EXPECT_FALSE(f.child->isHidden());
  f.bar->RollOut();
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
  EXPECT_TRUE(child->isHidden());
  bar->RollOut();
  EXPECT_FALSE(child->isHidden());
  EXPECT_EQ(bar->height(), 120);
}

}  // namespace
}  // namespace zt
