/*
 * Ties browser tests to one folder on disk, so that what a form shows can be compared with what
 * the files hold. SetUp fixes the root first, and the instance helpers resolve names against it. A
 * test typically writes files, opens them with Browse, selects rows, runs a command, then checks
 * the folder through Names or Entries. TFileNotices works apart from the fixture, listening for as
 * long as it lives.
 */
#pragma once
// Browser windows over a temporary folder of files that every kind's library folder points at, all files shown;
// helpers to write and read the files, select rows by caption and read entry files back. The clipboard starts
// empty.

#include <QAbstractItemView>
#include <QDir>
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "editor/browser/BrowseClipboard.h"
#include "editor/browser/BrowseForm.h"
#include "editor/browser/BrowseImages.h"
#include "editor/browser/BrowseViews.h"
#include "editor/browser/FolderTree.h"
#include "editor/tests/EditorWindowFixture.h"
#include "formula/entries/EntryFiles.h"
#include "formula/entries/FileManager.h"
#include "shell/desktop/ClipboardManager.h"

namespace zt::test {

namespace fs = std::filesystem;

class BrowserFilesFixture : public EditorWindowFixture {
 protected:
  void SetUp() override {
    EditorWindowFixture::SetUp();
    FRoot = FFolder.path().toStdString() + "/Files";
    // Created even if a test writes nothing, since Names throws on a missing folder.
    QDir().mkpath(QString::fromStdString(FRoot));
    for (TFolderType folder : {TFolderType::foFormula, TFolderType::foParameters, TFolderType::foGradient,
                               TFolderType::foFractal})
      UIConfigManager()->Folder().SetFolders(folder, FRoot);
    SetVolumeProvider([] { return std::vector<TBrowseVolume>{{"/", "System", biFixedDisk}}; });
    ClipboardManager().Clear();
    ForgetClipboardEntries();
  }
  void TearDown() override {
    EditorWindowFixture::TearDown();
    // The provider is set through a free function and outlives the fixture, so an empty one
    // replaces the lambda.
    SetVolumeProvider({});
  }

  std::string Path(const std::string& name) const { return FRoot + "/" + name; }
  std::string Write(const std::string& name, const std::string& text) const {
    // Makes subfolders too: "Sub/a.zfm" first creates Sub under the root. The "Files/" prefix
    // below must match the folder SetUp appends to FRoot.
    fs::create_directories(fs::path(Path(name)).parent_path());
    return WriteFile("Files/" + name, text);
  }
  std::string Read(const std::string& name) const { return ReadFile(Path(name)); }
  // A parameter set on the Mandelbrot formula of tests.zfm, which WriteTestsFormula writes.
  static std::string ParameterSet(const std::string& name) {
    // The name goes in unescaped as both identifier and title, so it must not contain a quote.
    return name + " {\nfractal:\n  title=\"" + name + "\" width=32 height=24 layers=1\nlayer:\n  caption=\"Set\" "
           "method=linear\nmapping:\n  center=-0.75/0 magn=1.2\nformula:\n  maxiter=20 percheck=off "
           "filename=\"tests.zfm\" entry=\"Native_Mandelbrot\"\n}\n";
  }
  void WriteTestsFormula() const {
    Write("tests.zfm", "Native_Mandelbrot {\ninit:\n  z = 0\nloop:\n  z = sqr(z) + #pixel\nbailout:\n  |z| <= 4\n}\n");
  }
  // A browser showing all files at Location (under the root), its tree or list focused.
  TBrowseForm& Browse(const std::string& location, bool tree) const {
    TBrowseForm& form = *ShowBrowser();
    Activate(form);
    form.SetVisibleFiles(nullptr);
    form.SetLibraryOnly(false);
    // An empty location takes FRoot itself, because Path("") would end in a slash.
    form.SetLocation(location.empty() ? FRoot : Path(location));
    if (tree)
      form.Tree().setFocus();
    else
      form.List().setFocus();
    return form;
  }
  static void SelectCaptions(TBrowseForm& form, std::initializer_list<const char*> captions) {
    auto& view = static_cast<QAbstractItemView&>(form.List());
    // Rows are added with Select, which keeps earlier ones, so the old selection must go first.
    // The last match becomes current: {"b", "a"} leaves "a" current. Duplicate captions are all
    // selected, and a caption without a row is skipped silently.
    view.selectionModel()->clearSelection();
    for (const char* caption : captions)
      for (int row = 0; row < form.ListItems().Count(); ++row)
        if (form.ListItems().Items(row).Caption() == caption)
          view.selectionModel()->setCurrentIndex(view.model()->index(row, 0),
                                                 QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }
  static std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    // Directory iteration has no fixed order; sorting by character code makes lists comparable,
    // with "B" before "a".
    std::sort(names.begin(), names.end());
    return names;
  }
  static bool RowCut(TBrowseForm& form, const char* caption) {
    for (int row = 0; row < form.ListItems().Count(); ++row)
      if (form.ListItems().Items(row).Caption() == caption) return form.ListItems().Items(row).Cut();
    // Without this failure, a test expecting false would pass on a missing row.
    ADD_FAILURE() << "no row " << caption;
    return false;
  }
  // The identifiers and titles of an entry file, as "identifier=title".
  static std::vector<std::string> Entries(const std::string& fileName) {
    std::unique_ptr<TEntryReader> reader = TEntryReader::CreateFromFile(fileName, elLoadContents);
    std::vector<std::string> entries;
    for (std::int32_t i = 0; i < reader->Count(); ++i)
      entries.push_back(reader->GetEntryData(i).Identifier() + "=" + reader->GetEntryData(i).Title());
    return entries;
  }

  std::string FRoot;
};

// Records the files the file manager reports.
class TFileNotices {
 public:
  TFileNotices() { FileManager().Subscribe(TFileChangeEvent::Of<&TFileNotices::Changed>(this)); }
  ~TFileNotices() { FileManager().Unsubscribe(TFileChangeEvent::Of<&TFileNotices::Changed>(this)); }
  // Grows across notices in order of arrival, duplicates included.
  std::vector<std::string> Files;

 private:
  void Changed(TFileManager&, const std::vector<std::string>& files) {
    Files.insert(Files.end(), files.begin(), files.end());
  }
};

}  // namespace zt::test
