// A fractal window's Save dialog and Copy Image on a real X server: a name typed into the dialog saves the fractal
// file, and another program (xclip) reads the copied picture as "image/bmp" and "image/png". Run by CTest on
// Xvfb with the other X server tests; skipped on other platforms.

#include <gtest/gtest.h>

#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QProcess>
#include <filesystem>

#include "engine/display/UpdateManager.h"
#include "shell/tests/FractalFormFiles.h"

namespace zt::xcb_fractal_files {
namespace {

namespace fs = std::filesystem;

std::uint32_t Field(const QByteArray& bytes, qsizetype offset) {
  std::uint32_t value = 0;
  for (qsizetype i = 3; i >= 0; --i) value = value << 8 | static_cast<std::uint8_t>(bytes[offset + i]);
  return value;
}

class XcbFractalFiles : public test::FractalFilesFixture {
 protected:
  void SetUp() override {
    if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs a real X server";
    FractalFilesFixture::SetUp();
  }
  void TearDown() override {
    if (QGuiApplication::platformName() == "xcb") FractalFilesFixture::TearDown();
  }

  // What another program reads from the clipboard as Type; this program serves it meanwhile.
  static QByteArray ReadClipboard(const QString& type) {
    QProcess xclip;
    xclip.start("xclip", {"-selection", "clipboard", "-t", type, "-o"});
    EXPECT_TRUE(test::WaitFor([&] { return xclip.state() == QProcess::NotRunning; }, 20000)) << type.toStdString();
    return xclip.readAllStandardOutput();
  }
  // Whether Pillow reads the file.
  static bool PillowOpens(const std::string& file) {
    return std::system(("/usr/bin/python3 -c 'import sys; from PIL import Image; Image.open(sys.argv[1]).load()' '" +
                        file + "'").c_str()) == 0;
  }
};

TEST_F(XcbFractalFiles, ANameTypedIntoTheSaveDialogSavesTheFractalFile) {
  UIConfigManager()->Folder().SetFolders(TFolderType::foFractal, FFolder.string());
  TFractalForm* form = Window();
  bool saved = false;
  FWatcher.CancelFileDialogs = false;
  ASSERT_TRUE(test::AnswerModal<QFileDialog>([&] { saved = form->SaveDocument(0); }, [](QFileDialog& dialog) {
    dialog.activateWindow();
    ASSERT_TRUE(test::WaitFor([&] { return QGuiApplication::focusWindow() == dialog.windowHandle(); }));
    Xdotool("key --clearmodifiers ctrl+a");
    Xdotool("type --delay 30 typed");
    Xdotool("key Return");
  }));
  EXPECT_TRUE(saved);
  const std::string file = (FFolder / "typed.zfr").string();
  EXPECT_EQ(form->FileName(), file);
  EXPECT_TRUE(fs::exists(file));
  EXPECT_EQ(form->windowTitle(), "typed");
}

TEST_F(XcbFractalFiles, AnotherProgramReadsTheCopiedImageAsBmpAndPng) {
  Settings().SetDefaultWidth(101);
  Settings().SetDefaultHeight(10);
  TFractalForm* form = Window();
  form->Fractal().Resolution().SetFloat(72);
  ASSERT_TRUE(Calculated(*form));
  form->CopyImageToClipboard();

  const QByteArray bmp = ReadClipboard("image/bmp");
  ASSERT_EQ(bmp.size(), 14 + 40 + 3040);
  EXPECT_EQ(bmp.left(2), "BM");
  EXPECT_EQ(Field(bmp, 14), 40u);
  EXPECT_EQ(Field(bmp, 14 + 4), 101u);
  EXPECT_EQ(Field(bmp, 14 + 8), 10u);
  EXPECT_EQ(Field(bmp, 14 + 20), 3040u);
  EXPECT_EQ(Field(bmp, 14 + 24), 2835u);
  EXPECT_EQ(Field(bmp, 14 + 28), 2835u);
  // Rows of 304 bytes, the bottom row first.
  std::vector<std::uint8_t> line(3 * 101);
  for (const int row : {9, 0}) {
    form->Fractal().UpdateManager().GetImageLine(row, line.data(), TMergeBackgroundMode::mbWhite);
    const qsizetype stored = 14 + 40 + (9 - row) * 304;
    EXPECT_EQ(bmp.mid(stored, 303), QByteArray(reinterpret_cast<const char*>(line.data()), 303)) << row;
    EXPECT_EQ(bmp[stored + 303], '\0');
  }
  const QByteArray png = ReadClipboard("image/png");
  ASSERT_FALSE(png.isEmpty());
  for (const auto& [name, bytes] : {std::pair{"copied.bmp", bmp}, std::pair{"copied.png", png}}) {
    const std::string file = (FFolder / name).string();
    QFile out(QString::fromStdString(file));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes);
    out.close();
    EXPECT_TRUE(PillowOpens(file)) << name;
  }
}

}  // namespace
}  // namespace zt::xcb_fractal_files
