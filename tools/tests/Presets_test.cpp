// Presets offscreen: the preset items of a menu rebuilt from the file only when it changed, and the Edit Presets
// dialog's adding, deleting, renaming, moving, cancelling and saving, over the document of Layers.zpr.

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "controls/widgets/EditListBox.h"
#include "controls/settings/UIConfigManager.h"
#include "engine/Layer.h"
#include "formula/entries/EntryFiles.h"
#include "layers/Formula.h"
#include "tools/adapters/Presets.h"
#include "tools/tests/AdapterFixture.h"

namespace zt {
namespace {

// Three fractal formula presets; the second has no caption, the third writes a setting name in capitals.
constexpr char kThreePresets[] =
    "One {\r\nformula:\r\n  caption=\"One\" filename=\"layer formulas.zfm\" entry=\"Spin\" p_scale=0.5\r\n}\r\n\r\n"
    "NoName {\r\nformula:\r\n  filename=\"layer formulas.zfm\" entry=\"Spin\"\r\n}\r\n\r\n"
    "Three {\r\nformula:\r\n  caption=\"Three\" Filename=\"Layer Formulas.zfm\" entry=\"Spin\"\r\n}\r\n";

class Presets : public test::ToolDocumentFixture {
 protected:
  void SetUp() override {
    ShellFixture::SetUp();
    FSystem = std::filesystem::path(FFolders.Path()) / "system";
    std::filesystem::create_directories(FSystem);
    UIConfigManager()->Folder().SetFolders(TFolderType::foSystem, FSystem.string());
    OpenDocument(std::string(ZT_TEST_DATA) + "/Layers.zpr", "Layer_Tests");
  }

  std::string FileName() const { return PresetFileName(TFileTypeId::fiFormulaPreset); }
  void WritePresets(const std::string& text) const {
    std::ofstream(FileName(), std::ios::binary) << text;
  }
  std::string ReadPresets() const {
    std::ifstream file(FileName(), std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
  }
  static std::vector<std::string> Identifiers(TPresetsForm& form) {
    std::vector<std::string> ids;
    for (std::int32_t i = 0; i < form.Entries().Count(); ++i) ids.push_back(form.Entries().GetEntryData(i).Identifier());
    return ids;
  }
  static std::vector<std::string> Lines(TPresetsForm& form) {
    std::vector<std::string> lines;
    for (int i = 0; i < form.List().Count(); ++i) lines.push_back(form.List().item(i)->text().toStdString());
    return lines;
  }
  // "Other", separator A, separator B, "&Edit Presets...".
  static void FillMenu(QMenu& menu) {
    menu.addAction("Other");
    menu.addSeparator();
    menu.addSeparator();
    menu.addAction("&Edit Presets...");
  }
  static std::vector<std::string> VisibleItems(QMenu& menu) {
    std::vector<std::string> items;
    for (QAction* action : menu.actions())
      if (action->isVisible())
        items.push_back(action->isSeparator() ? "-" : action->text().toStdString() + "@" + action->data().toString().toStdString());
    return items;
  }

  std::filesystem::path FSystem;
};

TEST_F(Presets, TheFileNameFollowsTheKindsCaption) {
  EXPECT_EQ(std::filesystem::path(PresetFileName(TFileTypeId::fiLayerPreset)), FSystem / "Layer Presets.zps");
  EXPECT_EQ(std::filesystem::path(PresetFileName(TFileTypeId::fiOutsidePreset)).filename(),
            "Outside Coloring Algorithm Presets.zps");
}

TEST_F(Presets, AMenuShowsTheNamedEntriesAndIsRebuiltOnlyWhenTheFileChanged) {
  QMenu menu;
  FillMenu(menu);
  TFileStamp age;
  std::vector<int> clicked;
  const auto click = [&](int index) { clicked.push_back(index); };
  // Without a file: one separator in front of the last item, not two.
  EXPECT_FALSE(UpdatePresetMenu(menu, TFileTypeId::fiFormulaPreset, click, age));
  EXPECT_EQ(VisibleItems(menu), (std::vector<std::string>{"Other@", "-", "&Edit Presets...@"}));

  WritePresets(kThreePresets);
  int rebuilt = 0;
  for (int i = 0; i < 10; ++i) rebuilt += UpdatePresetMenu(menu, TFileTypeId::fiFormulaPreset, click, age);
  EXPECT_EQ(rebuilt, 1);
  // The entry without a caption has no item; the others keep their entry indices.
  EXPECT_EQ(VisibleItems(menu), (std::vector<std::string>{"Other@", "-", "Select One@0", "Select Three@2", "-",
                                                          "&Edit Presets...@"}));
  EXPECT_EQ(menu.actions()[2]->statusTip(), "Selects the fractal formula preset 'One'.");
  menu.actions()[3]->trigger();
  EXPECT_EQ(clicked, std::vector<int>{2});

  // A new file: rebuilt once more, without the old items.
  WritePresets(std::string(kThreePresets).substr(0, std::string(kThreePresets).find("NoName")));
  EXPECT_TRUE(UpdatePresetMenu(menu, TFileTypeId::fiFormulaPreset, click, age));
  EXPECT_EQ(VisibleItems(menu), (std::vector<std::string>{"Other@", "-", "Select One@0", "-", "&Edit Presets...@"}));
}

TEST_F(Presets, AddCurrentStoresTheFormulaUnderAnIdentifierMadeUniqueFromItsName) {
  test::LayerAt(FForm->Fractal(), 0).Formula().SetCaption("My (Blue) Spiral");
  TPresetsForm form(TFileTypeId::fiFormulaPreset, nullptr);
  EXPECT_EQ(form.windowTitle(), "Edit Fractal Formula Presets");
  ASSERT_TRUE(form.AddButton().isEnabled());
  form.AddCurrent();
  form.List().CancelEdit();
  form.AddCurrent();
  form.List().CancelEdit();
  EXPECT_EQ(Identifiers(form), (std::vector<std::string>{"MyBlueSpiral", "MyBlueSpiral1"}));
  EXPECT_EQ(Lines(form), (std::vector<std::string>{"My (Blue) Spiral", "My (Blue) Spiral"}));
  EXPECT_EQ(PresetCaption(form.Entries(), 1), "My (Blue) Spiral");

  // Without an active layer a formula kind has nothing to store; a layer preset stores the active group.
  test::SelectLayers(FForm->Fractal(), {3});
  TPresetsForm formulas(TFileTypeId::fiFormulaPreset, nullptr);
  EXPECT_FALSE(formulas.AddButton().isEnabled());
  TPresetsForm layers(TFileTypeId::fiLayerPreset, nullptr);
  ASSERT_TRUE(layers.AddButton().isEnabled());
  layers.AddCurrent();
  layers.List().CancelEdit();
  EXPECT_EQ(Identifiers(layers), std::vector<std::string>{"Pair"});
}

TEST_F(Presets, RenamingKeepsThePlaceAndTheTextAndMovingAndDeletingFollowTheSelection) {
  WritePresets(kThreePresets);
  TPresetsForm form(TFileTypeId::fiFormulaPreset, nullptr);
  // The entry without a caption shows its identifier.
  EXPECT_EQ(Lines(form), (std::vector<std::string>{"One", "NoName", "Three"}));
  EXPECT_EQ(form.List().ItemIndex(), 0);
  EXPECT_FALSE(form.MoveUpButton().isEnabled());

  form.List().SetItemIndex(1);
  form.RenameSelected("Middle (2)");
  form.List().SetItemIndex(2);
  form.RenameSelected("New Three");
  EXPECT_EQ(Identifiers(form), (std::vector<std::string>{"One", "Middle2", "NewThree"}));
  EXPECT_EQ(Lines(form), (std::vector<std::string>{"One", "Middle (2)", "New Three"}));
  // Only the name changed: the rest of the text keeps its case.
  const std::string three = form.Entries().GetEntryData(2).Contents();
  EXPECT_NE(three.find("caption=\"New Three\" Filename=\"Layer Formulas.zfm\""), std::string::npos) << three;
  EXPECT_EQ(PresetCaption(form.Entries(), 1), "Middle (2)");

  // The last moved up twice is the first.
  form.MoveSelected(-1);
  form.MoveSelected(-1);
  EXPECT_EQ(Identifiers(form), (std::vector<std::string>{"NewThree", "One", "Middle2"}));
  EXPECT_EQ(Lines(form), (std::vector<std::string>{"New Three", "One", "Middle (2)"}));
  EXPECT_EQ(form.List().ItemIndex(), 0);

  // Deleting the first selects the new first; deleting the only line leaves nothing to act on.
  form.DeleteSelected();
  EXPECT_EQ(Lines(form), (std::vector<std::string>{"One", "Middle (2)"}));
  EXPECT_EQ(form.List().ItemIndex(), 0);
  form.DeleteSelected();
  form.DeleteSelected();
  EXPECT_EQ(form.List().Count(), 0);
  EXPECT_EQ(form.Entries().Count(), 0);
  for (QPushButton* button : {&form.DeleteButton(), &form.RenameButton(), &form.MoveUpButton(), &form.MoveDownButton()})
    EXPECT_FALSE(button->isEnabled()) << button->text().toStdString();
}

TEST_F(Presets, CancelLeavesTheFileAsItWasAndOkWritesWhatWasEdited) {
  WritePresets(kThreePresets);
  {
    TPresetsForm form(TFileTypeId::fiFormulaPreset, nullptr);
    form.DeleteSelected();
    form.MoveSelected(1);
    form.AddCurrent();
    form.List().CancelEdit();
    form.reject();
  }
  EXPECT_EQ(ReadPresets(), kThreePresets);

  TPresetsForm form(TFileTypeId::fiFormulaPreset, nullptr);
  form.DeleteSelected();
  form.accept();
  TPresetsForm again(TFileTypeId::fiFormulaPreset, nullptr);
  EXPECT_EQ(Identifiers(again), (std::vector<std::string>{"NoName", "Three"}));
}

TEST_F(Presets, ASaveThatFailsRaisesAndLeavesNoFile) {
  UIConfigManager()->Folder().SetFolders(TFolderType::foSystem, (FSystem / "missing").string());
  TPresetsForm form(TFileTypeId::fiFormulaPreset, nullptr);
  form.AddCurrent();
  form.List().CancelEdit();
  EXPECT_ANY_THROW(form.Save());
  EXPECT_FALSE(std::filesystem::exists(FSystem / "missing"));
}

}  // namespace
}  // namespace zt
