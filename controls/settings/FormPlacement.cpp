/*
 * Moves a form's position, size and maximized state between the widget and its settings key.
 * LoadForm and SaveForm open a serializer on the form's key, set it to the form's DPI and hand it
 * to a short-lived adapter. The adapter runs the same placement routine for loading and saving,
 * and combines it with the form's own settings in opposite orders.
 */
#include "controls/settings/FormPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include "controls/settings/QtFonts.h"
#include "foundation/settings/ConfigManager.h"
#include "foundation/desktop/DesktopServices.h"

namespace zt {
namespace {

TInterfacePtr<IStructuredSerializer> WithFormDpi(TInterfacePtr<IStructuredSerializer> serializer, const QWidget& form) {
  serializer->GetSerializer().SetPixelsPerInch(form.logicalDpiX());
  return serializer;
}

bool IsSizeable(const QWidget& form) {
  const auto* declared = dynamic_cast<const IFormBorderStyle*>(&form);
  return declared != nullptr && declared->BorderStyle() == TFormBorderStyle::bsSizeable;
}

}  // namespace

void TFormAdapter::Load(TStructuredSerializer& s) {
  // The font is applied between the form's own settings and the placement, so the form already
  // carries it when its rectangle is set.
  if (auto* own = dynamic_cast<ISerialize*>(&FForm)) own->Serialize(s);
  ApplyUIFont(FForm);
  SerializePlacement(s);
}

void TFormAdapter::Save(TStructuredSerializer& s) {
  SerializePlacement(s);
  if (auto* own = dynamic_cast<ISerialize*>(&FForm)) own->Serialize(s);
}

// One routine for both directions: the serializer decides whether the values are read or written.
void TFormAdapter::SerializePlacement(TStructuredSerializer& s) {
  const QScreen* screen = FForm.screen();
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  // Without a screen there is nothing to centre on, so the placement is neither read nor written.
  if (screen == nullptr) return;
  // The normal rectangle is the frame-less one the form restores to; offscreen it is also the exact one.
  const QRect normal = FForm.normalGeometry().isValid() ? FForm.normalGeometry() : FForm.geometry();
  const QRect monitor = screen->geometry();
  const int width = normal.width();
  const int height = normal.height();
  // The default centres the form: on a monitor that starts at 1920 and is 1920 wide, an 800 wide
  // form gets 1920 + 560 = 2480.
  const std::int32_t left = s.SerializeInteger("Left", normal.left(), monitor.left() + (monitor.width() - width) / 2);
  const std::int32_t top = s.SerializeInteger("Top", normal.top(), monitor.top() + (monitor.height() - height) / 2);
  const bool sizeable = IsSizeable(FForm);
  // A dialog keeps its present size; just its position comes from the serializer.
  TRect rect{left, top, left + width, top + height};
  if (sizeable) {
    rect.Right = left + s.SerializeDpiInteger("Width", width);
    rect.Bottom = top + s.SerializeDpiInteger("Height", height);
  }
  FitRectToMonitors(rect);
  // TRect's right and bottom lie one past the last pixel, so the differences are the width and
  // height that QRect takes.
  const QRect placed(rect.Left, rect.Top, rect.Right - rect.Left, rect.Bottom - rect.Top);
  // Setting the geometry never shows a hidden form.
  if (placed != normal) FForm.setGeometry(placed);
  if (!sizeable) return;
  const bool maximized = s.SerializeBool("Maximized", FForm.isMaximized());
  const Qt::WindowStates state = FForm.windowState();
  // Changes the maximized bit alone and keeps the other window states. It comes after the
  // geometry, which is the rectangle for the normal state.
  FForm.setWindowState(maximized ? state | Qt::WindowMaximized : state & ~Qt::WindowMaximized);
}

std::string FormSettingsKey(const QWidget& form) { return "Forms\\" + form.objectName().toStdString(); }

TInterfacePtr<IStructuredSerializer> AutoFormReader(const TConfigManager& manager, const QWidget& form) {
  return WithFormDpi(manager.AutoReader(FormSettingsKey(form)), form);
}

TInterfacePtr<IStructuredSerializer> AutoFormWriter(const TConfigManager& manager, const QWidget& form) {
  return WithFormDpi(manager.AutoWriter(FormSettingsKey(form)), form);
}

void LoadForm(const TConfigManager& manager, QWidget& form) {
  const auto reader = AutoFormReader(manager, form);
  // The adapter gets a plain reference to the serializer, so the local reader has to stay alive
  // until Load returns.
  MakeInterfaced<TFormAdapter>(form)->Load(reader->GetSerializer());
}

void SaveForm(const TConfigManager& manager, QWidget& form) {
  const auto writer = AutoFormWriter(manager, form);
  MakeInterfaced<TFormAdapter>(form)->Save(writer->GetSerializer());
}

// The process's manager is dereferenced at once, so it must be installed before a form is loaded
// or saved this way.
void LoadForm(QWidget& form) { LoadForm(*ConfigManager(), form); }
void SaveForm(QWidget& form) { SaveForm(*ConfigManager(), form); }

}  // namespace zt
