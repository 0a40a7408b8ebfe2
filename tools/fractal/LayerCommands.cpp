/*
 * Carries out the layer commands on a document. Commands on the active item or layer look it up
 * first and return before an update bracket opens when there is none. Direct edits of items run
 * inside a TUpdateBracket, while duplicating the active item and adding a group go through the
 * document's own methods. New captions come from a scan of the flat list. Copied layers travel
 * through the clipboard as text, and pasting hands a reader of that text to AddLayersFrom.
 */
#include "tools/fractal/LayerCommands.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <memory>

#include "document/Fractal.h"
#include "engine/Layer.h"
#include "engine/LayerLists.h"
#include "formula/parameters/ParWriter.h"
#include "foundation/UpdateBracket.h"
#include "layers/CollectionParReader.h"
#include "shell/desktop/ClipboardManager.h"

namespace zt {

namespace {

// The number a caption's rest reads as; -1 when it is no integer.
int CaptionNumber(std::string_view rest) {
  int value = 0;
  const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
  // The whole rest must be a number: "3 copy" gives -1, which can't exceed the 0 the caller starts
  // from.
  return rest.empty() || error != std::errc() || end != rest.data() + rest.size() ? -1 : value;
}

bool StartsWithText(const std::string& text, const std::string& prefix) {
  // The length test must come first, since std::equal reads prefix.size() characters of the text.
  return text.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), text.begin(), [](unsigned char a, unsigned char b) {
           return std::tolower(a) == std::tolower(b);
         });
}

}  // namespace

std::string UniqueLayerCaption(const TCustomFractal& fractal, const std::string& prefix) {
  int largest = 0;
  const TLayerRefList& all = fractal.All();
  for (std::int32_t i = 0; i < all.Count(); ++i) {
    const std::string& caption = all.GetItem(i).Caption();
    if (!StartsWithText(caption, prefix)) continue;
    // With the captions "Layer 2", "layer 7" and "Layer 9b", the prefix "Layer " ends with 7 here,
    // so the new caption is "Layer 8".
    largest = std::max(largest, CaptionNumber(std::string_view(caption).substr(prefix.size())));
  }
  return prefix + std::to_string(largest + 1);
}

void DuplicateActiveItem(TCustomFractal& fractal) {
  TLayerItem* active = fractal.ActiveItem();
  if (active == nullptr) return;
  // The group test comes first, so a group is named as a group whatever its mask mode.
  const char* prefix = active->AsGroup() != nullptr                ? kGroupCaptionPrefix
                       : active->Mask() != TLayerMask::lmNormal ? kMaskCaptionPrefix
                                                                 : kLayerCaptionPrefix;
  fractal.AddDuplicateItem(UniqueLayerCaption(fractal, prefix));
}

void DuplicateActiveLayerAsMask(TCustomFractal& fractal) {
  TLayer* layer = fractal.ActiveLayer();
  if (layer == nullptr) return;
  TUpdateBracket bracket(fractal, "Duplicate as Mask");
  std::unique_ptr<TLayerItem> copy = fractal.DuplicateItem(*layer);
  copy->EndUpdate();
  copy->SetCaption(UniqueLayerCaption(fractal, kMaskCaptionPrefix));
  copy->SetMask(TLayerMask::lmMask);
  // The reference is taken while copy still holds the item, because copy is null once it has been
  // moved into Insert.
  TLayerItem& inserted = *copy;
  layer->Parent()->Insert(layer->Index() + 1, std::move(copy));
  // The index is read after the insertion, when the item has its place in the tree.
  fractal.SetActiveIndex(inserted.AbsoluteIndex());
}

void AddGroup(TCustomFractal& fractal) { fractal.AddNewGroup(UniqueLayerCaption(fractal, kGroupCaptionPrefix)); }

void CopySelectedLayers(TCustomFractal& fractal) {
  TParWriter writer;
  writer.SetAnimating(fractal.AnimationController().Animating());
  fractal.SaveToParEx(writer, {TFractalSaveOption::fsSaveRelativePaths, TFractalSaveOption::fsSaveSelectedLayersOnly});
  ClipboardManager().SetContents(writer.GetAsText("Layers", TEntrySaveCompression::ecUncompressed),
                                 TClipboardFormat::cfLayer);
}

void AddLayersFrom(TCustomFractal& fractal, TInteractiveParReaderBase& reader, const std::string& description) {
  reader.SetAnimating(fractal.AnimationController().Animating());
  {
    // The inner block closes the bracket before the warnings show. An exception from
    // AddLoadedItems also closes it, and then skips the warnings.
    TUpdateBracket bracket(fractal, description);
    fractal.AddLoadedItems(reader);
  }
  reader.ShowWarnings();
}

void PasteLayers(TCustomFractal& fractal) {
  // The reader is built before AddLayersFrom opens its bracket, so an exception here leaves no
  // step open.
  const std::unique_ptr<TInteractiveParReaderBase> reader =
      CreateInteractiveParReader(TParEntrySource::CreateFromClipboard(ClipboardManager().Contents()));
  AddLayersFrom(fractal, *reader, "Paste Layers");
}

void ToggleActiveVisible(TCustomFractal& fractal) {
  TLayerItem* item = fractal.ActiveItem();
  if (item == nullptr) return;
  TUpdateBracket bracket(fractal);
  item->SetVisible(!item->Visible());
}

void ToggleActiveEditable(TCustomFractal& fractal) {
  TLayerItem* item = fractal.ActiveItem();
  if (item == nullptr) return;
  TUpdateBracket bracket(fractal);
  item->SetEditable(!item->Editable());
}

void ToggleActiveTransparent(TCustomFractal& fractal) {
  TLayer* layer = fractal.ActiveLayer();
  if (layer == nullptr) return;
  TUpdateBracket bracket(fractal);
  layer->SetTransparent(!layer->Transparent());
}

void ToggleActiveMask(TCustomFractal& fractal) {
  TLayer* layer = fractal.ActiveLayer();
  if (layer == nullptr) return;
  TUpdateBracket bracket(fractal);
  // A mask shown alone also counts as a mask here and goes straight back to lmNormal.
  layer->SetMask(layer->Mask() != TLayerMask::lmNormal ? TLayerMask::lmNormal : TLayerMask::lmMask);
}

void ToggleActiveMaskOnly(TCustomFractal& fractal) {
  TLayer* layer = fractal.ActiveLayer();
  if (layer == nullptr || layer->Mask() == TLayerMask::lmNormal) return;
  TUpdateBracket bracket(fractal);
  if (layer->Mask() == TLayerMask::lmMaskOnly) {
    layer->SetMask(TLayerMask::lmMask);
    return;
  }
  // The other layers are reset before this one is set, so at the end it alone has lmMaskOnly. If A
  // is shown alone and B is the active mask, A becomes lmMask and B lmMaskOnly; running the
  // command on B again takes the early return above and leaves both as lmMask.
  const TLayerRefList& all = fractal.All();
  for (std::int32_t i = 0; i < all.Count(); ++i)
    if (TLayer* other = all.GetItem(i).AsLayer(); other != nullptr && other->Mask() == TLayerMask::lmMaskOnly)
      other->SetMask(TLayerMask::lmMask);
  layer->SetMask(TLayerMask::lmMaskOnly);
}

}  // namespace zt
