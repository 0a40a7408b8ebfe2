/*
 * Opens the shared popup menu on animation controls of several kinds and checks which items it
 * offers, how they look and which call each one causes. A fixture builds a control of the wanted
 * kind and binds it to a recording subject; a simulated right click then adapts the menu to that
 * control and returns its actions. The table test turns these into a string of letters, while the
 * action test triggers them and reads the recorder. Because the menu is shared, the actions
 * reflect the control that opened it last.
 */
#include "controls/animation/AnimationPopupMenu.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTest>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controls/animation/AnimationCheckBox.h"
#include "controls/animation/AnimationColorSelector.h"
#include "controls/animation/AnimationComboBox.h"
#include "controls/animation/AnimationEdit.h"
#include "controls/animation/AnimationTrackBar.h"
#include "controls/tests/RecordingAnimationSubject.h"

namespace zt {
namespace {

using testing::TRecordingAnimationSubject;
using testing::TRecordingEyedropSubject;
using testing::Calls;
using enum TAnimationSubjectStateFlag;

// The menu's items in order: the animation items, then the edit items.
enum {
  // The positions include the separator lines. The last name, kEditItems, is both the number of
  // animation items, 21, and the index of the first edit item.
  kInsertKey, kRemoveKey, kInsertKeyLine, kGoPrevious, kGoNext, kGoLine, kExplore, kEyedropper, kEyedropperLine,
  kSetToDefault, kSetToDefaultLine, kCopyComplex, kPasteComplex, kComplexLine, kSelectColor, kRandomize, kColorLine,
  kColorEyedropper, kColorEyedropperLine, kCopyColor, kPasteColor, kEditItems
};
constexpr int kEditItemCount = 8;

// One letter per animation item: '-' hidden, 'v' shown and enabled, 'd' shown disabled, 'c' shown and checked.
std::string Describe(const QList<QAction*>& items) {
  std::string text;
  for (int i = 0; i < kEditItems; ++i) {
    const QAction& item = *items[i];
    // The order of the tests decides the letter: a hidden item is '-' whatever else it is, and a
    // checked one is 'c' without regard to its enabled state. Separators are actions too and read
    // as 'v' or '-'.
    text += !item.isVisible() ? '-' : item.isChecked() ? 'c' : item.isEnabled() ? 'v' : 'd';
  }
  return text;
}

// Opens the menu on Control as a right click would and closes it again; the items stay as they were adapted.
QList<QAction*> RightClick(QWidget& control) {
  QContextMenuEvent request(QContextMenuEvent::Mouse, QPoint(2, 2), control.mapToGlobal(QPoint(2, 2)));
  // sendEvent returns only after the control has handled the event, so the menu is already adapted
  // when it is hidden in the next step.
  QApplication::sendEvent(&control, &request);
  AnimationPopupMenu().Menu().hide();
  // These are the shared menu's own actions, so the next right click changes the items of a list
  // returned earlier.
  return AnimationPopupMenu().Menu().actions();
}

// The two combo kinds are one class in two styles; only the style with free text gets edit items
// and can offer the eyedropper.
enum class TKind { Edit, ComplexEdit, ColorSelector, ListCombo, FreeCombo, CheckBox, TrackBar };

struct TRow {
  const char* Name;
  TKind Kind;
  TAnimationSubjectState State;
  bool KeyFrame;
  bool Eyedrop;  // the subject supports the eyedropper
  TControlEyedropMode Mode;
  bool Pastable;  // the clipboard manager's answer to CanPasteComplex and CanPasteColor
  // One letter for each of the 21 animation items, written in groups of 6, 3, 2, 3 and 7: keys,
  // eyedropper, default, complex number and colour.
  const char* Expected;
  bool EditItems;
};

// Builds the control of a row bound to its subject.
struct TMenuFixture {
  QWidget Parent;
  // Declared after Parent and therefore destroyed before it. The control leaves its parent's list
  // of children as it goes, so it is not deleted twice.
  std::unique_ptr<QWidget> Control;
  TInterfacePtr<TRecordingAnimationSubject> Recorder;

  TMenuFixture(TKind kind, bool eyedrop) {
    // Both branches must have one type, so the pointer to the eyedropper recorder is converted to
    // the base type explicitly.
    Recorder = eyedrop ? TInterfacePtr<TRecordingAnimationSubject>(MakeInterfaced<TRecordingEyedropSubject>())
                       : MakeInterfaced<TRecordingAnimationSubject>();
    Recorder->State = {ssEnabled, ssAnimatable};  // a disabled control opens no menu
    IAnimationControl* control = nullptr;
    switch (kind) {
      case TKind::Edit: control = Make<TAnimationEdit>(); break;
      case TKind::ComplexEdit: control = Make<TAnimationRealEdit>(); break;
      case TKind::ColorSelector: control = Make<TAnimationColorSelector>(); break;
      case TKind::ListCombo: control = Make<TAnimationComboBox>(TComboBoxStyle::csDropDownList); break;
      case TKind::FreeCombo: control = Make<TAnimationComboBox>(TComboBoxStyle::csDropDown); break;
      case TKind::CheckBox: control = Make<TAnimationCheckBox>(QString()); break;
      case TKind::TrackBar: control = Make<TAnimationTrackBar>(); break;
    }
    // The recorder keeps the control as well, which lets a test bind again through
    // Recorder->Control after it has changed the state.
    Recorder->BindTo(control);
  }
  // Clears the recorder's pointer before the control is destroyed, which matters when a test holds
  // the recorder longer than the fixture.
  ~TMenuFixture() { Recorder->Control = nullptr; }

  template <class T, class... Arguments>
  T* Make(Arguments... arguments) {
    // The parent is passed as the last constructor argument, after those of the kind, such as a
    // combo box style.
    auto* control = new T(arguments..., &Parent);
    Control.reset(control);
    // Returns the concrete type because the switch needs the conversion to IAnimationControl*,
    // which a QWidget* does not offer.
    return control;
  }
};

TEST(AnimationPopupMenu, ItemsFollowTheControlAndItsSubject) {
  const auto off = TControlEyedropMode::ceOff;
  // With no neighbouring key and none at the present position, this state gives "v-vddv": Insert
  // is offered, Remove is hidden, and both Go items are shown disabled.
  const TAnimationSubjectState animatable = {ssEnabled, ssAnimatable};
  // clang-format off
  const TRow rows[] = {
      //                                                              InsKey..GoLine Expl..EyeLine Def Complex Colour
      {"keyed edit", TKind::Edit, {ssEnabled, ssAnimatable, ssAnimated, ssCanGoToPreviousKey}, true, false, off, false,
       "-vvvdv" "---" "--" "---" "-------", true},
      {"unkeyed edit", TKind::Edit, {ssEnabled, ssAnimatable, ssCanGoToNextKey}, false, false, off, false,
       "v-vdvv" "---" "--" "---" "-------", true},
      {"not animatable", TKind::Edit, {ssEnabled}, false, false, off, false,
       "------" "---" "--" "---" "-------", true},
      {"key on a parameter no longer animatable", TKind::Edit, {ssEnabled}, true, false, off, false,
       "-v----" "---" "--" "---" "-------", true},
      {"default, unmodified", TKind::Edit, {ssEnabled, ssCanSetToDefault}, false, false, off, false,
       "------" "---" "dv" "---" "-------", true},
      {"default, modified", TKind::Edit, {ssEnabled, ssCanSetToDefault, ssModifiedParameterValue}, false, false, off,
       false, "------" "---" "vv" "---" "-------", true},
      {"eyedrop edit", TKind::Edit, {ssEnabled}, false, true, off, false,
       "------" "vvv" "--" "---" "-------", true},
      {"eyedropper running", TKind::Edit, {ssEnabled}, false, true, TControlEyedropMode::ceEyedropper, false,
       "------" "vcv" "--" "---" "-------", true},
      {"Explore running", TKind::Edit, {ssEnabled}, false, true, TControlEyedropMode::ceExplore, false,
       "------" "cvv" "--" "---" "-------", true},
      {"complex, nothing to paste", TKind::ComplexEdit, animatable, false, false, off, false,
       "v-vddv" "---" "--" "vdv" "-------", true},
      {"complex, pastable", TKind::ComplexEdit, animatable, false, false, off, true,
       "v-vddv" "---" "--" "vvv" "-------", true},
      {"list-style combo box", TKind::ListCombo, animatable, false, true, off, false,
       "v-vddv" "---" "--" "---" "-------", false},
      {"free-text combo box", TKind::FreeCombo, animatable, false, true, off, false,
       "v-vddv" "vvv" "--" "---" "-------", true},
      {"check box", TKind::CheckBox, animatable, false, false, off, false,
       "v-vddv" "---" "--" "---" "-------", false},
      {"track bar", TKind::TrackBar, animatable, false, false, off, false,
       "v-vddv" "---" "--" "---" "-------", false},
      {"colour", TKind::ColorSelector, animatable, false, false, off, false,
       "v-vddv" "---" "--" "---" "vvvvvvd", false},
      {"colour, pastable, eyedropping", TKind::ColorSelector, animatable, false, false,
       TControlEyedropMode::ceEyedropper, true, "v-vddv" "---" "--" "---" "vvvcvvv", false},
  };
  // clang-format on
  auto manager = std::make_shared<testing::TRecordingClipboardManager>();
  RegisterAnimationClipboardManager(manager);
  for (const TRow& row : rows) {
    TMenuFixture f(row.Kind, row.Eyedrop);
    f.Recorder->State = row.State;
    f.Recorder->IsKeyFrame = row.KeyFrame;
    // The constructor bound the control with a default state, so it is bound again to take over
    // the state and key of the row.
    f.Recorder->BindTo(f.Recorder->Control);
    if (row.Mode == TControlEyedropMode::ceEyedropper) f.Recorder->StartEyedropper();
    // Explore exists only in the eyedropper interface, so a row that asks for it must also set
    // Eyedrop; on a plain recorder the cast to a reference would throw. StartEyedropper needs no
    // cast, and the last colour row uses it on a plain recorder.
    if (row.Mode == TControlEyedropMode::ceExplore) dynamic_cast<IAnimationEyedropSubject&>(*f.Recorder).StartExplore();
    manager->PasteComplexAnswer = manager->PasteColorAnswer = row.Pastable;
    const QList<QAction*> items = RightClick(*f.Control);
    // Describe and the indexes below read fixed positions, so a menu of any size but 21 + 8 = 29
    // ends the test.
    ASSERT_EQ(items.size(), kEditItems + kEditItemCount);
    EXPECT_EQ(Describe(items), row.Expected) << row.Name;
    // One edit item, at index 23, stands for the whole group of edit items.
    EXPECT_EQ(items[kEditItems + 2]->isVisible(), row.EditItems) << row.Name;  // Cut
  }
  RegisterAnimationClipboardManager(nullptr);
  // Without a manager nothing can be pasted as a complex number.
  TMenuFixture f(TKind::ComplexEdit, false);
  EXPECT_FALSE(RightClick(*f.Control)[kPasteComplex]->isEnabled());
}

TEST(AnimationPopupMenu, ItemsCarryTheirCaptionsShortcutsAndImages) {
  TMenuFixture f(TKind::Edit, false);
  const QList<QAction*> items = RightClick(*f.Control);
  EXPECT_EQ(AnimationPopupMenu().FirstImageIndex(), 4);
  EXPECT_EQ(items[kInsertKey]->text(), "&Insert Key\tCtrl+Shift+K");
  // The key is only caption text behind the tab, which Qt shows in the shortcut column. The edit
  // handles Ctrl+Shift+K itself, so the action must not claim the key as well.
  EXPECT_TRUE(items[kInsertKey]->shortcut().isEmpty());
  EXPECT_EQ(items[kExplore]->statusTip(),
            "Toggles Explore mode to try parameter values by moving the mouse over the active fractal window.");
  EXPECT_EQ(items[kPasteComplex]->text(), "Pa&ste Complex Value\tCtrl+Shift+V");
  EXPECT_EQ(items[kRandomize]->statusTip(), "Randomizes the selected color");
  for (int i : {kInsertKey, kRemoveKey, kExplore, kEyedropper, kSelectColor, kRandomize, kColorEyedropper, kCopyColor,
                kPasteColor})
    EXPECT_FALSE(items[i]->icon().isNull()) << i;
  for (int i : {kGoPrevious, kGoNext, kSetToDefault, kCopyComplex}) EXPECT_TRUE(items[i]->icon().isNull()) << i;
  // Compares rendered pixels, so two items count as having the same image even if their icons are
  // separate objects.
  const auto picture = [&](int index) { return items[index]->icon().pixmap(16, 16).toImage(); };
  EXPECT_EQ(picture(kEyedropper), picture(kColorEyedropper));
  EXPECT_NE(picture(kEyedropper), picture(kExplore));
  EXPECT_EQ(picture(kCopyColor), picture(kEditItems + 3));  // the edit menu's Copy
  EXPECT_EQ(picture(kPasteColor), picture(kEditItems + 4));  // and its Paste
  EXPECT_NE(picture(kCopyColor), picture(kPasteColor));
  const QImage paste = picture(kPasteColor);
  // Two blank pictures would also compare equal above, so at least one byte has to differ from
  // zero.
  EXPECT_TRUE(std::any_of(paste.constBits(), paste.constBits() + paste.sizeInBytes(), [](uchar b) { return b != 0; }));
}

TEST(AnimationPopupMenu, ActionsReachTheControlOrItsSubject) {
  struct TCase {
    TKind Kind;
    int Item;
    Calls Expected;
  };
  // The texts put on the clipboard explain the two paste rows: "3/4" is split into the parts 3 and
  // 4, and "16711680" reaches the subject as that number.
  const TCase cases[] = {
      {TKind::Edit, kInsertKey, {"SetIsKeyFrame(true)"}},
      {TKind::Edit, kRemoveKey, {"SetIsKeyFrame(false)"}},
      {TKind::Edit, kGoPrevious, {"GoToPreviousKey"}},
      {TKind::Edit, kGoNext, {"GoToNextKey"}},
      {TKind::Edit, kSetToDefault, {"SetToDefault"}},
      {TKind::Edit, kExplore, {"StartExplore"}},
      {TKind::Edit, kEyedropper, {"StartEyedropper"}},
      {TKind::ComplexEdit, kPasteComplex, {"SetText(3,4)"}},
      {TKind::ColorSelector, kColorEyedropper, {"StartEyedropper"}},
      {TKind::ColorSelector, kPasteColor, {"SetColor(16711680,0)"}},
  };
  auto manager = std::make_shared<testing::TRecordingClipboardManager>();
  manager->PasteComplexAnswer = manager->PasteColorAnswer = true;
  RegisterAnimationClipboardManager(manager);
  for (const TCase& test : cases) {
    TMenuFixture f(test.Kind, true);
    // Sets every flag the listed items need, since triggering a disabled QAction does nothing. The
    // control is not bound again, so the menu must pick this state up when it opens.
    f.Recorder->State = {ssEnabled, ssAnimatable, ssCanGoToPreviousKey, ssCanGoToNextKey, ssCanSetToDefault,
                         ssModifiedParameterValue};
    QGuiApplication::clipboard()->setText(test.Kind == TKind::ComplexEdit ? "3/4" : "16711680");
    const QList<QAction*> items = RightClick(*f.Control);
    // Discards calls made while the menu opened, so that only the effect of the item is compared.
    f.Recorder->Calls.clear();
    items[test.Item]->trigger();
    EXPECT_EQ(f.Recorder->Calls, test.Expected) << test.Item;
  }

  TMenuFixture complex(TKind::ComplexEdit, false);
  complex.Recorder->RealText = "0.25";
  complex.Recorder->ImagText = "-1.5";
  RightClick(*complex.Control)[kCopyComplex]->trigger();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "0.25/-1.5");

  TMenuFixture color(TKind::ColorSelector, false);
  color.Recorder->Color = 255;
  // Binding again hands the new colour to the selector, which the copy below depends on.
  color.Recorder->BindTo(color.Recorder->Control);
  auto& selector = static_cast<TAnimationColorSelector&>(*color.Control);
  int selects = 0;
  // Select is reported through the selector's own event, so it is counted here instead of being
  // looked up in the recorder.
  selector.OnSelect = [&](TAnimationColorSelector&) { ++selects; };
  RightClick(selector)[kSelectColor]->trigger();
  EXPECT_EQ(selects, 1);
  RightClick(selector)[kCopyColor]->trigger();
  // The copied number is the colour with its top byte filled: 0xFF000000 + 255 = 4278190335.
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "4278190335");
  color.Recorder->Calls.clear();
  RightClick(selector)[kRandomize]->trigger();
  // The random colour cannot be predicted, so only the number of calls is checked.
  EXPECT_EQ(color.Recorder->Calls.size(), 1u);
  RegisterAnimationClipboardManager(nullptr);
}

TEST(AnimationPopupMenu, ControlDestroyedWhileTheMenuIsOpenIsLeftAlone) {
  auto fixture = std::make_unique<TMenuFixture>(TKind::Edit, false);
  // A second reference keeps the recorder alive after the fixture is gone, so its calls can still
  // be read.
  TInterfacePtr<TRecordingAnimationSubject> recorder = fixture->Recorder;
  const QList<QAction*> items = RightClick(*fixture->Control);
  // Destroys the control while the shared menu was last opened for it. The actions belong to the
  // menu and survive, so triggering them must find no control to act on.
  fixture.reset();
  recorder->Calls.clear();
  items[kInsertKey]->trigger();
  items[kSelectColor]->trigger();
  EXPECT_TRUE(recorder->Calls.empty());
}

}  // namespace
}  // namespace zt
