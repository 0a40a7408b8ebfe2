// The layer commands of the Fractal Properties window, run through its menu items, buttons and keys on real
// fractal windows: the captions of new items, duplicating as a mask, the mask modes, copying and pasting layers
// through the clipboard, and that a command without its condition does nothing.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <string>

#include "controls/AdvSpeedButton.h"
#include "engine/Layer.h"
#include "shell/ClipboardManager.h"
#include "tools/fractal/LayerCommands.h"
#include "tools/tests/FractalPropertiesFixture.h"

namespace zt {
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

TEST_F(LayerCommands, WithoutADocumentTheCommandsAreDisabled) {
  TFractalToolForm* floating = &FloatingWithoutDocument(TFractalToolForm::kLayersPage);
  for (QAction* item : {&floating->LayerDuplicateItem(), &floating->LayerCopyItem(), &floating->LayerPasteItem(),
                        &floating->LayerRemoveItem(), &floating->LayerEditableItem(), &floating->LayerMaskItem()})
    EXPECT_FALSE(item->isEnabled()) << item->text().toStdString();
  EXPECT_FALSE(floating->LayerAddButton().isEnabled());
  floating->LayerAddButton().Click();
}

}  // namespace
}  // namespace zt
