#pragma once
// The status bar of document and fractal windows: panels laid out left to right by their widths (the last one
// reaches the size grip), one of which can carry a progress bar that follows it through resizing, DPI changes and
// panel edits.
//
// Main thread only.

#include <QPointer>
#include <QProgressBar>
#include <QString>
#include <QWidget>
#include <vector>

class QSizeGrip;

namespace zt {

struct TStatusPanel {
  QString Text;
  int Width = 50;
};

class TAdvStatusBar : public QWidget {
 public:
  explicit TAdvStatusBar(QWidget* parent = nullptr);

  int PanelCount() const { return static_cast<int>(FPanels.size()); }
  const TStatusPanel& Panel(int index) const { return FPanels.at(static_cast<std::size_t>(index)); }
  void AddPanel(const TStatusPanel& panel);
  void SetPanel(int index, const TStatusPanel& panel);
  void DeletePanel(int index);

  // The panel that carries the progress bar; -1 for none.
  int ProgressPanel() const { return FProgressPanel; }
  void SetProgressPanel(int index);
  QProgressBar* ProgressBar() const { return FProgressBar; }

  // The panel's rectangle inside its border.
  QRect GetPanelRect(int index) const;
  // The width of a panel that shows Text whole in the bar's font.
  int PanelWidthFor(const QString& text) const;
  // A DPI change by the factor m / d (new to old pixels per inch): the panel widths scale by it, the font stays.
  void ChangeScale(int m, int d);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  QRect PanelBounds(int index) const;
  void PlaceProgressBar();
  void PanelsChanged();

  std::vector<TStatusPanel> FPanels;
  int FProgressPanel = -1;
  QPointer<QProgressBar> FProgressBar;
  QSizeGrip* FSizeGrip;
};

}  // namespace zt
