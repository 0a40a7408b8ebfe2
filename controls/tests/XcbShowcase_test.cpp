// One document window built from the library as the program's windows will be: a tool bar of speed buttons, a
// status bar with progress, the scroll display with an image, and a dock bar of the tool manager with docked tools
// (an editable list box with 30 rows; roll-up bars holding the animated controls, bound to an animated value of a
// test document) and a floating one. On a real X server (96 DPI, and 144 DPI with Qt's scaling at 1.5): every
// control has a size, lies inside its parent and overlaps no sibling; keyboard focus never stops on a grip or a
// caption button. Screenshots go to ZT_TEST_ARTIFACTS.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>
#include <cstdlib>
#include <memory>
#include <vector>

#include "controls/widgets/AdvBar.h"
#include "controls/toolwindows/AdvDockBar.h"
#include "controls/widgets/AdvImageList.h"
#include "controls/widgets/AdvScrollControls.h"
#include "controls/widgets/AdvSpeedButton.h"
#include "controls/widgets/AdvStatusBar.h"
#include "controls/widgets/AdvToolBar.h"
#include "controls/widgets/AlignLayout.h"
#include "controls/animation/AnimationColorSelector.h"
#include "controls/animation/AnimationComboBox.h"
#include "controls/animation/AnimationEdit.h"
#include "controls/animation/AnimationTrackBar.h"
#include "controls/widgets/EditListBox.h"
#include "controls/widgets/SpeedButton.h"
#include "controls/toolwindows/ToolForm.h"
#include "controls/toolwindows/ToolManager.h"
#include "controls/tests/XcbInput.h"
#include "values/AnimatedFloat.h"
#include "values/tests/TestDocument.h"

namespace zt::xcb_showcase {
namespace {

using namespace zt::testing;
using enum TAnimationSubjectStateFlag;

// The subject of one animated float for every kind of animated control: the value as text, as an item index, as a
// track bar position, and as a grey level of the colour selector. It binds all its controls again after a change.
class TShowcaseSubject : public TInterfacedObject, public IAnimationScalarSubject, public IAnimationColorSubject {
 public:
  explicit TShowcaseSubject(TInterfacePtr<TAnimatedFloat> value) : FValue(std::move(value)) {}

  std::vector<IAnimationScalarControl*> ScalarControls;
  IAnimationColorControl* ColorControl = nullptr;

  void Bind() {
    for (IAnimationScalarControl* control : ScalarControls)
      control->SetSubject(TInterfacePtr<IAnimationScalarSubject>(this));
    if (ColorControl) ColorControl->SetSubject(TInterfacePtr<IAnimationColorSubject>(this));
  }
  void Unbind() {
    for (IAnimationScalarControl* control : ScalarControls) control->SetSubject(nullptr);
    if (ColorControl) ColorControl->SetSubject(nullptr);
  }

  bool GetIsKeyFrame() override { return FValue->IsKeyAtFrame(); }
  TAnimationSubjectState GetState() override {
    TAnimationSubjectState state = {ssEnabled, ssAnimatable};
    if ((FValue->State() & 1) != 0) state.Include(ssAnimated);
    return state;
  }
  void GoToNextKey() override {}
  void GoToPreviousKey() override {}
  void SetIsKeyFrame(bool value) override {
    FValue->SetIsKeyAtFrame(value);
    Bind();
  }
  void SetToDefault() override {}
  void GetText(std::string& text) override { text = FValue->Value(); }
  bool IsValidText(const std::string& text) override { return FValue->IsValidValue(text); }
  void SetText(const std::string& text) override {
    FValue->SetValue(text);
    Bind();
  }
  void AbortEyedropper() override {}
  TColor GetColor() override {
    const int grey = std::clamp(std::atoi(FValue->Value().c_str()) * 25, 0, 255);
    return static_cast<TColor>(grey | grey << 8 | grey << 16);
  }
  std::int32_t GetOpacity() override { return 200; }
  void SetColor(TColor color, std::int32_t) override { SetText(std::to_string((color & 0xFF) / 25)); }
  void StartEyedropper() override {}

 private:
  TInterfacePtr<TAnimatedFloat> FValue;
};

// A picture for the scroll display: a gradient with a grid, larger than the display.
class TPicture : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    QLinearGradient gradient(0, 0, width(), height());
    gradient.setColorAt(0, QColor(20, 40, 120));
    gradient.setColorAt(1, QColor(230, 140, 30));
    painter.fillRect(rect(), gradient);
    painter.setPen(QColor(255, 255, 255, 90));
    for (int x = 0; x < width(); x += 50) painter.drawLine(x, 0, x, height());
    for (int y = 0; y < height(); y += 50) painter.drawLine(0, y, width(), y);
  }
};

// The shared pieces the tool forms are built from.
struct TShowcaseParts {
  TTestDocument Document;
  TInterfacePtr<TShowcaseSubject> Subject =
      MakeInterfaced<TShowcaseSubject>(TAnimatedFloat::Create(&Document, "4", 0, 0, {}));
  TAdvImageList Images = TAdvImageList::CreateRes(16, 16, "AnimationMenu", QColor(128, 0, 128));
};

std::unique_ptr<TToolForm> LayersForm(TToolConfig& config, TToolPanel* panel, TShowcaseParts& parts) {
  auto form = std::make_unique<TToolForm>(config, panel);
  form->setWindowTitle("Layers");
  form->setObjectName("Layers");
  auto* layout = new QVBoxLayout(form.get());
  layout->setContentsMargins(form->contentsMargins());
  auto* list = new TEditListBox(form.get());
  list->setObjectName("list");
  list->SetButtonCount(2);
  list->SetGutter(ScaleDpi(*list, 3 + 2 * 20 + 2));
  list->SetImages(&parts.Images);
  list->OnAdvancedButtonGet = [](TEditListBox&, int item, int button, int& imageIndex, TEditListButtonState& state) {
    imageIndex = button == 0 ? 5 : 2;
    state = (item + button) % 3 == 0 ? TEditListButtonState::lbsUnchecked : TEditListButtonState::lbsChecked;
  };
  for (int i = 0; i < 30; ++i) list->addItem(QString("Layer %1").arg(i + 1));
  layout->addWidget(list);
  form->resize(220, 260);
  return form;
}

std::unique_ptr<TToolForm> AnimationForm(TToolConfig& config, TToolPanel* panel, TShowcaseParts& parts) {
  auto form = std::make_unique<TToolForm>(config, panel);
  form->setWindowTitle("Animation");
  form->setObjectName("Animation");
  auto* layout = new TAlignLayout(form.get());
  layout->setContentsMargins(form->contentsMargins());
  // Two roll-up bars stacked from the top.
  auto* values = new TAdvBar(form.get());
  values->setObjectName("values bar");
  values->SetCaption("Values");
  auto* colours = new TAdvBar(form.get());
  colours->setObjectName("colour bar");
  colours->SetCaption("Colour");
  layout->AddWidget(values, TAlign::alTop);
  layout->AddWidget(colours, TAlign::alTop);

  auto* valuesPage = new QWidget(values);
  valuesPage->setObjectName("values page");
  auto* valuesLayout = new QVBoxLayout(valuesPage);
  // Room at the left for the key indicators beside the controls.
  valuesLayout->setContentsMargins(ScaleDpi(*form, 16), ScaleDpi(*form, 4), ScaleDpi(*form, 4), ScaleDpi(*form, 4));
  auto* edit = new TAnimationEdit(valuesPage);
  edit->setObjectName("edit");
  auto* combo = new TAnimationComboBox(TComboBoxStyle::csDropDownList, valuesPage);
  combo->setObjectName("combo");
  for (const char* item : {"Zero", "One", "Two", "Three", "Four", "Five"}) combo->addItem(item);
  auto* track = new TAnimationTrackBar(valuesPage);
  track->setObjectName("track");
  track->SetMax(10);
  valuesLayout->addWidget(edit);
  valuesLayout->addWidget(combo);
  valuesLayout->addWidget(track);
  values->AddWidget(valuesPage, TAlign::alClient);
  values->resize(values->width(), valuesPage->sizeHint().height());

  auto* coloursPage = new QWidget(colours);
  coloursPage->setObjectName("colours page");
  auto* coloursLayout = new QVBoxLayout(coloursPage);
  coloursLayout->setContentsMargins(valuesLayout->contentsMargins());
  auto* colour = new TAnimationColorSelector(coloursPage);
  colour->setObjectName("colour");
  coloursLayout->addWidget(colour);
  colours->AddWidget(coloursPage, TAlign::alClient);
  colours->resize(colours->width(), coloursPage->sizeHint().height());

  parts.Subject->ScalarControls = {edit, combo, track};
  parts.Subject->ColorControl = colour;
  parts.Subject->Bind();
  form->resize(220, values->height() + colours->height() + ScaleDpi(*form, 8));
  form->setMinimumHeight(form->height());
  return form;
}

// The controls the checks look at: every widget with a name, and the speed buttons and indicators.
std::vector<QWidget*> CheckedWidgets(const std::vector<QWidget*>& roots) {
  std::vector<QWidget*> widgets;
  for (QWidget* root : roots) {
    widgets.push_back(root);
    for (QWidget* child : root->findChildren<QWidget*>()) {
      if (!child->isVisible() || child->isWindow()) continue;
      if (!child->objectName().isEmpty() || dynamic_cast<TAdvSpeedButton*>(child) ||
          dynamic_cast<TAnimationIndicator*>(child) || dynamic_cast<TToolPanel*>(child))
        widgets.push_back(child);
    }
  }
  return widgets;
}

std::string Name(const QWidget* widget) {
  const QString name = widget->objectName();
  return (name.isEmpty() ? QString(widget->metaObject()->className()) : name).toStdString();
}

void ExpectLaidOutCleanly(const std::vector<QWidget*>& widgets) {
  for (QWidget* widget : widgets) {
    EXPECT_GT(widget->width(), 0) << Name(widget);
    EXPECT_GT(widget->height(), 0) << Name(widget);
    if (widget->isWindow()) continue;
    // Inside its parent, so nothing of it is cut off.
    EXPECT_TRUE(widget->parentWidget()->rect().contains(widget->geometry()))
        << Name(widget) << " in " << Name(widget->parentWidget());
    // At least the size it asks for in height; its minimum in width.
    if (widget->minimumSizeHint().isValid()) {
      EXPECT_GE(widget->height(), widget->minimumSizeHint().height()) << Name(widget);
      EXPECT_GE(widget->width(), widget->minimumSizeHint().width()) << Name(widget);
    }
  }
  for (std::size_t i = 0; i < widgets.size(); ++i)
    for (std::size_t j = i + 1; j < widgets.size(); ++j) {
      QWidget* a = widgets[i];
      QWidget* b = widgets[j];
      if (a->isWindow() || b->isWindow() || a->parentWidget() != b->parentWidget()) continue;
      EXPECT_FALSE(a->geometry().intersects(b->geometry())) << Name(a) << " overlaps " << Name(b);
    }
}

TEST(XcbShowcase, ADocumentWindowOfTheLibrarysControls) {
  if (!OnXcb()) GTEST_SKIP() << "needs an X server";
  TShowcaseParts parts;
  TToolManager manager;
  TToolConfig& layers = manager.RegisterTool(TToolFormClass{
      "Layers", [&parts](TToolConfig& c, TToolPanel* p) { return LayersForm(c, p, parts); }});
  TToolConfig& animation = manager.RegisterTool(TToolFormClass{
      "Animation", [&parts](TToolConfig& c, TToolPanel* p) { return AnimationForm(c, p, parts); }});
  TToolConfig& floating = manager.RegisterTool(TToolFormClass{"Floating", [](TToolConfig& c, TToolPanel* p) {
                                                               auto form = std::make_unique<TToolForm>(c, p);
                                                               form->setWindowTitle("Floating tool");
                                                               form->resize(200, 120);
                                                               return form;
                                                             }});
  for (TToolConfig* tool : {&layers, &animation}) {
    tool->SetDocked(true);
    tool->SetVisible(true);
  }

  QWidget window;
  window.setObjectName("window");
  window.setWindowTitle("Showcase");
  auto* layout = new TAlignLayout(&window);
  auto* toolBar = new TAdvToolBar(&window);
  toolBar->setObjectName("tool bar");
  toolBar->resize(900, 60);
  int left = ScaleDpi(window, 8);
  for (const char* caption : {"Keys", "Modes"}) {
    auto* label = new QLabel(caption, toolBar);
    label->setGeometry(left, ScaleDpi(window, 40), ScaleDpi(window, 60), ScaleDpi(window, 15));
    for (int i = 0; i < 2; ++i) {
      auto* button = new TAdvSpeedButton(toolBar);
      button->SetImages(&parts.Images);
      button->SetImageIndex(caption[0] == 'K' ? i : 2 + 3 * i);
      button->resize(button->sizeHint());
      button->move(left + i * (button->width() + ScaleDpi(window, 2)), ScaleDpi(window, 10));
    }
    left += ScaleDpi(window, 70);
  }
  toolBar->Loaded();
  auto* status = new TAdvStatusBar(&window);
  status->setObjectName("status bar");
  status->AddPanel({"Ready", ScaleDpi(window, 200)});
  status->AddPanel({"", ScaleDpi(window, 150)});
  status->AddPanel({"800 x 600", ScaleDpi(window, 100)});
  status->SetProgressPanel(1);
  status->ProgressBar()->setValue(40);
  auto* bar = new TAdvDockBar(&window);
  bar->setObjectName("dock bar");
  auto* display = new TAdvScrollDisplay(&window);
  display->setObjectName("display");
  auto* picture = new TPicture(display->viewport());
  picture->setGeometry(0, 0, 1200, 900);
  display->HorzScrollBar().SetRange(1200);
  display->VertScrollBar().SetRange(900);
  layout->AddWidget(toolBar, TAlign::alTop);
  layout->AddWidget(status, TAlign::alBottom);
  layout->AddWidget(bar, TAlign::alRight);
  layout->AddWidget(display, TAlign::alClient);
  window.setGeometry(40, 40, 900, 640);
  window.show();
  bar->SetManager(&manager);
  floating.SetFloatingRect({960, 60, 1160, 180});
  floating.Show();
  ASSERT_TRUE(Settled(window));
  ASSERT_TRUE(Settled(*floating.Form()));
  QTest::qWait(300);

  ASSERT_TRUE(bar->ToolClasses("Layers").Visible());
  ASSERT_TRUE(bar->ToolClasses("Animation").Visible());
  auto* edit = window.findChild<TAnimationEdit*>("edit");
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->text(), "4");
  EXPECT_EQ(window.findChild<TAnimationComboBox*>("combo")->currentIndex(), 4);
  EXPECT_EQ(window.findChild<TAnimationTrackBar*>("track")->Position(), 4);
  ExpectLaidOutCleanly(CheckedWidgets({&window, floating.Form()}));
  SaveScreenshot(window, "showcase");
  SaveScreenshot(*floating.Form(), "floating-tool");

  // Tab goes from control to control, never to a grip or a caption button.
  Click(ScreenPoint(*edit, QPoint(edit->width() / 2, edit->height() / 2)));
  ASSERT_EQ(QApplication::focusWidget(), edit);
  for (int i = 0; i < 8; ++i) {
    Keys({"Tab"});
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    EXPECT_EQ(dynamic_cast<TSpeedButton*>(focus), nullptr) << Name(focus);
  }

  // Typed into the edit, the value reaches every control bound to it.
  Click(ScreenPoint(*edit, QPoint(edit->width() / 2, edit->height() / 2)));
  Keys({"ctrl+a", "7", "Return"});
  EXPECT_EQ(window.findChild<TAnimationTrackBar*>("track")->Position(), 7);
  EXPECT_EQ(window.findChild<TAnimationComboBox*>("combo")->currentIndex(), 7 < 6 ? 7 : -1);

  // Rolled up, the bar gives its room to the one below; the layout stays clean.
  auto* values = window.findChild<TAdvBar*>("values bar");
  Click(ScreenPoint(values->GripButton(), QPoint(2, 2)));
  ASSERT_TRUE(values->RolledUp());
  EXPECT_EQ(window.findChild<TAdvBar*>("colour bar")->y(), values->geometry().bottom() + 1);
  ExpectLaidOutCleanly(CheckedWidgets({&window}));
  SaveScreenshot(window, "showcase-rolled-up");
  parts.Subject->Unbind();
  bar->SetManager(nullptr);
}

}  // namespace
}  // namespace zt::xcb_showcase
