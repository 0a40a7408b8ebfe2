/*
 * Checks when TUpdatedObject reports changes: at once outside a batch, and once at the outermost
 * EndUpdate inside one. TCountedValue calls Changed from its setter and counts in NotifyChange, so
 * a test can tell how many reports got through. The last tests cover a change made during a report
 * and a handler that throws, neither of which may disturb later reports.
 */
#include "foundation/UpdatedObject.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace zt {
namespace {

// A value holder in the way descendants use the base: every setter calls Changed.
class TCountedValue : public TUpdatedObject {
 public:
  using TUpdatedObject::SetOnChange;

  void SetValue(int value) {
    FValue = value;
    Changed();
  }
  int Notifications() const { return FNotifications; }
  // Run inside NotifyChange, to see what a change reported from there does.
  std::function<void()> DuringNotify;

 protected:
  void NotifyChange() override {
    ++FNotifications;
    // Runs while the report is still in progress, so a SetValue made here reaches Changed a second
    // time.
    if (DuringNotify) DuringNotify();
    // The inherited method calls the OnChange handler. Counting comes first, so a report whose
    // handler throws is counted as well.
    TUpdatedObject::NotifyChange();
  }

 private:
  int FValue = 0;
  int FNotifications = 0;
};

TEST(UpdatedObject, ChangeOutsideABatchNotifiesAtOnceWithItselfAsSender) {
  TCountedValue value;
  TObject* sender = nullptr;
  value.SetOnChange([&](TObject* s) { sender = s; });
  value.SetValue(1);
  EXPECT_EQ(value.Notifications(), 1);
  EXPECT_EQ(sender, &value);
}

TEST(UpdatedObject, BatchReportsOnceAtTheOutermostEnd) {
  TCountedValue value;
  value.BeginUpdate();
  value.SetValue(1);
  value.SetValue(2);
  value.SetValue(3);
  EXPECT_EQ(value.Notifications(), 0);
  value.EndUpdate();
  EXPECT_EQ(value.Notifications(), 1);

  value.BeginUpdate();
  value.BeginUpdate();
  value.SetValue(4);
  value.EndUpdate();
  // The inner EndUpdate only lowers the depth from 2 to 1; the change waits for the outer one.
  EXPECT_EQ(value.Notifications(), 1);
  value.EndUpdate();
  EXPECT_EQ(value.Notifications(), 2);
}

TEST(UpdatedObject, BatchWithoutChangesAndUnmatchedEndReportNothing) {
  TCountedValue value;
  value.BeginUpdate();
  value.EndUpdate();
  value.EndUpdate();  // ignored, and must not leave the object in a batch
  EXPECT_EQ(value.Notifications(), 0);
  value.SetValue(1);
  EXPECT_EQ(value.Notifications(), 1);
}

TEST(UpdatedObject, ChangeReportedDuringNotifyChangeIsDropped) {
  TCountedValue value;
  // SetValue would call this function again through NotifyChange, so without the drop it would
  // recurse without end.
  value.DuringNotify = [&] { value.SetValue(99); };
  value.SetValue(1);
  EXPECT_EQ(value.Notifications(), 1);
  value.DuringNotify = nullptr;
  value.SetValue(2);
  EXPECT_EQ(value.Notifications(), 2);
}

TEST(UpdatedObject, ExceptionFromTheReportDoesNotBlockLaterReports) {
  TCountedValue value;
  value.SetOnChange([](TObject*) { throw std::runtime_error("handler failed"); });
  EXPECT_THROW(value.SetValue(1), std::runtime_error);
  value.SetOnChange(nullptr);
  value.SetValue(2);
  // The failed report counts as the first. The second only arrives if the marker for a running
  // report was cleared despite the exception.
  EXPECT_EQ(value.Notifications(), 2);
}

}  // namespace
}  // namespace zt
