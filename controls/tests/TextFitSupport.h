#pragma once
// For tests of windows whose texts must show whole in whatever font they get: the labels, check boxes and radio
// buttons inside a window whose text is cut off in their rectangle and font.

#include <QAbstractButton>
#include <QCheckBox>
#include <QFontMetrics>
#include <QLabel>
#include <QRadioButton>
#include <QWidget>
#include <string>
#include <vector>

namespace zt::test {

// "name: text (needs W x H, has W x H)" for every such control inside Window that is not hidden itself (those on a
// page the window does not show now count too), in the order of the window's children. A word-wrapped label may
// take more lines, within its height.
inline std::vector<std::string> CutOffTexts(const QWidget& window) {
  std::vector<std::string> cut;
  const auto report = [&cut](const QWidget& control, const QString& text, QSize needs, QSize has) {
    if (needs.width() <= has.width() && needs.height() <= has.height()) return;
    cut.push_back(QString("%1: %2 (needs %3 x %4, has %5 x %6)")
                      .arg(control.objectName(), text)
                      .arg(needs.width())
                      .arg(needs.height())
                      .arg(has.width())
                      .arg(has.height())
                      .toStdString());
  };
  for (const QWidget* control : window.findChildren<QWidget*>()) {
    if (control->isHidden()) continue;
    const QFontMetrics metrics(control->font());
    if (const auto* label = qobject_cast<const QLabel*>(control)) {
      if (label->text().isEmpty() || label->textFormat() == Qt::RichText) continue;
      const QRect has = label->contentsRect().adjusted(label->margin(), label->margin(), -label->margin(),
                                                       -label->margin());
      const int flags = Qt::TextShowMnemonic | Qt::TextExpandTabs | (label->wordWrap() ? Qt::TextWordWrap : 0);
      const QSize needs =
          label->wordWrap()
              ? metrics.boundingRect(QRect(0, 0, has.width(), 1 << 20), flags, label->text()).size()
              : metrics.size(flags, label->text());
      report(*label, label->text(), needs, has.size());
    } else if (qobject_cast<const QCheckBox*>(control) != nullptr ||
               qobject_cast<const QRadioButton*>(control) != nullptr) {
      const auto* button = static_cast<const QAbstractButton*>(control);
      if (button->text().isEmpty()) continue;
      report(*button, button->text(), QSize(button->sizeHint().width(), metrics.height()), button->size());
    }
  }
  return cut;
}

}  // namespace zt::test
