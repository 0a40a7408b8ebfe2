// Saving, exporting, the clipboard commands and the drops of a fractal window (offscreen; the file dialogs are
// Qt's own and answered by the tests).

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QMimeData>
#include <filesystem>
#include <fstream>

#include "document/InteractiveFractal.h"
#include "formula/entries/EntryFiles.h"
#include "formula/parameters/ParWriter.h"
#include "controls/widgets/AdvPanel.h"
#include "shell/desktop/ClipboardBitmap.h"
#include "shell/desktop/ClipboardManager.h"
#include "shell/fractal/FractalFileDialogs.h"
#include "shell/fractal/FractalForm.h"
#include "shell/fractal/FractalManager.h"
#include "shell/fractal/FractalOpeners.h"
#include "shell/ToolWindowServices.h"
#include "shell/tests/BrowseDragData.h"
#include "shell/tests/FractalFormFiles.h"
#include "shell/tests/ShellFixture.h"

namespace zt {
namespace {

namespace fs = std::filesystem;
using test::TBrowseDrag;

// Reads a little-endian number: the loop starts at the last byte and shifts down to the first, so
// 28 00 00 00 (hex) gives 40. The cast to an unsigned byte keeps bytes of 128 and more from being
// sign-extended into the upper bits. The caller must keep offset + size within the string.
std::uint32_t Field(const std::string& bytes, std::size_t offset, int size = 4) {
  std::uint32_t value = 0;
  for (int i = size - 1; i >= 0; --i) value = value << 8 | static_cast<std::uint8_t>(bytes[offset + i]);
  return value;
}

// ---- the clipboard's bitmap ----

TEST(ClipboardBitmap, RowsArePaddedAndStoredBottomUp) {
  // Records the order in which the rows are asked for, which must run from the bottom row up.
  std::vector<std::int32_t> read;
  // A row is 101 x 3 = 303 bytes, padded to a multiple of four: 304, so ten rows take 3040. The
  // reader leaves the middle byte of a pixel and the padding untouched, so the zeros found there
  // later must come from MakePackedBitmap itself.
  const std::string bitmap = MakePackedBitmap(101, 10, 72, [&](std::int32_t row, std::uint8_t* line) {
    read.push_back(row);
    for (int x = 0; x < 101; ++x) line[3 * x] = static_cast<std::uint8_t>(row), line[3 * x + 2] = 200;
  });
  ASSERT_EQ(bitmap.size(), 40u + 3040u);
  // Header size, width, height, planes, bits, compression, image size, resolution twice, colours.
  const std::uint32_t expected[][3] = {{0, 4, 40},  {4, 4, 101},   {8, 4, 10},    {12, 2, 1},  {14, 2, 24},
                                       {16, 4, 0},  {20, 4, 3040}, {24, 4, 2835}, {28, 4, 2835}, {32, 4, 0},
                                       {36, 4, 0}};
  // The triples are offset, size in bytes and value. The resolution is stored in pixels per metre:
  // 72 / 0.0254 = 2834.6, rounded to 2835.
  for (const auto& [offset, size, value] : expected) EXPECT_EQ(Field(bitmap, offset, size), value) << offset;
  EXPECT_EQ(read.front(), 9);
  EXPECT_EQ(read.back(), 0);
  // The first stored row is the bottom row; the padding stays zero.
  EXPECT_EQ(static_cast<std::uint8_t>(bitmap[40]), 9);
  // The second stored row starts 304 bytes on, not 303, and holds row 8.
  EXPECT_EQ(static_cast<std::uint8_t>(bitmap[40 + 304]), 8);
  EXPECT_EQ(bitmap.substr(40 + 303, 1), std::string(1, '\0'));
  const std::string file = BitmapFile(bitmap);
  EXPECT_EQ(file.substr(0, 2), "BM");
  // BitmapFile puts a 14-byte file header before the packed bitmap. The total size stands at
  // offset 2 and the start of the pixels, 14 + 40 = 54, at offset 10.
  EXPECT_EQ(Field(file, 2), 14u + 40u + 3040u);
  EXPECT_EQ(Field(file, 10), 54u);
  QImage image;
  ASSERT_TRUE(image.loadFromData(QByteArray(file.data(), static_cast<qsizetype>(file.size())), "BMP"));
  // An independent decoder confirms the layout: byte 0 of a pixel is blue (the row number) and
  // byte 2 is red (200), and row 0 is the top of the picture although it is stored last.
  EXPECT_EQ(image.pixel(0, 0), qRgb(200, 0, 0));
  EXPECT_EQ(image.pixel(100, 9), qRgb(200, 0, 9));
}

TEST(ClipboardBitmap, BitmapsBeyondThe32BitSizeFieldsAreRefusedBeforeAnythingIsRead) {
  // 26755 x 26755 pixels need 80268 bytes a row: 2,147,570,340 bytes of rows pass the 32-bit fields; nothing is
  // read or allocated.
  bool read = false;
  const auto reader = [&](std::int32_t, std::uint8_t*) { read = true; };
  EXPECT_THROW(MakePackedBitmap(26755, 26755, 72, reader), EClipboardError);
  // Here the rows would need 30,000,000,000 bytes, beyond an unsigned 32-bit number too, so the
  // refusal must not depend on a product that has already wrapped around.
  EXPECT_THROW(MakePackedBitmap(100000, 100000, 72, reader), EClipboardError);
  EXPECT_FALSE(read);
}

TEST(FractalFileNames, MissingExtensionsAreAppended) {
  // A name that ends in one of the listed extensions is kept, whatever its case. Otherwise the
  // first of the list is appended, even after another extension: picture.jpg becomes
  // picture.jpg.png. A dot in a folder name, as in /d.x/picture, does not count as an extension.
  const struct {
    const char* Name;
    std::vector<std::string_view> Extensions;
    const char* Expected;
  } cases[] = {
      {"/d/fern", {".zfr"}, "/d/fern.zfr"},
      {"/d/fern.ZFR", {".zfr"}, "/d/fern.ZFR"},
      {"/d/picture.JPEG", {".jpg", ".jpeg"}, "/d/picture.JPEG"},
      {"/d/picture.jpg", {".png", ""}, "/d/picture.jpg.png"},
      {"/d.x/picture", {".tif", ".tiff"}, "/d.x/picture.tif"},
  };
  for (const auto& c : cases) EXPECT_EQ(WithExtension(c.Name, c.Extensions), c.Expected) << c.Name;
}

// ---- saving, exporting, copying and pasting in windows ----

class FractalFormFiles : public test::FractalFilesFixture {};

TEST_F(FractalFormFiles, SaveAsksForANameOnceAndSavesWithoutADialogAfterwards) {
  TFractalForm* form = Window();
  // The caption holds the nine characters that Windows forbids in file names; in the proposed name
  // a space takes the place of each.
  form->Fractal().SetCaption("a\"b*c/d:e<f>g?h\\i|j");
  std::string proposed;
  const std::string chosen = (FFolder / "fern").string();
  bool saved = false;
  // The options are 0, so nothing demands a prompt: the dialog appears because the new document
  // has no file name yet.
  EXPECT_TRUE(AnswerSaveDialog([&] { saved = form->SaveDocument(0); }, chosen, &proposed));
  EXPECT_TRUE(saved);
  EXPECT_EQ(proposed, "a b c d e f g h i j");
  EXPECT_EQ(FDialogTitle, "Save Fractal");
  EXPECT_EQ(FDialogFilters, QStringList{"Fractal file (*.zfr)"});
  // The name was typed without an extension, so the save must append it. The caption then becomes
  // the file's name without folder and extension.
  const std::string file = chosen + ".zfr";
  EXPECT_EQ(form->FileName(), file);
  EXPECT_EQ(form->Fractal().Caption(), "fern");
  EXPECT_FALSE(form->Fractal().Modified());
  ASSERT_TRUE(fs::exists(file));
  // The parts for the entry and the title are empty, since a fractal file is not an entry of a
  // parameter file.
  EXPECT_EQ(FSaved, (std::vector<std::string>{file + "||"}));

  // The second Save writes the file without a dialog.
  FWatcher.CancelFileDialogs = true;
  // The document is changed and the first file removed, so the file found afterwards can only come
  // from the second save.
  Modify(*form);
  fs::remove(file);
  EXPECT_TRUE(form->SaveDocument(0));
  EXPECT_TRUE(fs::exists(file));
  EXPECT_FALSE(form->Fractal().Modified());
  // With CancelFileDialogs set the watcher would cancel and count a file dialog; a count of zero
  // shows that none opened.
  EXPECT_EQ(FWatcher.Dialogs, 0);
}

TEST_F(FractalFormFiles, SaveACopyLeavesTheWindowAndSaveAsForgetsTheParameterEntry) {
  TFractalForm* form = Window();
  // Gives the window an origin and a change, so that the checks below can tell a copy, which keeps
  // both, from Save As, which drops the entry.
  form->SetParameterEntry("/d/p.zpr", "Sky");
  Modify(*form);
  const std::string caption = form->Fractal().Caption();
  std::string proposed;
  const std::string copy = (FFolder / "copy.zfr").string();
  // The options are bit flags passed as an int: one forces the dialog, the other keeps the
  // window's document apart from the written file.
  const int copyOptions =
      static_cast<int>(TSaveToFileOption::sfPromptForName) | static_cast<int>(TSaveToFileOption::sfSaveAsCopy);
  EXPECT_TRUE(AnswerSaveDialog([&] { form->SaveDocument(copyOptions); }, copy, &proposed));
  EXPECT_EQ(proposed, "Copy of " + caption);
  EXPECT_TRUE(fs::exists(copy));
  EXPECT_EQ(form->Fractal().Caption(), caption);
  EXPECT_TRUE(form->Fractal().Modified());
  EXPECT_EQ(form->FileName(), "");
  EXPECT_EQ(form->ParameterEntry(), "Sky");

  const std::string saved = (FFolder / "as.zfr").string();
  // Without the copy flag the window takes over the new file as its own, and the link to the
  // parameter entry is cleared.
  EXPECT_TRUE(AnswerSaveDialog([&] { form->SaveDocument(static_cast<int>(TSaveToFileOption::sfPromptForName)); },
                               saved));
  EXPECT_EQ(form->FileName(), saved);
  EXPECT_EQ(form->ParameterFileName(), "");
  EXPECT_EQ(form->ParameterEntry(), "");
  // A cancelled dialog saves nothing and says so.
  FWatcher.CancelFileDialogs = true;
  // CancelFileDialogs has to be set after the last AnswerSaveDialog, which resets it to false.
  EXPECT_FALSE(form->SaveDocument(static_cast<int>(TSaveToFileOption::sfPromptForName)));
}

TEST_F(FractalFormFiles, SavedParametersReplaceTheirEntryAndOpenToAnEqualDocument) {
  TFractalForm* form = Window();
  // Compression is switched on so that the uncompressed entry found below results from the save's
  // own choice and not from the setting.
  UIConfigManager()->Fractal().SetCompressParameters(true);
  const std::string file = (FFolder / "saved.zpr").string();
  bool formulas = false;
  int asked = 0;
  // Takes the place of the parameter browser. It captures formulas by reference, so changing that
  // variable later changes the answer given to the third save.
  FHooks.Dialogs.OnBrowseSaveParameters = [&](std::string& fileName, std::string& entry, std::string& title,
                                              bool& saveFormulas) {
    ++asked;
    fileName = file;
    entry = "Blue_Sky";
    title = "Blue Sky";
    saveFormulas = formulas;
    return true;
  };
  // A file name is set first to show that saving to a parameter entry makes the window forget its
  // fractal file.
  form->SetFileName("/d/old.zfr");
  form->SaveParametersItemClick();
  // The second save uses the same file and entry name: the entry must be replaced, leaving a count
  // of one, while the file history hears of both saves.
  form->SaveParametersItemClick();
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(form->FileName(), "");
  EXPECT_EQ(form->ParameterFileName(), file);
  EXPECT_EQ(form->ParameterEntry(), "Blue_Sky");
  EXPECT_EQ(form->Fractal().Caption(), "Blue Sky");
  EXPECT_EQ(FSaved, (std::vector<std::string>{file + "|Blue_Sky|Blue Sky", file + "|Blue_Sky|Blue Sky"}));
  {
    // The enclosing block ends this reader's life before the same file is opened and saved again
    // below.
    TEntryFile entries(file, TEntryFileMode::efOpenExisting, elLoadContents);
    ASSERT_EQ(entries.Count(), 1);
    // Short text stays readable unless formulas are saved too.
    EXPECT_FALSE(entries.GetEntryData(0).Compressed());
  }
  // Taken while the window still shows the saved document, as the reference for the one opened
  // from the file.
  const std::string text = ParameterText(*form);
  // A window that shows the entry would only be asked to revert: this one forgets where it came from.
  form->SetParameterEntry(std::string(), std::string());
  TFractalForm* opened = OpenParameters(file, "Blue_Sky");
  ASSERT_NE(opened, form);
  EXPECT_EQ(ParameterText(*opened), text);

  formulas = true;
  form->SaveParametersItemClick();
  TEntryFile entries(file, TEntryFileMode::efOpenExisting, elLoadContents);
  // Saving formulas may add entries of their own, so the count is only a lower bound and the entry
  // is looked up by name.
  ASSERT_GE(entries.Count(), 1);
  EXPECT_TRUE(entries.GetEntryData(entries.FindEntry("Blue_Sky")).Compressed());
}

TEST_F(FractalFormFiles, CopyAndPasteGiveEqualDocumentsAndThePastedOneHasNoFile) {
  TFractalForm* source = Window();
  // 50 x 40 differs from the fixture's default of 48 x 36, so the width found in the target proves
  // that the paste brought the size along.
  source->Fractal().Resize(50, 40);
  source->CopyParameters();
  EXPECT_EQ(ClipboardManager().Format(), TClipboardFormat::cfFractal);
  TFractalForm* target = Window();
  // The target starts with a file and an entry, so that the empty names after the paste show they
  // were cleared.
  target->SetFileName((FFolder / "old.zfr").string());
  target->SetParameterEntry("/d/p.zpr", "Sky");
  target->PasteItemClick();
  EXPECT_EQ(ParameterText(*target), ParameterText(*source));
  EXPECT_EQ(target->Fractal().Width(), 50);
  EXPECT_EQ(target->FileName(), "");
  EXPECT_EQ(target->ParameterFileName(), "");
  // The paste must be a named step of the history, with recording of changes on afterwards.
  EXPECT_EQ(target->Fractal().History().ActiveItem().Caption(), kPasteUndo);
  EXPECT_TRUE(target->Fractal().RecordChanges());
  // Save asks for a name (the watcher cancels it).
  FWatcher.CancelFileDialogs = true;
  EXPECT_FALSE(target->SaveDocument(0));
  EXPECT_EQ(FWatcher.Dialogs, 1);
}

TEST_F(FractalFormFiles, CopyFormulasCarriesEachFormulaEntryOnce) {
  UIConfigManager()->Folder().SetFolders(TFolderType::foFormula, FFolder.string());
  const std::string formulas = (FFolder / "mine.zfm").string();
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before the window reads the formula from it.
  std::ofstream(formulas) << "Native_Mandelbrot {\r\nbuiltin:\r\n  type = 1\r\ndefault:\r\n  title = \"Native\"\r\n}\r\n";
  TFractalForm* source = Window(formulas, std::string("Native_Mandelbrot"));
  // Two layers on the same formula.
  source->Fractal().AddDuplicateItem("Copy");
  ASSERT_EQ(source->Fractal().GetNumLayers(), 2);
  source->CopyFormulasItemClick();
  const std::string text = ClipboardManager().Contents();
  std::size_t count = 0;
  // The search text includes the opening brace, so it counts the heads of formula entries and not
  // the places where the two layers merely name the formula. Going on from at + 1 finds further
  // copies; more than one would mean that a formula was written per layer.
  for (std::size_t at = text.find("mine.zfm:Native_Mandelbrot {"); at != std::string::npos;
       at = text.find("mine.zfm:Native_Mandelbrot {", at + 1))
    ++count;
  EXPECT_EQ(count, 1u) << text;
  TFractalForm* target = Window();
  target->PasteItemClick();
  EXPECT_EQ(ParameterText(*target), ParameterText(*source));
}

TEST_F(FractalFormFiles, ExportKeepsAFormatsOwnExtensionAndStoresTheChosenFilter) {
  TFractalForm* form = Window();
  ASSERT_TRUE(Calculated(*form));
  TGeneralUIConfiguration& general = UIConfigManager()->General();
  // The stored format is the zero-based index of the filter: PSD is 1, PNG 2 and JPEG 3. With six
  // filters 6 is out of range, and the dialog must then start with PNG.
  general.SetExportFormat(6);
  QString selected;
  const std::string jpeg = (FFolder / "picture.JPEG").string();
  // The dialog reports its initial filter before the test picks another. The typed .JPEG is one of
  // the chosen format's extensions, in another case, so the name is kept as it is.
  EXPECT_TRUE(AnswerExportDialog([&] { form->ExportImageItemClick(); }, jpeg, "JPEG image (*.jpg *.jpeg)", &selected));
  EXPECT_EQ(selected, "PNG image (*.png)");
  EXPECT_EQ(FDialogTitle, "Export Image");
  ASSERT_EQ(FDialogFilters.size(), 6);
  EXPECT_EQ(FDialogFilters[1], "PSD image (*.psd)");
  EXPECT_EQ(general.ExportFormat(), 3);
  EXPECT_TRUE(fs::exists(jpeg));
  // Despite the variable's name this path ends in .jpg: saved as PNG it must get .png appended,
  // and no file may appear under the typed name.
  const std::string png = (FFolder / "picture.jpg").string();
  EXPECT_TRUE(AnswerExportDialog([&] { form->ExportImageItemClick(); }, png, "PNG image (*.png)", &selected));
  // The filter chosen in the previous export is the one offered now.
  EXPECT_EQ(selected, "JPEG image (*.jpg *.jpeg)");
  EXPECT_TRUE(fs::exists(png + ".png"));
  EXPECT_FALSE(fs::exists(png));
  EXPECT_EQ(general.ExportFormat(), 2);
}

TEST_F(FractalFormFiles, ExportedPngAndBmpEqualTheDisplayAndEveryFormatOpens) {
  // The display draws an anti-aliased document's last row black (a fault of the display's drawing, not of what
  // is exported): the picture is compared without anti-aliasing.
  Settings().SetDefaultAntiAliasing(false);
  TFractalForm* form = Window();
  ASSERT_TRUE(Calculated(*form));
  QApplication::processEvents();
  const QImage display = form->Display().grab().toImage();
  // The comparison needs one grabbed pixel per image pixel; a scaled grab would differ in size and
  // stop the test here.
  ASSERT_EQ(display.width(), form->Fractal().Width());
  const char* filters[] = {"Bitmap image (*.bmp)", "PSD image (*.psd)",   "PNG image (*.png)",
                           "JPEG image (*.jpg *.jpeg)", "Targa image (*.tga)", "TIFF image (*.tif *.tiff)"};
  // Runs parallel to the filters above: the loop uses one index for both, so their order must stay
  // the same.
  const char* extensions[] = {".bmp", ".psd", ".png", ".jpg", ".tga", ".tif"};
  for (int format = 0; format < 6; ++format) {
    const std::string file = (FFolder / ("image" + std::to_string(format) + extensions[format])).string();
    ASSERT_TRUE(AnswerExportDialog([&] { form->ExportImageItemClick(); }, file, filters[format]));
    ASSERT_TRUE(fs::exists(file)) << file;
    // Programs outside Qt judge the files. The load() call makes Pillow decode the pixels, where
    // open() alone reads little more than the header.
    EXPECT_EQ(std::system(("/usr/bin/python3 -c 'import sys; from PIL import Image; Image.open(sys.argv[1]).load()' " +
                           file).c_str()),
              0)
        << file;
    EXPECT_EQ(std::system(("identify '" + file + "' >/dev/null").c_str()), 0) << file;
    // Index 0 is the bitmap and 2 the PNG, both stored without loss, so they can be held to
    // equality; JPEG, for one, could not.
    if (format == 0 || format == 2) {
      const QImage exported(QString::fromStdString(file));
      EXPECT_TRUE(SamePixels(exported, display)) << file;
    }
  }
  // Every format but the bitmap asked for its options.
  EXPECT_EQ(FExportOptionsShown, 5);
}

TEST_F(FractalFormFiles, ExportAsksForTheOptionsOfFormatsThatHaveThemAndCancelThereWritesNothing) {
  TFractalForm* form = Window();
  ASSERT_TRUE(Calculated(*form));
  const auto transparency = [](TExportForm& dialog) { return dialog.findChild<QCheckBox*>("TransparencyCheck"); };
  const std::string png = (FFolder / "alpha.png").string();
  ASSERT_TRUE(AnswerExportDialog([&] { form->ExportImageItemClick(); }, png, "PNG image (*.png)", nullptr,
                                 [&](TExportForm& dialog) {
                                   EXPECT_FALSE(transparency(dialog)->isChecked());
                                   // The box starts unchecked, so the alpha channel found in the
                                   // file comes from this choice.
                                   transparency(dialog)->setChecked(true);
                                   dialog.accept();
                                 }));
  EXPECT_EQ(FExportOptionsShown, 1);
  EXPECT_TRUE(QImage(QString::fromStdString(png)).hasAlphaChannel());
  // A bitmap has no options: nothing asks.
  const std::string bmp = (FFolder / "plain.bmp").string();
  ASSERT_TRUE(AnswerExportDialog([&] { form->ExportImageItemClick(); }, bmp, "Bitmap image (*.bmp)"));
  // The count stays at one: the bitmap export went from the file dialog straight to writing.
  EXPECT_EQ(FExportOptionsShown, 1);
  EXPECT_TRUE(fs::exists(bmp));
  // The choice is remembered.
  const std::string again = (FFolder / "again.png").string();
  ASSERT_TRUE(AnswerExportDialog([&] { form->ExportImageItemClick(); }, again, "PNG image (*.png)", nullptr,
                                 [&](TExportForm& dialog) {
                                   EXPECT_TRUE(transparency(dialog)->isChecked());
                                   dialog.accept();
                                 }));
  EXPECT_TRUE(QImage(QString::fromStdString(again)).hasAlphaChannel());
  const std::string jpeg = (FFolder / "cancelled.jpg").string();
  // The result is still true, as it tells that the file dialog was answered; the rejection
  // concerns the options dialog that follows.
  ASSERT_TRUE(AnswerExportDialog([&] { form->ExportImageItemClick(); }, jpeg, "JPEG image (*.jpg *.jpeg)", nullptr,
                                 [](TExportForm& dialog) { dialog.reject(); }));
  // Three options dialogs: alpha.png, again.png and this cancelled one.
  EXPECT_EQ(FExportOptionsShown, 3);
  EXPECT_FALSE(fs::exists(jpeg));
  // The chosen filter is kept (3 is JPEG) although the export itself was cancelled.
  EXPECT_EQ(UIConfigManager()->General().ExportFormat(), 3);
}

TEST_F(FractalFormFiles, CopyImagePutsTheFinishedPictureOnTheClipboard) {
  // The same size as in the packed bitmap test, whose padded rows make 3040 bytes.
  Settings().SetDefaultWidth(101);
  Settings().SetDefaultHeight(10);
  Settings().SetDefaultAntiAliasing(false);
  TFractalForm* form = Window();
  form->Fractal().Resolution().SetFloat(72);
  // Puts something else on the clipboard first, so that a copy that did nothing could not pass on
  // a picture left there earlier.
  QApplication::clipboard()->setText("before");
  ASSERT_TRUE(Calculated(*form));
  form->CopyImageToClipboard();
  const QMimeData* data = QApplication::clipboard()->mimeData();
  ASSERT_NE(data, nullptr);
  const QByteArray bmp = data->data("image/bmp");
  ASSERT_EQ(bmp.size(), 14 + 40 + 3040);
  // The horizontal resolution stands at offset 24 of the bitmap's header, after the 14 bytes of
  // the file header: the document's 72 pixels per inch as 2835 per metre.
  EXPECT_EQ(Field(bmp.toStdString(), 14 + 24), 2835u);
  QImage fromBmp, fromPng;
  ASSERT_TRUE(fromBmp.loadFromData(bmp, "BMP"));
  ASSERT_TRUE(fromPng.loadFromData(data->data("image/png"), "PNG"));
  // The clipboard offers the picture in two formats, which must agree with each other and with
  // what the display shows.
  EXPECT_TRUE(SamePixels(fromBmp, fromPng));
  EXPECT_TRUE(SamePixels(fromBmp, form->Display().grab().toImage()));
}

TEST_F(FractalFormFiles, CopyImageDoesNothingUntilTheDocumentIsFinished) {
  TFractalForm* form = Window();
  ASSERT_TRUE(Calculated(*form));
  QApplication::clipboard()->setText("before");
  // Far more than is calculated before the next line.
  form->Fractal().Resize(3000, 3000);
  // A precondition of the test: had the nine million pixels been finished already, the copy would
  // rightly replace the text.
  ASSERT_FALSE(form->Fractal().Finished());
  form->CopyImageToClipboard();
  EXPECT_EQ(QApplication::clipboard()->text(), "before");
}

// ---- drops ----

class TLayerDrag : public QMimeData, public ILayerDragData {};

// Sends the drag's entering (and with Drop its drop) to the display; whether the display accepted it.
bool Drag(TFractalForm& form, const QMimeData& data, bool drop = false) {
  QWidget& display = form.Display();
  const QPointF point(5, 5);
  QDragEnterEvent enter(point.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&display, &enter);
  const bool accepted = enter.isAccepted();
  // The window's drop mark must follow the answer to the entering drag: on when it is accepted,
  // off when it is refused.
  EXPECT_EQ(form.DropTarget(), accepted);
  // A drop is sent only after an accepted entering, as in a real drag. Otherwise the drag leaves,
  // so both paths end with the mark off and the next call starts from the same state.
  if (drop && accepted) {
    QDropEvent event(point, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&display, &event);
    EXPECT_FALSE(form.DropTarget());
  } else {
    QDragLeaveEvent leave;
    QApplication::sendEvent(&display, &leave);
    EXPECT_FALSE(form.DropTarget());
  }
  // This is the answer to the entering drag; what the drop did is for the caller to check on the
  // form.
  return accepted;
}

TEST_F(FractalFormFiles, BrowserDropsOfFractalFilesAndEntriesAreAcceptedAndParameterFilesRefused) {
  TFractalForm* form = Window();
  // Fractal files are accepted whatever the case of their extension, and so is an entry of a
  // parameter file. A whole parameter file, a formula entry and an empty selection are refused.
  const struct {
    bool Entries;
    TFileTypeId Kind;
    std::vector<std::string> Items;
    bool Accepted;
  } cases[] = {
      {false, TFileTypeId::fiFractal, {"a.zfr"}, true},     {false, TFileTypeId::fiFractal, {"a.ZFR", "b.zfr"}, true},
      {true, TFileTypeId::fiParameters, {"Sky"}, true},     {false, TFileTypeId::fiParameters, {"p.zpr"}, false},
      {true, TFileTypeId::fiFormula, {"Spiral"}, false},    {false, TFileTypeId::fiFractal, {}, false},
  };
  for (const auto& c : cases) {
    const TBrowseDrag drag("/d", c.Entries, c.Kind, c.Items);
    EXPECT_EQ(Drag(*form, drag), c.Accepted) << c.Items.size();
  }
  // Plain text carries none of the browser's drag data and must be refused too.
  QMimeData files;
  files.setText("plain");
  EXPECT_FALSE(Drag(*form, files));
}

TEST_F(FractalFormFiles, DroppedDocumentsReplaceTheWindowsOnesUnlessAlreadyOpenHere) {
  TFractalForm* form = Window();
  // 44 x 33 differs from the default size, so the width shows that the document was really
  // replaced.
  const std::string fractalFile = FractalFile("dropped.zfr", 44, 33);
  const TBrowseDrag fileDrag(FFolder.string(), false, TFileTypeId::fiFractal, {"dropped.zfr"});
  EXPECT_TRUE(Drag(*form, fileDrag, true));
  EXPECT_EQ(form->FileName(), fractalFile);
  EXPECT_EQ(form->Fractal().Width(), 44);
  // The same file again: a warning, and nothing changes.
  Modify(*form);
  // Taken after the change, so that loading the file anew would show as a difference from this
  // text.
  const std::string text = ParameterText(*form);
  EXPECT_TRUE(Drag(*form, fileDrag, true));
  // Compares the whole list, so it also proves that the first drop gave no warning.
  EXPECT_EQ(FWatcher.Texts, (std::vector<std::string>{AlreadyOpenFileWarning(fractalFile)}));
  EXPECT_EQ(ParameterText(*form), text);

  const std::string parameters = Fixture("Openers.zpr");
  UIConfigManager()->Folder().SetFolders(TFolderType::foFormula, FFolder.string());
  // For a drag of entries the first argument is the parameter file that holds them, not a folder.
  const TBrowseDrag entryDrag(parameters, true, TFileTypeId::fiParameters, {"Second"});
  EXPECT_TRUE(Drag(*form, entryDrag, true));
  EXPECT_EQ(form->FileName(), "");
  EXPECT_EQ(form->ParameterFileName(), parameters);
  EXPECT_EQ(form->ParameterEntry(), "Second");
  // 40 is neither the 44 of the file dropped before nor the default 48, so it must come from the
  // entry.
  EXPECT_EQ(form->Fractal().Width(), 40);
  EXPECT_EQ(form->Fractal().History().ActiveItem().Caption(), kPasteUndo);
  EXPECT_TRUE(Drag(*form, entryDrag, true));
  // Looks at the last text because the warning about the fractal file is still in the list.
  EXPECT_EQ(FWatcher.Texts.back(), AlreadyOpenEntryWarning(parameters, "Second"));
}

TEST_F(FractalFormFiles, LayersOfAnotherWindowAreCopiedAsOneStep) {
  TFractalForm* source = Window();
  TFractalForm* target = Window();
  // The drag object holds no layers itself; the active window is the source. The source must
  // therefore be activated after both windows exist, which the next line confirms.
  Activate(*source);
  ASSERT_EQ(FractalManager().FractalForm(), source);
  const std::int32_t before = target->Fractal().All().Count();
  const std::int32_t steps = target->Fractal().History().Count();
  const TLayerDrag drag;
  // The window the layers come from refuses them.
  EXPECT_FALSE(Drag(*source, drag));
  EXPECT_TRUE(Drag(*target, drag, true));
  EXPECT_GT(target->Fractal().All().Count(), before);
  // However many layers were added, the history grows by one step, so a single undo takes the
  // whole drop back.
  EXPECT_EQ(target->Fractal().History().Count(), steps + 1);
  EXPECT_EQ(target->Fractal().History().ActiveItem().Caption(), "Drag Layers");
}

}  // namespace
}  // namespace zt
