#pragma once
// The formula parameter panel: the parameters of one formula, coloring or transformation, or of the same entry in
// every selected layer at once, as a scrolling column of rows with a label column, a movable splitter and an
// input column. Each row (TParamInterface, one kind per parameter type, ParamRows.h) stands for the same parameter
// of every shown formula and edits all of them through its adapter, so that an edit is one undo step.
//
// Only the rows crossing the visible area exist: a layout pass lays all parameters out arithmetically and creates,
// keeps, moves or frees row controls as they come into view (rows whose height is only known after layout, and
// the rows of a section just unfolded, are always placed). Passes run as one queued call: any number of requests
// in one turn of the event loop give one pass. Headings and plug-in parameters fold the rows below them; the
// parameters of a plug-in are shown nested below its row with a bracket line at the left.
//
// Ownership: the panel owns its rows, a row owns its controls (children of the panel's viewport). The formulas are
// the caller's and must stay valid until the next Update; a row may be freed by the pass that a click on it asked
// for. Pixel sizes are at 96 DPI, scaled to the panel's DPI. User-interface thread only.

#include <cstdint>
#include <memory>
#include <vector>

#include "controls/widgets/AdvScrollControls.h"
#include "tools/adapters/AnimationAdapters.h"

class QMenu;

namespace zt {

class IPreviewContext;
class TAbstractFormula;
class TAdvLabel;
class TAdvSpeedButton;
class TAdvSplitter;
class TFormulaInterface;
class TParam;
class TParamList;

// The formulas shown, in the caller's order; index 0 is the first selected. Not owned.
using TFormulaRefList = std::vector<TAbstractFormula*>;

// The row kinds, one per parameter type (plug-ins and images apart).
enum class TParamRowKind : std::uint8_t {
  rkInt, rkFloat, rkIntEnum, rkFunc, rkColorFunc, rkBool, rkComplex, rkColor, rkHeading, rkClass, rkImage
};

// The row kind for a parameter.
TParamRowKind ParamRowKind(TParam& param);

// One row of the panel.
class TParamInterface : public ISetToDefaultListener {
 public:
  explicit TParamInterface(TFormulaInterface& panel, TParamRowKind kind);
  TParamInterface(const TParamInterface&) = delete;
  TParamInterface& operator=(const TParamInterface&) = delete;
  virtual ~TParamInterface();

  TParamRowKind Kind() const { return FKind; }
  // Tab positions the row takes.
  virtual int GetTabStopCount() const { return 1; }
  // Where the input column has to start (client pixels) for the row's labels in the label column to show whole.
  int LabelColumnNeeds() const;
  // The height after layout; by default the kind's fixed height.
  virtual int GetDynamicHeight() const;
  // Moves the controls to Top (client coordinates), gives the focusable ones tab orders from TabOrder on and
  // fits them into the panel's present width. The base refreshes the fold button.
  virtual void SetPosition(int top, int tabOrder);
  // Takes the same parameter of every shown formula (index 0 of the first) and the indent (96-DPI pixels).
  virtual void Update(const std::vector<TParam*>& params, int indent);

  // The parameter of the iteration; the first one outside it; nullptr when there are none.
  TParam* CurrentParam() const;
  const std::vector<TParam*>& Params() const { return FParams; }
  TFormulaInterface& Panel() const { return FPanel; }
  // The row's focusable controls in tab order.
  std::vector<QWidget*> FocusControls() const;

  // ISetToDefaultListener: the default of every selected parameter, as one step.
  void SetToDefault() override;
  // Folds every selected copy when any is unfolded, else unfolds all; then a position pass.
  void ToggleExpanded();

 protected:
  // The next parameter of the iteration; the first step begins and the step past the last ends the registered
  // adapter's multi-update (and answers false).
  bool NextParam();
  // kSourceDisabled and kSourceModified of the current parameter.
  std::uint32_t SourceFlags() const;
  void RegisterAdapter(TInterfacePtr<IAnimationAdapter> adapter);
  int Indent() const { return FIndent; }
  int Scaled(int value) const;

  // The columns, in client pixels.
  int InputLeft() const;
  int InputWidth() const;
  int LabelLeft() const;
  int LabelWidth() const;
  int ClientWidth() const;

  // A label with its caption clipped by an ellipsis; owned by the row.
  TAdvLabel* CreateLabel();
  // A 26 × 26 button with the main form's menu images.
  TAdvSpeedButton* CreateButton();
  // The 16 × 16 fold button with the shared heading menu.
  TAdvSpeedButton* CreateExpandButton();
  // Position, width, visibility, hint and help text of a label in the label column.
  void UpdateLabel(TAdvLabel& label, const QString& caption);
  TAdvSpeedButton* ExpandButton() const { return FExpandButton; }
  // Takes ownership of a control made for this row (a child of the panel's viewport).
  template <class TControl>
  TControl* Own(TControl* control) {
    FControls.emplace_back(control);
    return control;
  }
  QWidget& Parent() const;
  // The place of a focusable control in the panel's tab order.
  static void SetTabOrder(QWidget& control, int order);
  // The shared heading menu at a screen point, acting on this row's panel.
  void PopupHeadingMenu(QPoint globalPos);

 private:
  TFormulaInterface& FPanel;
  TParamRowKind FKind;
  std::vector<TParam*> FParams;
  int FParamIndex = -1;
  int FIndent = 0;
  TAdvSpeedButton* FExpandButton = nullptr;
  std::vector<TAdvLabel*> FColumnLabels;  // those of FControls in the label column
  TInterfacePtr<IAnimationAdapter> FRegisteredAdapter;
  std::vector<std::unique_ptr<QWidget>> FControls;
};

class TFormulaInterface : public TAdvGroup {
 public:
  explicit TFormulaInterface(QWidget* parent = nullptr);
  ~TFormulaInterface() override;

  // Shows these formulas (nullptr: none) from the next pass on, which re-reads every row.
  void Update(const TFormulaRefList* formulas);
  // Folds or unfolds every heading and plug-in parameter of every formula, nested ones too, and lays out at once.
  void ExpandHeadings(bool expanded);
  // The panel sets its range itself.
  void UpdateScrollBar() override {}

  const TFormulaRefList& Formulas() const { return FFormulas; }
  // The layer the shown formulas belong to, for the browser's previews of the entries offered to them (the owning
  // window sets it; nullptr: none).
  const std::shared_ptr<const IPreviewContext>& PreviewContext() const { return FPreviewContext; }
  void SetPreviewContext(std::shared_ptr<const IPreviewContext> value) { FPreviewContext = std::move(value); }
  TAdvSplitter& Splitter() const { return *FSplitter; }
  // The rows that exist, in layout order.
  int RowCount() const { return static_cast<int>(FControls.size()); }
  TParamInterface& Row(int index) const { return *FControls[index]; }
  // The passes run so far (tests).
  int PassCount() const { return FPassCount; }

  // The kind's fixed height at the panel's DPI, or -1 when only known after layout.
  int RowHeight(TParamRowKind kind) const;

 protected:
  void Paint(QPainter& painter) override;
  void ScrollClientBy(int deltaX, int deltaY) override;
  // A resize of the client area (also by a scroll bar coming or going) asks for a position pass.
  bool viewportEvent(QEvent* event) override;

 private:
  friend class TParamInterface;

  enum class TUpdate : std::uint8_t { fiNone, fiUpdate, fiUpdatePositionOnly };
  struct TClassLine {
    int Indent = 0;
    int BeginPos = 0;
    int EndPos = 0;
  };
  using TParamLists = std::vector<TParamList*>;

  void ScheduleUpdate(TUpdate kind, TParam* expandingParam);
  void Rebuild();
  void AddRows(const TParamLists& lists, int indent);
  void AddNestedParams(const std::vector<TParam*>& params, int indent);
  TParamInterface* FindRow(TParamRowKind kind, TParam* first);
  void ChainTabOrder();
  void AddClassLine(int indent, int beginPos, int endPos);
  void BeginLayout();
  void EndLayout();
  void SplitterMoved();
  void SplitterReset();
  // The splitter's left edge at 96 DPI.
  int UnscaledLabelWidth() const;
  // Until the user places the splitter, it leaves the shown rows' labels room for their whole texts (from the
  // default column to half the panel's width).
  void FitLabelColumn();

  TFormulaRefList FFormulas;
  std::shared_ptr<const IPreviewContext> FPreviewContext;
  std::vector<std::unique_ptr<TParamInterface>> FControls;
  TAdvSplitter* FSplitter;
  TUpdate FUpdateRequired = TUpdate::fiNone;
  bool FPassPending = false;
  TParam* FExpandingParam = nullptr;
  bool FInUpdate = false;
  bool FUpdating = false;
  bool FScrolling = false;
  int FUpdateControlIndex = 0;
  int FUpdatePos = 0;
  int FUpdateTabOrder = 0;
  int FUpdateScrollDelta = 0;
  std::vector<TClassLine> FClassLines;
  int FClassLineCount = 0;
  bool FClassLinesChanged = false;
  int FPassCount = 0;
};

// Whether the plug-ins chosen in these class parameters differ (file or identifier, ignoring case).
bool ClassesDiffer(const std::vector<TParam*>& params);

}  // namespace zt
