/*
 * Shows the parameters of one or more formulas as rows of controls in a scrolling panel, with a
 * splitter between labels and inputs. Change requests go to ScheduleUpdate, which merges them into
 * one queued Rebuild. Rebuild walks the formulas' parameter lists side by side; AddRows reuses,
 * moves or creates rows so that the used ones stand at the front of FControls in display order,
 * and what is left over is freed. The FUpdate members carry position, row index and tab order
 * through the recursion into nested classes. EndLayout then sets the scroll range and lays out
 * again if the position changed.
 */
#include "tools/adapters/FormulaInterface.h"

#include <QCoreApplication>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QEvent>
#include <algorithm>

#include "compiler/runtime/ImageClass.h"
#include "controls/widgets/AdvImageList.h"
#include "controls/widgets/AdvSpeedButton.h"
#include "controls/widgets/AdvSplitter.h"
#include "controls/DrawingRoutines.h"
#include "controls/Eyedropper.h"
#include "controls/widgets/SmallControls.h"
#include "controls/SystemColors.h"
#include "controls/settings/UIConfigManager.h"
#include "formula/parameters/Params.h"
#include "foundation/UpdateBracket.h"
#include "platform/MulDiv.h"
#include "layers/AbstractFormula.h"
#include "shell/fractal/FractalManager.h"
#include "shell/MainForm.h"
#include "tools/adapters/ParamRows.h"

namespace zt {
namespace {

// Unscaled sizes. The default width is also the least width FitLabelColumn will choose.
constexpr int kDefaultLabelWidth = 124;
constexpr int kLabelGap = 11;  // between a label and its input
constexpr int kSplitterWidth = 4;
constexpr int kTopMargin = 6;
constexpr int kNestedIndent = 14;
constexpr int kDesignPixelsPerInch = 96;

// The fold arrows: pointing right (folded) and down (unfolded), 8 × 8 design pixels on a silver ground (the
// double-size picture on dense screens).
TAdvImageList CreateHeadingArrows() { return TAdvImageList::CreateRes(8, 8, "HeadingArrows", QColor(192, 192, 192)); }

// The shared heading menu and fold pictures, made on first use and freed with the application.
class THeadingPopupMenuHandler : public QObject {
 public:
  explicit THeadingPopupMenuHandler(QObject* parent)
      : QObject(parent), FMenu(std::make_unique<QMenu>()), FArrows(CreateHeadingArrows()) {
    FMenu->addAction(QStringLiteral("Collapse All"), [this] { Expand(false); });
    FMenu->addAction(QStringLiteral("Expand All"), [this] { Expand(true); });
  }

  // The panel is remembered before the menu opens, as the items act on whichever panel asked last.
  // It is held weakly, because the handler lives as long as the application and a panel may not.
  void Popup(TFormulaInterface& panel, QPoint globalPos) {
    FPanel = &panel;
    FMenu->popup(globalPos);
  }
  QMenu& Menu() const { return *FMenu; }
  TAdvImageList& Arrows() { return FArrows; }

 private:
  void Expand(bool expanded) {
    if (FPanel) FPanel->ExpandHeadings(expanded);
  }

  std::unique_ptr<QMenu> FMenu;
  TAdvImageList FArrows;
  QPointer<TFormulaInterface> FPanel;
};

THeadingPopupMenuHandler& HeadingHandler() {
  static QPointer<THeadingPopupMenuHandler> handler;
  if (handler.isNull()) handler = new THeadingPopupMenuHandler(QCoreApplication::instance());
  return *handler;
}

// One unfolded parameter is enough, so formulas in different states show as unfolded together. An
// empty list or parameters that cannot fold give false.
bool AnyExpanded(const std::vector<TParam*>& params) {
  return std::any_of(params.begin(), params.end(), [](TParam* param) {
    auto* expanding = dynamic_cast<TExpandingParam*>(param);
    return expanding != nullptr && expanding->Expanded();
  });
}

void ExpandAll(TParamList& list, bool expanded) {
  for (int i = 0; i < list.Count(); ++i) {
    TParam& param = list.GetParam(i);
    if (auto* expanding = dynamic_cast<TExpandingParam*>(&param)) expanding->SetExpanded(expanded);
    // Goes into folded classes as well, so their inner headings already have the wanted state when
    // the class is unfolded later.
    if (auto* classParam = dynamic_cast<TClassParam*>(&param)) ExpandAll(classParam->Params(), expanded);
  }
}

bool SameTextIgnoringCase(const std::string& a, const std::string& b) {
  return QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive) == 0;
}

// A heading whose info says it is none does not start a foldable section; it is treated as an
// ordinary row of the section it stands in. A heading without such info counts as expandable.
bool IsExpandableHeading(TParam& param) {
  if (param.Specifier() != tyHeading) return false;
  auto* info = dynamic_cast<THeadingParamInfo*>(&param.Info());
  return info == nullptr || info->IsHeading();
}

}  // namespace

TParamRowKind ParamRowKind(TParam& param) {
  switch (param.Specifier()) {
    case tyComplex: return TParamRowKind::rkComplex;
    case tyFloat: return TParamRowKind::rkFloat;
    case tyInt: {
      auto* info = dynamic_cast<TIntParamInfo*>(&param.Info());
      // An integer with a list of names gets the enumeration row, one without it the number row.
      return info != nullptr && !info->EnumList().empty() ? TParamRowKind::rkIntEnum : TParamRowKind::rkInt;
    }
    case tyBool: return TParamRowKind::rkBool;
    case tyColor: return TParamRowKind::rkColor;
    case tyClass: {
      auto* classParam = dynamic_cast<TClassParam*>(&param);
      return classParam != nullptr && IsImageClassParam(*classParam) ? TParamRowKind::rkImage
                                                                     : TParamRowKind::rkClass;
    }
    case tyFunction: return TParamRowKind::rkFunc;
    case tyColorFunction: return TParamRowKind::rkColorFunc;
    // Takes tyHeading and any specifier not listed above.
    default: return TParamRowKind::rkHeading;
  }
}

// Classes are the same when file and identifier match, ignoring case; comparing declaration
// pointers would tell apart two declarations of the same entry. Fewer than two parameters never
// differ.
bool ClassesDiffer(const std::vector<TParam*>& params) {
  const auto declaration = [](TParam* param) -> TAbstractClassDeclaration* {
    auto* classParam = dynamic_cast<TClassParam*>(param);
    return classParam != nullptr ? classParam->Value().ClassDecl() : nullptr;
  };
  TAbstractClassDeclaration* first = params.empty() ? nullptr : declaration(params[0]);
  for (std::size_t i = 1; i < params.size(); ++i) {
    TAbstractClassDeclaration* other = declaration(params[i]);
    // A selected class against none is a difference; none against none is not.
    if ((first == nullptr) != (other == nullptr)) return true;
    if (first == nullptr) continue;
    if (!SameTextIgnoringCase(first->FileName(), other->FileName()) ||
        !SameTextIgnoringCase(first->Identifier(), other->Identifier()))
      return true;
  }
  return false;
}

// ---- TParamInterface ----

TParamInterface::TParamInterface(TFormulaInterface& panel, TParamRowKind kind) : FPanel(panel), FKind(kind) {}

TParamInterface::~TParamInterface() {
  // The adapter is reference counted and may outlive the row, so it must not keep the row as its
  // listener.
  if (FRegisteredAdapter) FRegisteredAdapter->SetSetToDefaultListener(nullptr);
}

int TParamInterface::GetDynamicHeight() const { return FPanel.RowHeight(FKind); }

// The arrow is refreshed here and not in Update, because a position-only pass, which is what
// folding asks for, does not call Update on rows it reuses.
void TParamInterface::SetPosition(int, int) {
  if (FExpandButton == nullptr) return;
  const bool expanded = AnyExpanded(FParams);
  FExpandButton->SetImageIndex(expanded ? 1 : 0);
  TParam* param = CurrentParam();
  const QString caption = param != nullptr ? QString::fromStdString(param->Info().Caption()) : QString();
  FExpandButton->setToolTip(QStringLiteral("%1 %2").arg(expanded ? QStringLiteral("Hide") : QStringLiteral("Show"),
                                                         caption));
}

void TParamInterface::Update(const std::vector<TParam*>& params, int indent) {
  FParams = params;
  FIndent = indent;
  // -1 means that no NextParam walk is under way.
  FParamIndex = -1;
}

TParam* TParamInterface::CurrentParam() const {
  if (FParams.empty()) return nullptr;
  // Outside a walk the index -1 is raised to 0, which gives the first parameter. Inside one it is
  // the parameter NextParam has reached.
  return FParams[std::max(FParamIndex, 0)];
}

namespace {
const char* const kTabOrderProperty = "zt_tab_order";
}

void TParamInterface::SetTabOrder(QWidget& control, int order) { control.setProperty(kTabOrderProperty, order); }

void TParamInterface::PopupHeadingMenu(QPoint globalPos) { HeadingHandler().Popup(FPanel, globalPos); }

// Only controls given a number by SetTabOrder take part. The stable sort keeps controls with equal
// numbers in the order they were created.
std::vector<QWidget*> TParamInterface::FocusControls() const {
  std::vector<QWidget*> result;
  for (const auto& control : FControls)
    if (control->property(kTabOrderProperty).isValid()) result.push_back(control.get());
  std::stable_sort(result.begin(), result.end(), [](QWidget* a, QWidget* b) {
    return a->property(kTabOrderProperty).toInt() < b->property(kTabOrderProperty).toInt();
  });
  return result;
}

// Steps through the row's parameters for a loop that runs until this returns false. With two
// parameters the index goes -1, 0, 1 and then back to -1. The adapter's multi-update opens on the
// first call and closes on the last, so leaving the loop early would keep it open and CurrentParam
// off the first parameter.
bool TParamInterface::NextParam() {
  if (FParamIndex == -1 && FRegisteredAdapter) FRegisteredAdapter->BeginMultiUpdate();
  ++FParamIndex;
  if (FParamIndex < static_cast<int>(FParams.size())) return true;
  FParamIndex = -1;
  if (FRegisteredAdapter) FRegisteredAdapter->EndMultiUpdate();
  return false;
}

std::uint32_t TParamInterface::SourceFlags() const {
  TParam* param = CurrentParam();
  std::uint32_t flags = 0;
  if (param == nullptr) return flags;
  if (!param->Enabled()) flags |= kSourceDisabled;
  if (!param->IsDefault()) flags |= kSourceModified;
  return flags;
}

// The adapter must not be null, as it is used at once.
void TParamInterface::RegisterAdapter(TInterfacePtr<IAnimationAdapter> adapter) {
  FRegisteredAdapter = std::move(adapter);
  FRegisteredAdapter->SetSetToDefaultListener(this);
}

// Resets the parameter in all shown formulas under one bracket, not just the current one.
void TParamInterface::SetToDefault() {
  TUpdateBracket bracket(FractalManager());
  for (TParam* param : FParams) param->LoadDefault();
}

void TParamInterface::ToggleExpanded() {
  // Decided once before the loop, since changing the first parameter could turn the answer around.
  // If one formula is unfolded and another folded, both end up folded.
  const bool target = !AnyExpanded(FParams);
  for (TParam* param : FParams)
    if (auto* expanding = dynamic_cast<TExpandingParam*>(param)) expanding->SetExpanded(target);
  // The parameter passed along lets AddRows recognise the toggled heading and scroll its section
  // into view.
  FPanel.ScheduleUpdate(TFormulaInterface::TUpdate::fiUpdatePositionOnly, CurrentParam());
}

int TParamInterface::Scaled(int value) const { return ScaleDpi(FPanel, value); }

// These measures all derive from the splitter, so moving it shifts the columns of every row.
// Unscaled, with the splitter at 124 and 4 wide, inputs start at 128. In a client width of 300
// they are 300 - 4 - 128 = 168 wide. At indent 14 a label starts at 18 and is 128 - 18 - 11 = 99
// wide.
int TParamInterface::InputLeft() const { return FPanel.FSplitter->x() + FPanel.FSplitter->width(); }
int TParamInterface::ClientWidth() const { return FPanel.viewport()->width(); }
int TParamInterface::InputWidth() const { return ClientWidth() - Scaled(4) - InputLeft(); }
int TParamInterface::LabelLeft() const { return Scaled(4 + FIndent); }
int TParamInterface::LabelWidth() const { return InputLeft() - LabelLeft() - Scaled(kLabelGap); }

QWidget& TParamInterface::Parent() const { return *FPanel.viewport(); }

TAdvLabel* TParamInterface::CreateLabel() {
  auto* label = Own(new TAdvLabel(&Parent()));
  label->SetClipStyle(TClipStyle::csEndEllipsis);
  // The height is settled here; UpdateLabel later changes only the left edge and the width.
  label->resize(label->width(), label->fontMetrics().height());
  label->show();
  return label;
}

TAdvSpeedButton* TParamInterface::CreateButton() {
  auto* button = Own(new TAdvSpeedButton(&Parent()));
  if (TMainForm* main = TMainForm::Instance()) button->SetImages(&main->MenuImages());
  button->resize(Scaled(26), Scaled(26));
  button->show();
  return button;
}

TAdvSpeedButton* TParamInterface::CreateExpandButton() {
  // Storing the button in FExpandButton is what makes SetPosition keep its arrow and tooltip
  // current.
  FExpandButton = Own(new TAdvSpeedButton(&Parent()));
  FExpandButton->SetImages(&HeadingHandler().Arrows());
  FExpandButton->resize(Scaled(16), Scaled(16));
  FExpandButton->OnClick = [this] { ToggleExpanded(); };
  FExpandButton->setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(FExpandButton, &QWidget::customContextMenuRequested, FExpandButton, [this](QPoint pos) {
    PopupHeadingMenu(FExpandButton->mapToGlobal(pos));
  });
  FExpandButton->show();
  return FExpandButton;
}

// Gives the input column's left edge at which no label of this row is cut. The text is measured
// instead of the control, whose width is already limited to the present column. A label at 18 with
// 120 pixels of text and no frame needs 18 + 120 + 11 = 149.
int TParamInterface::LabelColumnNeeds() const {
  int needs = 0;
  for (const TAdvLabel* label : FColumnLabels) {
    if (label->isHidden()) continue;
    const int frame = label->width() - label->contentsRect().width();
    const int text = label->fontMetrics().size(Qt::TextShowMnemonic, label->text()).width();
    needs = std::max(needs, label->x() + frame + text + Scaled(kLabelGap));
  }
  return needs;
}

void TParamInterface::UpdateLabel(TAdvLabel& label, const QString& caption) {
  // Registers a label once, however often it is updated; only registered labels count in
  // LabelColumnNeeds.
  if (std::find(FColumnLabels.begin(), FColumnLabels.end(), &label) == FColumnLabels.end())
    FColumnLabels.push_back(&label);
  TParam* param = CurrentParam();
  label.SetCaption(caption);
  label.move(LabelLeft(), label.y());
  label.resize(std::max(LabelWidth(), 0), label.height());
  label.setVisible(param != nullptr && param->Visible());
  label.setToolTip(QString::fromStdString(param != nullptr ? param->Info().Caption() : std::string()));
  label.SetHelpText(param != nullptr ? param->Info().Hint() : std::string());
}

// ---- TFormulaInterface ----

TFormulaInterface::TFormulaInterface(QWidget* parent) : TAdvGroup(parent), FSplitter(new TAdvSplitter(viewport())) {
  // A stored width below 1 stands for automatic: start with the default and let FitLabelColumn
  // widen it after a pass.
  const int stored = UIConfigManager()->Fractal().FormulaLabelWidth();
  FSplitter->setGeometry(ScaleDpi(*this, stored < 1 ? kDefaultLabelWidth : stored), 0,
                         ScaleDpi(*this, kSplitterWidth), viewport()->height());
  FSplitter->OnMoved = [this] { SplitterMoved(); };
  FSplitter->OnDblClick = [this] { SplitterReset(); };
}

// Frees the rows while the rest of the panel still exists, as they keep a reference to it.
TFormulaInterface::~TFormulaInterface() { FControls.clear(); }

// Copies the list; a null pointer empties the panel. The rows change when the queued pass runs,
// not in this call.
void TFormulaInterface::Update(const TFormulaRefList* formulas) {
  FFormulas = formulas != nullptr ? *formulas : TFormulaRefList();
  ScheduleUpdate(TUpdate::fiUpdate, nullptr);
}

void TFormulaInterface::ExpandHeadings(bool expanded) {
  for (TAbstractFormula* formula : FFormulas) ExpandAll(formula->Params(), expanded);
  // Opening or closing all headings leaves no single one to follow, so the pass does not scroll
  // after any.
  FExpandingParam = nullptr;
  // A full update that is already requested must not be reduced to a position-only one.
  if (FUpdateRequired != TUpdate::fiUpdate) FUpdateRequired = TUpdate::fiUpdatePositionOnly;
  Rebuild();
}

int TFormulaInterface::RowHeight(TParamRowKind kind) const {
  const int height = ParamRowHeight(kind);
  return height < 0 ? -1 : ScaleDpi(*this, height);
}

// Merges requests: a full update outranks a position-only one, while the heading to follow comes
// from the latest call, null included. A splitter move followed by a resize thus runs one full
// pass.
void TFormulaInterface::ScheduleUpdate(TUpdate kind, TParam* expandingParam) {
  FExpandingParam = expandingParam;
  if (FUpdateRequired != TUpdate::fiUpdate) FUpdateRequired = kind;
  if (FPassPending) return;
  FPassPending = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        // Cleared before the pass, so a request made during it can queue another.
        FPassPending = false;
        Rebuild();
      },
      Qt::QueuedConnection);
}

void TFormulaInterface::SplitterMoved() {
  // Saved in unscaled pixels, so the width also fits a screen of another density. A stored width
  // also turns automatic fitting off.
  UIConfigManager()->Fractal().SetFormulaLabelWidth(UnscaledLabelWidth());
  ScheduleUpdate(TUpdate::fiUpdate, nullptr);
}

void TFormulaInterface::SplitterReset() {
  FSplitter->move(ScaleDpi(*this, kDefaultLabelWidth), FSplitter->y());
  // Zero switches back to automatic fitting at the end of each pass.
  UIConfigManager()->Fractal().SetFormulaLabelWidth(0);
  ScheduleUpdate(TUpdate::fiUpdate, nullptr);
}

int TFormulaInterface::UnscaledLabelWidth() const {
  // For example, a splitter at 186 on a 144 dpi screen is stored as 186 * 96 / 144 = 124.
  return platform::MulDiv(FSplitter->x(), kDesignPixelsPerInch, logicalDpiY());
}

void TFormulaInterface::Rebuild() {
  // Resizing or creating controls below can lead back here; the running pass must not be started
  // again over its own counters.
  if (FInUpdate) return;
  ++FPassCount;
  FInUpdate = true;
  const int oldLineCount = FClassLineCount;
  FClassLinesChanged = false;
  FClassLineCount = 0;
  FUpdateControlIndex = 0;
  FUpdateScrollDelta = 0;
  FSplitter->setGeometry(FSplitter->x(), 0, FSplitter->width(), viewport()->height());
  if (FFormulas.empty()) {
    FUpdatePos = 0;
  } else {
    // Positions are relative to the viewport, so scrolling is taken off here. Scrolled down by
    // 100, the first row starts at 6 - 100 = -94.
    FUpdatePos = ScaleDpi(*this, kTopMargin) - VertScrollBar().Position();
    FUpdateTabOrder = 0;
    TParamLists lists;
    for (TAbstractFormula* formula : FFormulas) lists.push_back(&formula->Params());
    AddRows(lists, 0);
  }
  if (FUpdateControlIndex < static_cast<int>(FControls.size())) {
    BeginLayout();
    // AddRows has gathered the rows in use before FUpdateControlIndex; the rest belong to removed,
    // folded or scrolled-out parameters.
    FControls.erase(FControls.begin() + FUpdateControlIndex, FControls.end());
  }
  ChainTabOrder();
  // Cleared before EndLayout, which may call Rebuild again and would otherwise be turned away.
  // FUpdateRequired is reset only after it, so that inner pass is of the same kind.
  FInUpdate = false;
  EndLayout();
  FUpdateRequired = TUpdate::fiNone;
  // The class lines are painted on the viewport and not by controls, so moving rows does not
  // refresh them.
  if (FClassLinesChanged || FClassLineCount != oldLineCount) viewport()->update();
  if (UIConfigManager()->Fractal().FormulaLabelWidth() < 1) FitLabelColumn();
}

// Sets the splitter to the widest label's need, between the default width and half the viewport. A
// need of 149 with a 4-pixel splitter gives 145 in a viewport of 400, where the limits are 124 and
// 200. In a viewport of 200 both limits are 124, as the upper one may not fall below the lower.
void TFormulaInterface::FitLabelColumn() {
  const int least = ScaleDpi(*this, kDefaultLabelWidth);
  int inputLeft = 0;
  for (const auto& row : FControls) inputLeft = std::max(inputLeft, row->LabelColumnNeeds());
  const int left = std::clamp(inputLeft - FSplitter->width(), least, std::max(least, viewport()->width() / 2));
  // Ends the mutual calls with Rebuild, which comes back here after its pass.
  if (left == FSplitter->x()) return;
  FSplitter->move(left, FSplitter->y());
  // The rows follow at once (the next pass leaves the splitter where it is).
  FUpdateRequired = TUpdate::fiUpdate;
  Rebuild();
}

// Qt's focus chain follows the rows' tab orders.
void TFormulaInterface::ChainTabOrder() {
  // Carried over from row to row, so the last control of one row leads to the first of the next.
  QWidget* previous = nullptr;
  for (const auto& row : FControls)
    for (QWidget* control : row->FocusControls()) {
      if (previous != nullptr) QWidget::setTabOrder(previous, control);
      previous = control;
    }
}

// Lists must not be empty. Item i of each list is taken as the same parameter, so lists of
// different length add no rows, and a differing type at some index ends the walk there with the
// earlier rows kept.
void TFormulaInterface::AddRows(const TParamLists& lists, int indent) {
  const int count = lists[0]->Count();
  for (TParamList* list : lists)
    if (list->Count() != count) return;
  bool expanded = true;
  bool following = false;
  int savedPos = 0;
  const int clientHeight = viewport()->height();
  for (int i = 0; i < count; ++i) {
    TParam& first = lists[0]->GetParam(i);
    std::vector<TParam*> params;
    for (TParamList* list : lists) {
      TParam& param = list->GetParam(i);
      if (param.Specifier() != first.Specifier()) return;
      params.push_back(&param);
    }
    // The first formula decides on visibility for all.
    if (!first.Visible()) continue;
    const bool isHeading = IsExpandableHeading(first);
    if (isHeading) {
      // Holds for the rows up to the next expandable heading. It starts as true, so parameters
      // before the first heading are shown.
      expanded = AnyExpanded(params);
      // Marks the section whose heading was just toggled, so the pass can scroll to it.
      following = &first == FExpandingParam;
      if (following) savedPos = FUpdatePos;
    }
    if (!expanded && !isHeading) continue;
    if (first.Specifier() == tyClass && !static_cast<TClassParam&>(first).ClassInfo().Selectable()) {
      // A class the user cannot choose gets no row of its own; its parameters appear in its place
      // at the same indent.
      AddNestedParams(params, indent);
      continue;
    }
    const TParamRowKind kind = ParamRowKind(first);
    const int height = RowHeight(kind);
    const bool dynamic = height < 0;
    int newPos = FUpdatePos + height;
    // Only rows that touch the viewport get controls: one from -94 to -68 is skipped and just
    // takes up space. Rows of unknown height must exist to be measured, and those of the followed
    // section are created even outside.
    if (dynamic || following || (newPos > 0 && FUpdatePos < clientHeight)) {
      TParamInterface* row = FindRow(kind, &first);
      // A reused row keeps its contents in a position-only pass. A new one always needs Update
      // first, since SetPosition works on its parameters.
      if (row == nullptr || FUpdateRequired == TUpdate::fiUpdate) {
        if (row == nullptr) {
          BeginLayout();
          auto created = CreateParamRow(kind, *this);
          row = created.get();
          FControls.insert(FControls.begin() + FUpdateControlIndex, std::move(created));
        }
        row->Update(params, indent);
      }
      row->SetPosition(FUpdatePos, FUpdateTabOrder);
      ++FUpdateControlIndex;
      FUpdateTabOrder += row->GetTabStopCount();
      // Read after SetPosition, where such a row fits itself to its content.
      if (dynamic) newPos = FUpdatePos + row->GetDynamicHeight();
      // Scrolls far enough to show the section's last row, but not so far that its heading leaves
      // the top. With a client height of 400 and the heading at 300, a section ending at 520
      // scrolls by 120, and one ending at 800 by 300.
      if (following) FUpdateScrollDelta = std::clamp(newPos - clientHeight, 0, std::max(savedPos, 0));
    }
    // Also advanced for skipped rows, so the final value covers the full content for the scroll
    // range.
    FUpdatePos = newPos;
    if (first.Specifier() == tyClass && AnyExpanded(params)) {
      const int start = FUpdatePos;
      AddNestedParams(params, indent + kNestedIndent);
      if (FUpdatePos > start) {
        const int position = VertScrollBar().Position();
        // Stored with the scroll position added, so scrolling alone does not change a line.
        AddClassLine(indent, start + position, FUpdatePos + position);
      }
    }
  }
}

void TFormulaInterface::AddNestedParams(const std::vector<TParam*>& params, int indent) {
  // Different classes have different parameter lists that cannot be shown side by side.
  if (ClassesDiffer(params)) return;
  TParamLists lists;
  for (TParam* param : params) lists.push_back(&static_cast<TClassParam*>(param)->Params());
  AddRows(lists, indent);
}

// Searches from the current slot on, as the rows before it are already placed in this pass. A
// match is moved to the slot: with rows A, B, C, slot 1 and C wanted, the order becomes A, C, B. B
// is picked up later or freed at the end.
TParamInterface* TFormulaInterface::FindRow(TParamRowKind kind, TParam* first) {
  for (std::size_t i = FUpdateControlIndex; i < FControls.size(); ++i) {
    if (FControls[i]->Kind() != kind || FControls[i]->CurrentParam() != first) continue;
    if (static_cast<int>(i) != FUpdateControlIndex) {
      BeginLayout();
      auto row = std::move(FControls[i]);
      FControls.erase(FControls.begin() + static_cast<std::ptrdiff_t>(i));
      FControls.insert(FControls.begin() + FUpdateControlIndex, std::move(row));
    }
    return FControls[FUpdateControlIndex].get();
  }
  return nullptr;
}

void TFormulaInterface::AddClassLine(int indent, int beginPos, int endPos) {
  if (FClassLineCount >= static_cast<int>(FClassLines.size()))
    FClassLines.resize(std::max<std::size_t>(FClassLines.size() * 2, 16));
  TClassLine& line = FClassLines[FClassLineCount];
  // Entries of the previous pass stay in the vector, so each new line is compared with the one
  // that had the same index.
  if (line.Indent != indent || line.BeginPos != beginPos || line.EndPos != endPos) FClassLinesChanged = true;
  line = {indent, beginPos, endPos};
  ++FClassLineCount;
}

void TFormulaInterface::BeginLayout() {
  // Switches painting off at the first structural change of a pass; later calls do nothing until
  // EndLayout.
  if (FUpdating) return;
  FUpdating = true;
  viewport()->setUpdatesEnabled(false);
}

void TFormulaInterface::EndLayout() {
  if (FUpdating) viewport()->setUpdatesEnabled(true);
  TAdvControlScrollBar& bar = VertScrollBar();
  const int before = bar.Position();
  // Keeps ScrollClientBy from scheduling a pass for scrolling done here.
  FScrolling = true;
  // FUpdatePos is relative to the viewport, so the scroll position is added back. Content that
  // ends at 400 while scrolled by 100 is 500 high, plus the margin.
  const int range = FUpdatePos + before + bar.Margin();
  if (range != bar.Range()) bar.SetRange(range);
  bar.SetPosition(bar.Position() + FUpdateScrollDelta);
  FScrolling = false;
  // Rows were placed for the old position, so a changed one, through the delta or a shorter range,
  // needs another pass. In that pass the followed section already fits, which brings the delta to
  // 0.
  if (bar.Position() != before) Rebuild();
  // An inner pass may already have finished this and cleared the flag.
  if (FUpdating) {
    viewport()->update();
    FUpdating = false;
  }
}

void TFormulaInterface::Paint(QPainter& painter) {
  TAdvGroup::Paint(painter);
  if (FClassLineCount == 0) return;
  const auto ref = [](const QColor& color) { return RGB(color.red(), color.green(), color.blue()); };
  const TColorRef blend =
      BlendColors(ref(SystemColor(TSystemColor::clWindowText)), ref(SystemColor(TSystemColor::clBtnFace)), 64);
  // The blended colour has red in its lowest byte, so it is taken apart in that order.
  painter.setPen(QColor(blend & 0xFF, (blend >> 8) & 0xFF, (blend >> 16) & 0xFF));
  const int position = VertScrollBar().Position();
  const int offset = ScaleDpi(*this, 12), right = ScaleDpi(*this, 6);
  for (int i = 0; i < FClassLineCount; ++i) {
    const TClassLine& line = FClassLines[i];
    const int x = ScaleDpi(*this, line.Indent + 3 + 4);
    // Back from content to viewport coordinates. A line from 130 to 200, scrolled by 50, runs
    // unscaled from 130 - 12 - 50 = 68 to 138 and ends in a short stroke to the right.
    const int top = line.BeginPos - offset - position, bottom = line.EndPos - offset - position;
    painter.drawLine(x, top, x, bottom);
    painter.drawLine(x, bottom, x + right, bottom);
  }
}

void TFormulaInterface::ScrollClientBy(int deltaX, int deltaY) {
  TAdvGroup::ScrollClientBy(deltaX, deltaY);
  // Rows outside the viewport have no controls, so scrolling needs a pass to create those coming
  // into view. Passing no heading keeps the pass from scrolling back to a toggled section.
  if (!FScrolling && !FInUpdate && !Eyedropper().Starting())
    ScheduleUpdate(TUpdate::fiUpdatePositionOnly, nullptr);
}

bool TFormulaInterface::viewportEvent(QEvent* event) {
  // A new size changes which rows are in view and how wide their inputs are. The event still goes
  // on to the base class in either case.
  if (event->type() == QEvent::Resize && !Eyedropper().Starting())
    ScheduleUpdate(TUpdate::fiUpdatePositionOnly, nullptr);
  return TAdvGroup::viewportEvent(event);
}

}  // namespace zt
