// The layer commands of the Fractal Properties window, run through its menu items, buttons and keys on real
// fractal windows: the captions of new items, duplicating as a mask, the mask modes, copying and pasting layers
// through the clipboard, adding layers from layer presets, and that a command without its condition does nothing.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "controls/widgets/AdvSpeedButton.h"
#include "controls/settings/UIConfigManager.h"
#include "engine/Layer.h"
#include "shell/desktop/ClipboardManager.h"
#include "tools/adapters/Presets.h"
#include "tools/fractal/LayerCommands.h"
#include "tools/tests/FractalPropertiesFixture.h"

namespace zt::layer_commands {
namespace {

class LayerCommands : public FractalProperties {
 protected:
  std::int32_t Steps() const { return Fractal().History().ActiveIndex(); }
  std::string LastStep() const { return Fractal().History().ActiveItem().Caption(); }
  static void Run(QAction& item) {
    ASSERT_TRUE(item.isEnabled()) << item.text().toStdString();
    item.trigger();
    QApplication::processEvents();
  }
  void Rename(const std::string& from, const std::string& to) {
    Fractal().BeginUpdate();
    Item(from).SetCaption(to);
    Fractal().EndUpdate();
  }
};

constexpr Qt::KeyboardModifiers kShiftAlt = Qt::ShiftModifier | Qt::AltModifier;

TEST_F(LayerCommands, NewItemsAreNumberedAfterTheLargestNumberOfTheirPrefix) {
  TFractalToolForm& form = Window("A B G( C ) M N~");
  EXPECT_EQ(UniqueLayerCaption(Fractal(), kLayerCaptionPrefix), "Layer 1");
  Rename("A", "Layer 1");
  Rename("B", "layer 7");
  Rename("C", "Layer x");
  Rename("M", "Layer -3");
  EXPECT_EQ(UniqueLayerCaption(Fractal(), kLayerCaptionPrefix), "Layer 8");
  EXPECT_EQ(UniqueLayerCaption(Fractal(), kMaskCaptionPrefix), "Mask 1");

  // Duplicate names the copy by the active item's kind and makes it active, one step each.
  const struct {
    const char* Active;
    const char* Copy;
  } kCopies[] = {{"Layer 1", "Layer 8"}, {"G", "Group 1"}, {"N", "Mask 1"}, {"G", "Group 2"}};
  for (const auto& copy : kCopies) {
    Activate(copy.Active);
    const std::int32_t steps = Steps();
    Key(form, Qt::Key_A, kShiftAlt);
    EXPECT_EQ(Fractal().ActiveItem()->Caption(), copy.Copy);
    EXPECT_EQ(Steps(), steps + 1);
    EXPECT_EQ(LastStep(), "Duplicate Layer");
  }
  // The button's click duplicates too, New Group adds the next group.
  Activate("layer 7");
  form.LayerAddButton().Click();
  EXPECT_EQ(Fractal().ActiveItem()->Caption(), "Layer 9");
  form.LayerNewGroupButton().Click();
  EXPECT_EQ(Fractal().ActiveItem()->Caption(), "Group 3");
  EXPECT_EQ(LastStep(), "New Group");
}

TEST_F(LayerCommands, DuplicateAsMaskPutsTheMaskRightBelowTheActiveLayerAsOneStep) {
  TFractalToolForm& form = Window("A B G( C )");
  Activate("B");
  const std::int32_t steps = Steps();
  Run(form.LayerDuplicateMaskItem());
  EXPECT_EQ(Text(), "A B Mask 1~ G( C )");
  EXPECT_EQ(Fractal().ActiveItem()->Caption(), "Mask 1");
  EXPECT_EQ(Item("Mask 1").Mask(), TLayerMask::lmMask);
  EXPECT_EQ(Steps(), steps + 1);
  EXPECT_EQ(LastStep(), "Duplicate as Mask");
  Activate("C");
  Run(form.LayerDuplicateMaskItem());
  EXPECT_EQ(Text(), "A B Mask 1~ G( C Mask 2~ )");
  // A group is no layer: the item is disabled and the command does nothing.
  Activate("G");
  EXPECT_FALSE(form.LayerDuplicateMaskItem().isEnabled());
  DuplicateActiveLayerAsMask(Fractal());
  EXPECT_EQ(Text(), "A B Mask 1~ G( C Mask 2~ )");
}

TEST_F(LayerCommands, AtMostOneMaskIsShownAloneAndUseAsMaskSwitchesBack) {
  TFractalToolForm& form = Window("A M~ B N~");
  Activate("M");
  Run(form.LayerMaskOnlyItem());
  EXPECT_EQ(Item("M").Mask(), TLayerMask::lmMaskOnly);
  EXPECT_TRUE(form.LayerMaskOnlyItem().isChecked());
  EXPECT_TRUE(form.LayerMaskOnlyButton().Down());
  Activate("N");
  form.LayerMaskOnlyButton().Click();
  EXPECT_EQ(Item("M").Mask(), TLayerMask::lmMask);
  EXPECT_EQ(Item("N").Mask(), TLayerMask::lmMaskOnly);
  Key(form, Qt::Key_O, kShiftAlt);
  EXPECT_EQ(Item("N").Mask(), TLayerMask::lmMask);
  // Use as Mask turns the mask into a plain layer and back.
  Key(form, Qt::Key_K, kShiftAlt);
  EXPECT_EQ(Item("N").Mask(), TLayerMask::lmNormal);
  EXPECT_FALSE(form.LayerMaskItem().isChecked());
  EXPECT_FALSE(form.LayerMaskOnlyItem().isEnabled());
  ToggleActiveMaskOnly(Fractal());
  EXPECT_EQ(Item("N").Mask(), TLayerMask::lmNormal);
  Run(form.LayerMaskItem());
  EXPECT_EQ(Item("N").Mask(), TLayerMask::lmMask);
  // The first item of a list cannot be a mask.
  Activate("A");
  EXPECT_FALSE(form.LayerMaskItem().isEnabled());
  EXPECT_FALSE(form.LayerMaskButton().isEnabled());
}

TEST_F(LayerCommands, TheFlagsOfTheActiveItemSwitchAndShowChecked) {
  TFractalToolForm& form = Window("A B");
  Activate("B");
  EXPECT_TRUE(form.LayerVisibleItem().isChecked());
  Key(form, Qt::Key_F, kShiftAlt);
  EXPECT_FALSE(Item("B").Visible());
  EXPECT_FALSE(form.LayerVisibleItem().isChecked());
  Run(form.LayerEditableItem());
  EXPECT_FALSE(Item("B").Editable());
  EXPECT_FALSE(form.LayerEditableItem().isChecked());
  const bool transparent = Item("B").Transparent();
  Key(form, Qt::Key_T, kShiftAlt);
  EXPECT_EQ(Item("B").Transparent(), !transparent);
  EXPECT_EQ(form.LayerTransparentItem().isChecked(), !transparent);
  // Delete removes the selection; the last layer stays.
  Key(form, Qt::Key_D, kShiftAlt);
  EXPECT_EQ(Text(), "A");
  EXPECT_FALSE(form.LayerRemoveItem().isEnabled());
  Key(form, Qt::Key_D, kShiftAlt);
  EXPECT_EQ(Text(), "A");
}

TEST_F(LayerCommands, CopyTakesTheSelectedLayersAndPasteInsertsThemAtTheActiveItemAsOneStep) {
  TFractalToolForm& form = Window("A* B C* D");
  Activate("A");
  Fractal().BeginUpdate();
  Item("C").SetSelected(true);
  Fractal().EndUpdate();
  ClipboardManager().Clear();
  QApplication::processEvents();
  EXPECT_FALSE(form.LayerPasteItem().isEnabled());
  Key(form, Qt::Key_C, kShiftAlt);
  EXPECT_EQ(ClipboardManager().Format(), TClipboardFormat::cfLayer);
  const std::string text = ClipboardManager().Contents();
  EXPECT_EQ(text.rfind("Layers {", 0), 0u) << text;
  EXPECT_TRUE(form.LayerPasteItem().isEnabled());

  Activate("D");
  const std::int32_t steps = Steps();
  Run(form.LayerPasteItem());
  EXPECT_EQ(Steps(), steps + 1);
  EXPECT_EQ(LastStep(), "Paste Layers");
  // At the active item's place, as the document inserts new items.
  EXPECT_EQ(Text(), "A B C A C D") << text;
  Fractal().History().Undo();
  EXPECT_EQ(Text(), "A B C D");
}

// The visible items of Menu after it was brought up to date for opening; separators as "-".
std::vector<std::string> OpenedItems(QMenu& menu) {
  emit menu.aboutToShow();
  std::vector<std::string> items;
  for (const QAction* action : menu.actions())
    if (action->isVisible()) items.push_back(action->isSeparator() ? "-" : action->text().toStdString());
  return items;
}

QAction* ItemNamed(QMenu& menu, const std::string& text) {
  for (QAction* action : menu.actions())
    if (action->text().toStdString() == text) return action;
  return nullptr;
}

TEST_F(LayerCommands, ALayerPresetAddsItsLayersAsOneStepNamedByThePreset) {
  const std::filesystem::path system = std::filesystem::path(FFolders.Path()) / "system";
  std::filesystem::create_directories(system);
  UIConfigManager()->Folder().SetFolders(TFolderType::foSystem, system.string());
  TFractalToolForm& form = Window("A B C");
  QMenu& addMenu = *ItemNamed(form.LayerMenu(), "&Add")->menu();
  // Without a preset file one separator stands before the dialog's item in both menus.
  const std::vector<std::string> noPresets = {"&Duplicate", "Duplicate as &Mask", "-", "New Group", "-"};
  std::vector<std::string> expected = noPresets;
  expected.push_back("&Edit Presets...");
  EXPECT_EQ(OpenedItems(form.LayerAddMenu()), expected);
  emit form.LayerMenu().aboutToShow();
  expected.back() = "D&efine...";
  EXPECT_EQ(OpenedItems(addMenu), expected);
  EXPECT_TRUE(ItemNamed(addMenu, "D&efine...")->isEnabled());

  // A preset of two layers copied from the document, its first layer's caption the preset's name.
  Activate("A");
  Fractal().BeginUpdate();
  Item("B").SetSelected(true);
  Fractal().EndUpdate();
  CopySelectedLayers(Fractal());
  std::string preset = ClipboardManager().Contents();
  const std::size_t caption = preset.find("caption=\"A\"");
  ASSERT_NE(caption, std::string::npos) << preset;
  preset.replace(caption, 11, "caption=\"Two &Stars\"");
  preset.replace(0, 6, "TwoStars");
  std::ofstream(PresetFileName(TFileTypeId::fiLayerPreset), std::ios::binary) << preset;

  expected = noPresets;
  expected.insert(expected.end(), {"Add Two &Stars", "-", "&Edit Presets..."});
  EXPECT_EQ(OpenedItems(form.LayerAddMenu()), expected);
  emit form.LayerMenu().aboutToShow();
  expected.back() = "D&efine...";
  EXPECT_EQ(OpenedItems(addMenu), expected);

  Activate("C");
  const std::int32_t steps = Steps();
  Run(*ItemNamed(form.LayerAddMenu(), "Add Two &Stars"));
  EXPECT_EQ(Steps(), steps + 1);
  EXPECT_EQ(LastStep(), "Add Two Stars");
  EXPECT_EQ(Text(), "A B Two &Stars B C");
  Run(*ItemNamed(addMenu, "Add Two &Stars"));
  EXPECT_EQ(Steps(), steps + 2);
  Fractal().History().Undo();
  Fractal().History().Undo();
  EXPECT_EQ(Text(), "A B C");
}

TEST_F(LayerCommands, WithoutADocumentTheCommandsAreDisabled) {
  TFractalToolForm* floating = &FloatingWithoutDocument(TFractalToolForm::kLayersPage);
  for (QAction* item : {&floating->LayerDuplicateItem(), &floating->LayerCopyItem(), &floating->LayerPasteItem(),
                        &floating->LayerRemoveItem(), &floating->LayerEditableItem(), &floating->LayerMaskItem()})
    EXPECT_FALSE(item->isEnabled()) << item->text().toStdString();
  EXPECT_FALSE(floating->LayerAddButton().isEnabled());
  floating->LayerAddButton().Click();
}

}  // namespace
}  // namespace zt::layer_commands
