/*
 * Shows calculation figures and an iteration histogram, and keeps both current while a calculation
 * runs. Fractal manager events and tab changes lead to Refresh, which fills the captions and
 * schedules a repaint; the panel's paint event then comes back to PaintHistogram. Pointer moves
 * and a timer drive the label under the histogram separately. Painting and label share the
 * geometry from Histogram(), and layer statistics are copied out under their lock before any
 * widget is touched.
 */
#include "tools/statistics/StatisticsToolForm.h"

#include <QComboBox>
#include <QCursor>
#include <QGridLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QVBoxLayout>
#include <vector>

#include "controls/HelpContexts.h"
#include "controls/DrawingRoutines.h"
#include "controls/SystemColors.h"
#include "controls/settings/UIConfigManager.h"
#include "controls/UIUtilities.h"
#include "document/InteractiveFractal.h"
#include "engine/Layer.h"
#include "shell/fractal/FractalManager.h"
#include "shell/ToolWindowServices.h"

namespace zt {

namespace {

// Design sizes at 96 DPI.
constexpr int kStatisticsToolFormMargin = 6;
constexpr int kRowSpacing = 1;
constexpr int kValueColumn = 90;
constexpr int kProgressBarHeight = 12;
constexpr int kDisplayInputWidth = 80;

// The bars are this blend of the window text (weight of 255) over the window colour.
constexpr int kBarTextWeight = 64;

// Indexed directly with the layer configuration's Precision(), so the order here must match those
// values.
constexpr const char* kPrecisionNames[] = {"Double", "Extended", "Arbitrary"};

// RGB puts red in the lowest byte, so (1, 2, 3) becomes 0x030201; the function below unpacks in
// that same order.
TColorRef ColorRefOf(const QColor& color) { return RGB(color.red(), color.green(), color.blue()); }
QColor StatisticsToolFormQColorOf(TColorRef color) { return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF); }

// The histogram's bins as the calculation has counted them so far.
std::vector<std::int32_t> HistogramBins(TLayer& layer) {
  // The count and the bins are read under one lock, so the copy is consistent and drawing can go
  // on without holding up the calculation. A negative count is raised to 0 first, since converting
  // it to size_t would ask for an enormous vector.
  TLayerStatistics& statistics = layer.Statistics();
  statistics.Lock();
  std::vector<std::int32_t> bins(static_cast<std::size_t>(std::max(statistics.HistogramCount(), 0)));
  for (std::size_t i = 0; i < bins.size(); ++i) bins[i] = statistics.Histogram(static_cast<std::int32_t>(i));
  statistics.Unlock();
  return bins;
}

QString Percentage(double value) { return QString::asprintf("%.1f%%", value); }

}  // namespace

// ---- TIterationsDisplay ----

TIterationsDisplay::TIterationsDisplay(TStatisticsToolForm& form, QWidget* parent)
    : TAdvHelpControl(parent), FForm(form) {
  // Without tracking, Qt reports moves only while a mouse button is held, and the label would not
  // follow a plain hover.
  setMouseTracking(true);
  // Qt no longer erases the background before a paint, so PaintHistogram has to cover the whole
  // rectangle itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

// A move updates the label at once and gets the form's timer running; after that the ticks keep
// the label current even if the pointer rests.
void TIterationsDisplay::mouseMoveEvent(QMouseEvent* event) {
  FForm.UpdateIterationsLabel();
  TAdvHelpControl::mouseMoveEvent(event);
}

void TIterationsDisplay::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  FForm.PaintHistogram(painter);
}

// ---- TStatisticsToolForm ----

TStatisticsToolForm::TStatisticsToolForm(TToolConfig& config, TToolPanel* panel) : TContextualToolForm(config, panel) {
  setObjectName("StatisticsToolForm");
  setWindowTitle("Statistics");
  // The controls must exist before anything below: events and Refresh write to the labels, and
  // ReadSettings selects a page and a scale.
  CreateControls();
  const QMargins margins = contentsMargins();
  // The design minimum applies to the client area, so the window's own margins are added on top of
  // the scaled size.
  setMinimumSize(ScaleDpi(*this, kMinClientWidth) + margins.left() + margins.right(),
                 ScaleDpi(*this, kMinClientHeight) + margins.top() + margins.bottom());
  FTimer.setInterval(kTimerInterval);
  // Ticks catch what mouse moves miss: the pointer leaving the panel, and counts changing beneath
  // a pointer at rest.
  QObject::connect(&FTimer, &QTimer::timeout, this, [this] { UpdateIterationsLabel(); });
  // The destructor must unsubscribe with this same method and object, or the manager would keep a
  // callback into a destroyed form.
  FractalManager().Subscribe(TNotifyEvent::Of<&TStatisticsToolForm::FractalEvent>(this),
                             TFractalEvents{TFractalEvent::feChange, TFractalEvent::feStartStop,
                                            TFractalEvent::feTimer},
                             nullptr);
  ReadSettings();
  Refresh();
}

TStatisticsToolForm::~TStatisticsToolForm() {
  // The page control is still alive here, because Qt deletes child widgets only in the base class
  // destructor, after this body has run.
  StoreSettings();
  FractalManager().Unsubscribe(TNotifyEvent::Of<&TStatisticsToolForm::FractalEvent>(this));
}

void TStatisticsToolForm::CreateControls() {
  FPageControl = new TAdvPageControl(this);
  FFractalTab = new QWidget;
  FIterationsTab = new QWidget;
  FPageControl->addTab(FFractalTab, "General");
  FPageControl->addTab(FIterationsTab, "Iterations");
  // The page is chosen before currentChanged is connected. Connected earlier, the signal would run
  // Refresh while the value labels are still null. The page constants rely on the order of the two
  // addTab calls above.
  FPageControl->setCurrentIndex(kIterationsPage);
  QObject::connect(FPageControl, &QTabWidget::currentChanged, this, [this] { Refresh(); });

  // The General page: the fractal's values, a line, the layer's values.
  auto* general = new QVBoxLayout(FFractalTab);
  const int margin = ScaleDpi(*this, kStatisticsToolFormMargin);
  general->setContentsMargins(margin, margin, margin, margin);
  general->setSpacing(ScaleDpi(*this, kStatisticsToolFormMargin));
  // Takes the member pointer by reference and fills it in, so that Refresh can later grey out a
  // whole group with one setEnabled call. The fixed minimum of column 0 lines up the values of
  // both groups.
  const auto makeGroup = [&](QWidget*& group) {
    group = new QWidget(FFractalTab);
    auto* grid = new QGridLayout(group);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setVerticalSpacing(ScaleDpi(*this, kRowSpacing));
    grid->setColumnMinimumWidth(0, ScaleDpi(*this, kValueColumn));
    grid->setColumnStretch(1, 1);
    general->addWidget(group);
    return grid;
  };
  // Appends a caption and an empty value label below the existing rows and returns the value label
  // for Refresh to fill. Both get the same help context, so help is the same on either half of the
  // row.
  const auto addRow = [&](QGridLayout* grid, const char* caption, int helpContext) {
    auto* label = new TAdvLabel(grid->parentWidget());
    label->SetCaption(caption);
    label->SetHelpContext(helpContext);
    auto* value = new TAdvLabel(grid->parentWidget());
    value->SetHelpContext(helpContext);
    const int row = grid->rowCount();
    grid->addWidget(label, row, 0);
    grid->addWidget(value, row, 1);
    return value;
  };
  QGridLayout* fractal = makeGroup(FFractalLabels);
  FProgressValue = addRow(fractal, "Progress:", 1700);
  FProgressBar = new QProgressBar(FFractalLabels);
  FProgressBar->setRange(0, 100);
  FProgressBar->setTextVisible(false);
  FProgressBar->setFixedHeight(ScaleDpi(*this, kProgressBarHeight));
  SetHelpContext(*FProgressBar, 1700);
  // The bar takes a row of its own across both columns; the rows added after it follow underneath
  // because addRow asks for the row count each time.
  fractal->addWidget(FProgressBar, fractal->rowCount(), 0, 1, 2);
  FElapsedValue = addRow(fractal, "Elapsed:", 1701);
  FRemainingValue = addRow(fractal, "Remaining:", 1702);
  FPixelsValue = addRow(fractal, "Pixels/sec:", 1703);
  auto* bevel = new TAdvBevel(FFractalTab);
  bevel->setFrameShape(QFrame::HLine);
  bevel->setFrameShadow(QFrame::Sunken);
  general->addWidget(bevel);
  QGridLayout* layer = makeGroup(FLayerLabels);
  FPrecisionValue = addRow(layer, "Precision:", 1704);
  FDecimalsValue = addRow(layer, "Decimals:", 1705);
  FCalculatedValue = addRow(layer, "Calculated:", 1706);
  FInsideValue = addRow(layer, "Inside:", 1707);
  FMinIterValue = addRow(layer, "Min. iterations:", 1708);
  FMaxIterValue = addRow(layer, "Max. iterations:", 1709);
  // The stretch takes up spare height, keeping both groups at the top of a tall window.
  general->addStretch(1);

  // The Iterations page: the bordered histogram with its label at the bottom, the display choice below.
  auto* iterations = new QVBoxLayout(FIterationsTab);
  iterations->setContentsMargins(margin, margin, margin, margin);
  iterations->setSpacing(ScaleDpi(*this, kStatisticsToolFormMargin));
  FIterationsFrame = new QFrame(FIterationsTab);
  FIterationsFrame->setFrameShape(QFrame::Box);
  FIterationsFrame->setLineWidth(1);
  auto* frame = new QVBoxLayout(FIterationsFrame);
  frame->setContentsMargins(1, 1, 1, 1);
  FIterationsPanel = new TIterationsDisplay(*this, FIterationsFrame);
  FIterationsPanel->SetHelpContext(1710);
  frame->addWidget(FIterationsPanel);
  iterations->addWidget(FIterationsFrame, 1);
  // This layout belongs to the drawing area itself, so the label lies over the histogram, pushed
  // to its bottom by the stretch, and takes no space away from it.
  auto* panelLayout = new QVBoxLayout(FIterationsPanel);
  panelLayout->setContentsMargins(0, 0, 0, 0);
  panelLayout->addStretch(1);
  FIterationsLabel = new TAdvLabel(FIterationsPanel);
  FIterationsLabel->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
  // The pointer keeps telling the panel where it is while it lies on the label.
  FIterationsLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
  panelLayout->addWidget(FIterationsLabel);
  FIterationsDisplayInput = new QComboBox(FIterationsTab);
  FIterationsDisplayInput->addItems({"Linear", "Log"});
  FIterationsDisplayInput->setFixedWidth(ScaleDpi(*this, kDisplayInputWidth));
  SetHelpContext(*FIterationsDisplayInput, 1711);
  // The activated signal comes only from a choice by the user. SetIterationsDisplay can therefore
  // set the combo box index without being called again.
  QObject::connect(FIterationsDisplayInput, &QComboBox::activated, this,
                   [this](int index) { SetIterationsDisplay(index); });
  iterations->addWidget(FIterationsDisplayInput, 0, Qt::AlignLeft);
}

void TStatisticsToolForm::resizeEvent(QResizeEvent* event) {
  TContextualToolForm::resizeEvent(event);
  // The page control's own border disappears under the window's edges.
  const QRect client = contentsRect();
  // The page control is in no layout and has to be placed on each resize. It starts one pixel left
  // of the client area and runs two pixels past its right and bottom edges; the top stays flush.
  FPageControl->setGeometry(client.left() - 1, client.top(), client.width() + 3, client.height() + 2);
}

void TStatisticsToolForm::FractalEvent(TObject*) { Refresh(); }

void TStatisticsToolForm::SetIterationsDisplay(int value) {
  // Anything other than 1 becomes linear, so an unexpected stored setting still selects an
  // existing combo box entry.
  FIterationsDisplay = value == 1 ? 1 : 0;
  FIterationsDisplayInput->setCurrentIndex(FIterationsDisplay);
  FIterationsPanel->update();
}

// Built anew on each call from the panel's present size, DPI and scale, so a resize or a scale
// change needs no cached geometry to be invalidated.
TIterationHistogram TStatisticsToolForm::Histogram() const {
  return TIterationHistogram(FIterationsPanel->width(), FIterationsPanel->height(), FIterationsPanel->logicalDpiY(),
                             FIterationsDisplay == 1 ? THistogramScale::hsLogarithmic : THistogramScale::hsLinear);
}

void TStatisticsToolForm::Refresh() {
  // Fractal and layer are tested separately, since each fills its own group. Whichever is null has
  // its values blanked, so that no figures from an earlier one remain.
  TInteractiveFractal* fractal = Fractal();
  TLayer* layer = ActiveLayer();
  FFractalLabels->setEnabled(fractal != nullptr);
  FIterationsDisplayInput->setEnabled(fractal != nullptr);
  FLayerLabels->setEnabled(layer != nullptr);

  if (fractal != nullptr) {
    SetFormCaption(*this, "Statistics", fractal->Caption());
    TFractalTimer& timer = fractal->Timer();
    const double progress = timer.Progress();
    FProgressBar->setValue(timer.Percent());
    // Progress() is a fraction here, so 0.256 shows as "25.6%", while the bar takes the timer's
    // own Percent().
    FProgressValue->SetCaption(Percentage(progress * 100));
    FElapsedValue->SetCaption(QString::fromStdString(timer.ElapsedText()));
    FRemainingValue->SetCaption(QString::fromStdString(timer.RemainingText()));
    FPixelsValue->SetCaption(QString::asprintf("%.1f", timer.PixelsPerSec()));
  } else {
    SetFormCaption(*this, "Statistics", "");
    FProgressBar->setValue(0);
    for (TAdvLabel* value : {FProgressValue, FElapsedValue, FRemainingValue, FPixelsValue}) value->SetCaption("");
  }
  // PaintHistogram fills the background with this palette colour, which makes the panel look
  // disabled when there is no fractal.
  QPalette palette = FIterationsPanel->palette();
  palette.setColor(QPalette::Window, SystemColor(fractal != nullptr ? TSystemColor::clWindow : TSystemColor::clBtnFace));
  FIterationsPanel->setPalette(palette);

  if (layer != nullptr) {
    TLayerStatistics& statistics = layer->Statistics();
    // All five figures are taken under one lock so they belong to the same moment; the captions
    // are set after it is released.
    statistics.Lock();
    const std::int64_t total = statistics.Total();
    const std::int64_t calculated = statistics.Calculated();
    const std::int64_t inside = statistics.Inside();
    const std::int32_t minIter = statistics.MinIterFound();
    const std::int32_t maxIter = statistics.MaxIterFound();
    statistics.Unlock();
    const TFloatConfiguration& config = layer->FloatConfig();
    QString precision = kPrecisionNames[config.Precision()];
    // Perturbation is shown as the share of calculated pixels that are not reference points: 50
    // references among 1000 calculated give 95.0%. Requiring calculated above 0 also rules out a
    // division by zero.
    if (layer->Formula().IsPerturbActive() && calculated > 0) {
      THugeMasterRefPointList& points = layer->Formula().RefPoints();
      // The reference points have a lock of their own, taken only after the statistics lock was
      // released, so the two are never nested here.
      points.Lock();
      const std::int64_t references = points.TotalRefPoints();
      points.Unlock();
      precision += QString::asprintf(" (Perturbation: %.1f%%)",
                                     (1 - static_cast<double>(references) / static_cast<double>(calculated)) * 100);
    }
    FPrecisionValue->SetCaption(precision);
    FDecimalsValue->SetCaption(QString::number(config.Decimals()));
    // With no pixels in total there is nothing to divide by, so both shares read 0%.
    if (total <= 0) {
      FCalculatedValue->SetCaption("0%");
      FInsideValue->SetCaption("0%");
    } else {
      FCalculatedValue->SetCaption(Percentage(static_cast<double>(calculated) * 100 / static_cast<double>(total)));
      FInsideValue->SetCaption(Percentage(static_cast<double>(inside) * 100 / static_cast<double>(total)));
    }
    FMinIterValue->SetCaption(QString::number(minIter));
    FMaxIterValue->SetCaption(QString::number(maxIter));
  } else {
    for (TAdvLabel* value : {FPrecisionValue, FDecimalsValue, FCalculatedValue, FInsideValue, FMinIterValue,
                             FMaxIterValue})
      value->SetCaption("");
  }
  // A hidden histogram needs no repaint, as switching to its page runs Refresh again.
  if (FPageControl->currentIndex() == kIterationsPage) FIterationsPanel->update();
}

void TStatisticsToolForm::PaintHistogram(QPainter& painter) {
  const QPalette& palette = FIterationsPanel->palette();
  // Comes before the layer check, so that an empty panel is cleared too and keeps no remains of
  // the last histogram.
  painter.fillRect(FIterationsPanel->rect(), palette.color(QPalette::Window));
  TLayer* layer = ActiveLayer();
  if (layer == nullptr) return;
  const TIterationHistogram histogram = Histogram();
  const int width = FIterationsPanel->width();
  const QColor text = SystemColor(TSystemColor::clWindowText);
  painter.setPen(text);
  const int axisX = histogram.Scaled(TIterationHistogram::kAxisX);
  const int baseLine = histogram.BaseLine();
  painter.drawLine(axisX, histogram.Scaled(TIterationHistogram::kAxisTop), axisX, baseLine);
  painter.drawLine(axisX, baseLine, width - histogram.Scaled(TIterationHistogram::kAxisRightLess), baseLine);

  // One copy serves both bars and ticks, so they agree on the largest bin even while the
  // calculation goes on counting.
  const std::vector<std::int32_t> bins = HistogramBins(*layer);
  // The blend works on TColorRef values, hence the conversion there and back. System colours are
  // read at each paint, so a change of theme shows up with the next one.
  const QColor bar = StatisticsToolFormQColorOf(
      BlendColors(ColorRefOf(text), ColorRefOf(SystemColor(TSystemColor::clWindow)), kBarTextWeight));
  for (const THistogramBar& b : histogram.Bars(bins))
    if (b.Top < baseLine) painter.fillRect(QRect(b.Left, b.Top, b.Right - b.Left, baseLine - b.Top), bar);
  // max_element of an empty vector returns its end, which must not be dereferenced below.
  if (bins.empty()) return;
  const int tickLeft = histogram.Scaled(TIterationHistogram::kTickLeft);
  for (const int height : histogram.TickHeights(*std::max_element(bins.begin(), bins.end())))
    painter.drawLine(tickLeft, baseLine - height, axisX, baseLine - height);
}

void TStatisticsToolForm::UpdateIterationsLabel() {
  // The pointer is asked for globally because a timer tick, unlike a mouse move, carries no
  // position.
  const QPoint pos = FIterationsPanel->mapFromGlobal(QCursor::pos());
  TLayer* layer = ActiveLayer();
  // Qt hides the pages that are not current, so isVisible also covers a switch to the General
  // page. Stopping the timer here means it runs only while there is a bin to follow; the next
  // mouse move over the panel starts it again.
  if (layer == nullptr || !FIterationsPanel->isVisible() || !FIterationsPanel->rect().contains(pos)) {
    FIterationsLabel->SetCaption("");
    FTimer.stop();
    return;
  }
  TLayerStatistics& statistics = layer->Statistics();
  statistics.Lock();
  // The count and the bin's iteration are read under the same lock, so the index found for this
  // count is still valid for the lookup.
  const int count = statistics.HistogramCount();
  const int bin = Histogram().BinAt(pos.x(), count);
  const std::int32_t iteration = bin >= 0 ? statistics.HistogramIteration(bin) : 0;
  statistics.Unlock();
  if (bin >= 0) FIterationsLabel->SetCaption(QString::asprintf("Iterations: %d", iteration));
  // Starting a running timer would restart its interval, and steady mouse movement could then hold
  // off every tick.
  if (!FTimer.isActive()) FTimer.start();
}

// ---- settings ----

void TStatisticsToolForm::ReadSettings() {
  // Without a configuration manager the defaults stay: the Iterations page and the linear scale.
  if (UIConfigManager() == nullptr) return;
  const auto reader = AutoFormReader(*UIConfigManager(), *this);
  TStructuredSerializer& settings = reader->GetSerializer();
  const int page = settings.SerializeInteger("ActivePage", FPageControl->currentIndex());
  // A stored page outside the existing tabs is ignored. A valid one that differs from the current
  // page triggers Refresh through currentChanged, which is why the controls must be complete by
  // now.
  if (page >= 0 && page < FPageControl->count()) FPageControl->setCurrentIndex(page);
  SetIterationsDisplay(settings.SerializeInteger("IterationsDisplay", 0));
}

// Writes the same two keys that ReadSettings reads; a key renamed in only one of them would lose
// the setting between sessions.
void TStatisticsToolForm::StoreSettings() {
  if (UIConfigManager() == nullptr) return;
  const auto writer = AutoFormWriter(*UIConfigManager(), *this);
  TStructuredSerializer& settings = writer->GetSerializer();
  settings.SerializeInteger("ActivePage", FPageControl->currentIndex());
  settings.SerializeInteger("IterationsDisplay", FIterationsDisplay);
}

void RegisterStatisticsToolForm() { RegisterToolWindowClass<TStatisticsToolForm>(TToolKind::tkStatistics); }

}  // namespace zt
