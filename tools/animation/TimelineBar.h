#pragma once
// The bar of edit controls below the Timeline's view: it edits what is selected in the view for all of it at once.
// The bar gathers the selected rows and keys, picks the kind of editor that fits all of them and hosts it:
// - only ranges, or ranges mixed with keys: the range editor (begin and end frame of every selected row, and the
//   exponential interpolation of the values that offer it);
// - keys of values of one kind: that kind's editor (frame, curves and value of every selected key);
// - keys of values of different kinds: the key-only editor (frame and curves).
// Every change an editor applies to the selected rows and keys is bracketed by OnUpdating and OnUpdate, on every
// path; a change that fails is shown by the error display after OnUpdate, at the next turn of the event loop. The window makes one document update of
// the bracket. Value edits of keys go through the value's ordinary adapter, which brackets its own update.
//
// Ownership: the bar owns its editor, the editor its controls (children of the bar). Rows and keys are only referred
// to, from one UpdateBar to the next; the owner calls UpdateBar after every change of the document or the
// selection. Main thread only.

#include <QWidget>
#include <functional>
#include <string>
#include <memory>
#include <vector>

namespace zt {

class IAnimationKey;
class TTimelineEditor;
class TTimelineNode;

// The kinds of editor, one for each editor class.
enum class TTimelineEditorKind {
  ekRange,
  ekKeyOnly,
  ekInt,
  ekEnum,
  ekFloat,
  ekBool,
  ekComplex,
  ekColor,
};

// The editor that fits one row as it is selected.
TTimelineEditorKind EditorClassFor(const TTimelineNode& node);

class TTimelineBar : public QWidget {
 public:
  explicit TTimelineBar(QWidget* parent = nullptr);
  ~TTimelineBar() override;

  // Rows: every row of the view in order (nullptr entries are skipped). Gathers the selected rows and keys,
  // chooses the editor (making a new one only when the kind changes) and updates it.
  void UpdateBar(const std::vector<TTimelineNode*>& rows);
  // The editor reads the values of the rows and keys again.
  void UpdateEditor();

  // nullptr while nothing is selected.
  TTimelineEditor* Editor() const { return FEditor.get(); }
  int KeyCount() const { return static_cast<int>(FKeys.size()); }
  IAnimationKey& Key(int index) const { return *FKeys.at(static_cast<std::size_t>(index)); }
  int NodeCount() const { return static_cast<int>(FNodes.size()); }
  TTimelineNode& Node(int index) const { return *FNodes.at(static_cast<std::size_t>(index)); }

  std::function<void()> OnUpdating;
  std::function<void(const std::string& description)> OnUpdate;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  std::unique_ptr<TTimelineEditor> FEditor;
  std::vector<IAnimationKey*> FKeys;
  std::vector<TTimelineNode*> FNodes;
};

}  // namespace zt
