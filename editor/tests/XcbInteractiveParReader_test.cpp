// The colour-swap chord on a real X server (Xvfb with the xcb platform, with and without a window manager, at 96
// and at 144 DPI): the left logo key, Alt and Ctrl held down by xdotool while a parameter reader is made read its
// colours with red and blue exchanged; the next reader, made without them, reads them as they are. Skipped
// elsewhere.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QTest>

#include <memory>
#include <string>

#include "controls/tests/XcbInput.h"
#include "editor/EditorServices.h"
#include "editor/files/InteractiveParReader.h"
#include "foundation/Color.h"
#include "shell/EditorServices.h"

namespace zt {
namespace {

using namespace zt::testing;

constexpr char kEntry[] = "Colors {\ngradient:\n  smooth=no index=0 color=255 index=200 color=16711680\n}\n";
constexpr Qt::KeyboardModifiers kChord = Qt::MetaModifier | Qt::AltModifier | Qt::ControlModifier;

// Red of the colour text "255" (pure red in the text's order) as a reader made now reads it.
std::uint32_t ReadRed() {
  const std::unique_ptr<TInteractiveParReaderBase> reader =
      CreateInteractiveParReader(TParEntrySource::CreateFromClipboard(kEntry));
  return TextToRGBA("255").Value();
}

TEST(XcbInteractiveParReader, TheLogoAltCtrlChordReadsColoursWithRedAndBlueExchanged) {
  if (!OnXcb()) GTEST_SKIP() << "needs an X server";
  InstallEditorServices();
  const std::uint32_t plain = ReadRed();
  XdoTool({"keydown", "super+alt+ctrl"});
  const bool held = QTest::qWaitFor([] { return (QGuiApplication::queryKeyboardModifiers() & kChord) == kChord; }, 3000);
  const std::uint32_t swapped = ReadRed();
  XdoTool({"keyup", "super+alt+ctrl"});
  ASSERT_TRUE(QTest::qWaitFor([] { return (QGuiApplication::queryKeyboardModifiers() & kChord) == 0; }, 3000));
  ASSERT_TRUE(held);
  EXPECT_EQ(plain, 255u);
  EXPECT_EQ(swapped, 255u << 16);
  // The reader that swapped switched it off again when it went; the next reading reads as it is.
  EXPECT_EQ(TextToRGBA("255").Value(), 255u);
  EXPECT_EQ(ReadRed(), 255u);
  SetInteractiveParReaderClass(nullptr);
}

}  // namespace
}  // namespace zt
