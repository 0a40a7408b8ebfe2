// A fractal window's Export with its Export Options dialog on a real X server, keyed by xdotool: the quality of a
// JPEG set with the keys gives the quantization tables of the same picture written by cjpeg at that quality, the
// transparency of a PNG decides its colour type, a layered Photoshop file keeps every layer, and Escape writes
// nothing. Screenshots of the dialog of each format are kept when ZT_SCREENSHOT_FOLDER is set. Run by CTest on
// Xvfb with the other X server tests; skipped on other platforms.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFileDialog>
#include <QGuiApplication>
#include <QProcess>
#include <filesystem>
#include <functional>

#include "shell/tests/FractalFormFiles.h"

namespace zt {
namespace {

namespace fs = std::filesystem;

class XcbExportOptions : public test::FractalFilesFixture {
 protected:
  void SetUp() override {
    if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs a real X server";
    FractalFilesFixture::SetUp();
    Settings().SetDefaultAntiAliasing(false);
    UIConfigManager()->Folder().SetFolders(TFolderType::foExport, FFolder.string());
  }
  void TearDown() override {
    if (QGuiApplication::platformName() == "xcb") FractalFilesFixture::TearDown();
  }

  // Waits until Dialog has the keyboard.
  static void Focus(QWidget& dialog) {
    dialog.activateWindow();
    ASSERT_TRUE(test::WaitFor([&] { return QGuiApplication::focusWindow() == dialog.windowHandle(); }));
  }
  // The Export command of Form on Name, typed into its file dialog, with Keys typed into the options dialog (and
  // a screenshot of it as Screenshot). The file dialog opens on the filter of Format, the last one exported. False
  // when the options dialog did not show.
  bool Export(TFractalForm& form, TExportFormat format, const std::string& name,
              const std::function<void(TExportForm&)>& keys, const std::string& screenshot) {
    UIConfigManager()->General().SetExportFormat(static_cast<std::uint8_t>(format));
    FWatcher.CancelFileDialogs = false;
    return test::AnswerModal<TExportForm>(
        [&] {
          EXPECT_TRUE(test::AnswerModal<QFileDialog>([&] { form.ExportImageItemClick(); }, [&](QFileDialog& dialog) {
            Focus(dialog);
            Xdotool("key --clearmodifiers ctrl+a");
            Xdotool("type --delay 30 '" + name + "'");
            Xdotool("key Return");
          }));
        },
        [&](TExportForm& dialog) {
          Focus(dialog);
          Screenshot(screenshot);
          keys(dialog);
        });
  }
  // Keys typed at once.
  static std::function<void(TExportForm&)> Keys(const std::string& keys) {
    return [keys](TExportForm&) { Xdotool("key --delay 30 " + keys); };
  }
  // The mnemonic of the check box Name (which clicks it a moment later), then Enter.
  static std::function<void(TExportForm&)> Toggle(const char* mnemonic, const char* name) {
    return [=](TExportForm& dialog) {
      QCheckBox* check = dialog.findChild<QCheckBox*>(name);
      const bool checked = check->isChecked();
      Xdotool(std::string("key ") + mnemonic);
      EXPECT_TRUE(test::WaitFor([&] { return check->isChecked() != checked; })) << name;
      Xdotool("key Return");
    };
  }
  std::string File(const std::string& name) const { return (FFolder / name).string(); }
  // The output of Program with Arguments; empty when it could not run or failed.
  static std::string Run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitCode() != 0) {
      ADD_FAILURE() << program.toStdString() << ": " << process.readAllStandardError().toStdString();
      return {};
    }
    return process.readAllStandardOutput().toStdString();
  }
  static std::string Pillow(const std::string& script, const QStringList& files) {
    return Run("/usr/bin/python3", QStringList{"-c", QString::fromStdString(script)} + files);
  }
};

TEST_F(XcbExportOptions, AJpegGetsTheQualityTypedIntoTheDialog) {
  TFractalForm* form = Window();
  ASSERT_TRUE(Calculated(*form));
  // The same picture for cjpeg, written without the dialog.
  const std::string bitmap = File("same.bmp");
  ASSERT_TRUE(AnswerExportDialog([&] { form->ExportImageItemClick(); }, bitmap, "Bitmap image (*.bmp)"));
  const std::string reference = File("reference.jpg");
  Run("cjpeg", {"-quality", "40", "-outfile", QString::fromStdString(reference), QString::fromStdString(bitmap)});

  // The track bar takes the keys: End is 100, each Page Down 10 less.
  ASSERT_TRUE(Export(*form, TExportFormat::efJPEG, "picture.jpg",
                     Keys("alt+q End Page_Down Page_Down Page_Down Page_Down Page_Down Page_Down Return"),
                     "export-options-jpeg"));
  const std::string file = File("picture.jpg");
  ASSERT_TRUE(fs::exists(file));
  const char* tables = "import sys; from PIL import Image; print(sorted(Image.open(sys.argv[1]).quantization.items()))";
  const std::string written = Pillow(tables, {QString::fromStdString(file)});
  EXPECT_FALSE(written.empty());
  EXPECT_EQ(written, Pillow(tables, {QString::fromStdString(reference)}));
}

TEST_F(XcbExportOptions, ThePngTransparencyCheckDecidesTheColourType) {
  TFractalForm* form = Window();
  ASSERT_TRUE(Calculated(*form));
  // pngcheck names colour type 2 "24-bit RGB" and type 6 "32-bit RGB+alpha".
  ASSERT_TRUE(Export(*form, TExportFormat::efPNG, "opaque.png", Keys("Return"), "export-options-png"));
  EXPECT_NE(Run("pngcheck", {"-v", QString::fromStdString(File("opaque.png"))}).find("24-bit RGB,"),
            std::string::npos);
  ASSERT_TRUE(Export(*form, TExportFormat::efPNG, "alpha.png", Toggle("alt+t", "TransparencyCheck"), "export-options-png-transparency"));
  EXPECT_NE(Run("pngcheck", {"-v", QString::fromStdString(File("alpha.png"))}).find("32-bit RGB+alpha"),
            std::string::npos);
}

TEST_F(XcbExportOptions, APhotoshopFileWithLayersKeepsEachLayerAndEscapeWritesNothing) {
  TFractalForm* form = Window();
  form->Fractal().AddNewLayer("Second");
  form->Fractal().AddNewLayer("Third");
  ASSERT_TRUE(Calculated(*form));
  ASSERT_EQ(form->Fractal().GetNumLayers(), 3);
  ASSERT_TRUE(Export(*form, TExportFormat::efPhotoshop, "layers.psd", Toggle("alt+l", "LayersCheck"), "export-options-psd"));
  EXPECT_EQ(Pillow("import sys; from PIL import Image; print(len(Image.open(sys.argv[1]).layers))",
                   {QString::fromStdString(File("layers.psd"))}),
            "3\n");
  ASSERT_TRUE(Export(*form, TExportFormat::efPhotoshop, "escaped.psd", Keys("Escape"), "export-options-psd-layers"));
  EXPECT_FALSE(fs::exists(File("escaped.psd")));
}

TEST_F(XcbExportOptions, EachFormatsDialogOnScreen) {
  for (int format = 0; format < kExportFormatCount; ++format) {
    const auto options = ExportFormatOptions[static_cast<std::size_t>(format)];
    if (options.Empty()) continue;
    TExportForm dialog;
    dialog.SetOptions(options);
    int result = -1;
    ASSERT_TRUE(test::AnswerModal<TExportForm>([&] { result = dialog.ShowModal(); }, [&](TExportForm& shown) {
      Focus(shown);
      Screenshot(std::string("export-options-") + ExportFormatNames[static_cast<std::size_t>(format)]);
      Xdotool("key Escape");
    }));
    EXPECT_EQ(result, QDialog::Rejected);
  }
}

}  // namespace
}  // namespace zt
