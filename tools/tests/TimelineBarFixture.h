#pragma once
// The Timeline's bar over tools/tests/data/Timeline.zpr in an active fractal window: the rows of the document's
// timeline tree, keys to select on them, and the bar connected as the Timeline window connects it (every change
// one update of the document).

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <algorithm>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

#include "controls/animation/AnimationEdit.h"
#include "shell/fractal/FractalManager.h"
#include "tools/animation/TimelineBar.h"
#include "tools/animation/TimelineEditors.h"
#include "tools/animation/TimelineTree.h"
#include "tools/tests/AdapterFixture.h"
#include "values/Animation.h"

namespace zt::test::timeline {

using Kind = TTimelineEditorKind;
using Selected = TTimelineNodeSelected;
using Frames = std::vector<int>;
using Path = std::initializer_list<int>;

// Paths from the root to the rows of Timeline.zpr.
constexpr Path kOpacity = {0, 1};
constexpr Path kLocation = {0, 2};
constexpr Path kCenter = {0, 2, 0};
constexpr Path kMagnification = {0, 2, 1};
constexpr Path kScale = {0, 4, 2};
constexpr Path kCount = {0, 4, 3};
constexpr Path kMode = {0, 4, 4};
constexpr Path kWide = {0, 4, 5};
constexpr Path kKeysMergeMode = {0, 0};
constexpr Path kCutoutMergeMode = {1, 0};
constexpr Path kGroupMergeMode = {2, 0};
// The colour of the gradient's second control point (keys at 1 and 11).
constexpr Path kPointColor = {0, 7, 0, 1, 0};

class TimelineBarFixture : public ToolDocumentFixture {
 protected:
  void SetUp() override {
    ShellFixture::SetUp();
    OpenDocument(std::string(ZT_TEST_DATA) + "/Timeline.zpr", "Timeline_Layers");
    if (HasFatalFailure()) return;
    root.Update(&Fractal());
    // As the Timeline window does: every change of the bar is one update of the document.
    bar.OnUpdating = [] { FractalManager().BeginUpdate(); };
    bar.OnUpdate = [](const std::string& description) { FractalManager().EndUpdate(description); };
    bar.resize(700, 30);
  }

  TCustomFractal& Fractal() const { return FForm->Fractal(); }
  TTimelineNode& At(Path path) {
    TTimelineNode* node = &root;
    for (const int index : path) node = node->GetNode(index);
    return *node;
  }
  TKeysTimelineNode& Row(Path path) { return dynamic_cast<TKeysTimelineNode&>(At(path)); }
  static Frames KeyFrames(TKeysTimelineNode& row) {
    Frames frames;
    for (int i = 0; i < row.Animated()->KeyCount(); ++i) frames.push_back(row.Animated()->Key(i)->Frame());
    return frames;
  }
  // A key at Frame on each row that has none there, then the tree as the window would show it afterwards.
  void InsertKeys(std::initializer_list<Path> paths, int frame) {
    for (const Path& path : paths) {
      IAnimatedObject* value = Row(path).Animated();
      const Frames frames = KeyFrames(Row(path));
      if (std::find(frames.begin(), frames.end(), frame) == frames.end()) value->InsertKey(frame);
    }
    root.Update(&Fractal());
    FSteps->Take();
  }
  static void SelectKey(TKeysTimelineNode& row, int frame) {
    for (int i = 0; i < row.Animated()->KeyCount(); ++i)
      if (row.Animated()->Key(i)->Frame() == frame) row.SetKeySelected(i, true);
  }
  void Show(std::initializer_list<TTimelineNode*> rows) { bar.UpdateBar(std::vector<TTimelineNode*>(rows)); }
  template <class TEditor>
  TEditor& Editor() {
    auto* editor = dynamic_cast<TEditor*>(bar.Editor());
    if (editor == nullptr) throw std::logic_error("the bar has another editor");
    return *editor;
  }
  // Types Text into the edit and presses Return, as a user would.
  void Type(TAdvEdit& edit, const QString& text) {
    // After an error box the bar may have to be made active again.
    bar.show();
    if (QApplication::activeWindow() != &bar) Activate(bar);
    edit.setFocus();
    ASSERT_TRUE(WaitFor([&] { return edit.hasFocus(); }));
    edit.selectAll();
    QTest::keyClicks(&edit, text);
    QTest::keyClick(&edit, Qt::Key_Return);
  }
  static void SetSubjectText(IAnimationScalarControl& control, const std::string& text) {
    TInterfacePtr<IAnimationSubject> subject;
    control.GetSubject(subject);
    dynamic_cast<IAnimationScalarSubject&>(*subject).SetText(text);
  }

  TFractalTimelineNode root;
  TTimelineBar bar;
};

}  // namespace zt::test::timeline
