/*
 * Compiles and runs the code that transforms a pixel, and keeps the ordered list of such
 * transformations. Linking assembles the TRANSFORM section into the routine that Apply calls,
 * between InitializeData and FinalizeData on the same record. Parameter text passes through staged
 * fields: defaults first, then the settings found, then the assignment to the live values. The
 * list hooks each item's events on insertion and passes them on, while its own edits are enclosed
 * in compile start and end events.
 */
#include "layers/Transform.h"

#include "compiler/StorageAllocator.h"
#include "formula/parameters/ParReader.h"
#include "formula/parameters/ParWriter.h"
#include "foundation/ScopeExit.h"
#include "foundation/TextConversion.h"
#include "values/AnimatedColor.h"

namespace zt {

namespace {

constexpr TRGBAColor kTransformOpaqueBlack{0, 0, 0, 255};

const char* const kAddDescription = "Add Transformation";
const char* const kDeleteDescription = "Delete Transformation|Delete %d Transformations";
const char* const kMoveDescription = "Move Transformation|Move %d Transformations";

std::unique_ptr<TCompilerConfiguration> CreateTransformConfiguration() {
  auto configuration = CreateBaseConfiguration();
  // Pixel is registered both as readable and as writeable, since the code takes the incoming
  // position and puts the moved one in its place.
  auto transform = std::make_unique<TFormulaSection>("TRANSFORM", stCode);
  transform->RegisterPredefinedReadable({prePixel, preRandom, prePi, preE, preScreenMax, preScreenPixel, preWhiteSq,
                                         preWidth, preHeight, preX, preY, preCenter, preMagn, preAngle, preStretch,
                                         preSkew, preRandomRange, preCalculationPurpose});
  transform->RegisterPredefinedWriteable({prePixel, preSolid});
  configuration->RegisterSection(std::move(transform));
  configuration->RegisterSection(CreateDefaultSection());
  configuration->SetOmittedLabel("TRANSFORM");
  return configuration;
}

}  // namespace

TCompilerConfiguration& TransformConfiguration() {
  // Built at the first call and shared by every TTransform; initialisation of a local static is
  // thread-safe.
  static const std::unique_ptr<TCompilerConfiguration> configuration = CreateTransformConfiguration();
  return *configuration;
}

// ---- TTransform ----

TTransform::TTransform(TAnimationContainer* container)
    : TAbstractFormula(container, TransformConfiguration(), TFileTypeId::fiTransform),
      FAssembler(CreateAssembler()),
      FDefaultSolidColor(kTransformOpaqueBlack) {
  // ApplyParSettings dereferences FSolidColor, so the colour must exist before anything is loaded.
  FSolidColor = CreateAnimatedColor(this, FDefaultSolidColor, {});
  LoadDefault();
}

TTransform::~TTransform() = default;

void TTransform::AfterLink() {
  TAbstractFormula::AfterLink();
  // Comes after the base class's step and has to be repeated at each link, because Apply calls
  // whatever was assembled last.
  AssembleRoutine(*FAssembler, BackEnd().GetCompiledSection("TRANSFORM"), false);
}

void TTransform::Apply(PCommonFractalVars fv) { FAssembler->Call(fv); }

void TTransform::InitializeData(PCommonFractalVars fv) {
  // Without instance data MapData is left untouched. FinalizeData makes the same test, so the two
  // stay paired as long as the formula is not relinked between them.
  if (DataSize() > 0) BackEnd().InstanceAllocator().InitializeData(fv->MapData, nullptr);
}

void TTransform::FinalizeData(PCommonFractalVars fv) {
  if (DataSize() > 0) BackEnd().InstanceAllocator().FinalizeData(fv->MapData);
}

void TTransform::LoadFromParEx(TParReader& reader, TRGBAColor defaultSolidColor) {
  // InitParSettings takes no argument and reads FDefaultSolidColor, so the colour is handed over
  // through that field for the length of the read.
  WithTemporaryValue(FDefaultSolidColor, defaultSolidColor, [&] { LoadFromPar(reader); });
}

void TTransform::SetEnabled(bool value) {
  if (value == FEnabled) return;
  FEnabled = value;
  RequestRecalculate(value ? "Enable Transformation" : "Disable Transformation");
}

void TTransform::SetSelected(bool value) {
  if (value == FSelected) return;
  FSelected = value;
  // Selection does not alter the picture, so no recalculation is requested.
  RequestChange();
}

void TTransform::ValueChanged(IInterface* value) {
  if (value == static_cast<IInterface*>(FSolidColor.get()) && OnSolidColorChange) OnSolidColorChange(this);
}

void TTransform::InitParSettings() {
  FParEnabled = true;
  // Used when the text has no solid setting, so a load never keeps the previous colour.
  FParSolidColor = RGBAToText(FDefaultSolidColor);
}

void TTransform::ReadParSetting(TParReader& reader, const std::string& name) {
  if (name == "enabled") {
    FParEnabled = reader.ReadBool();
  } else if (name == "solid") {
    FParSolidColor = reader.ReadString();
  }
}

void TTransform::ApplyParSettings(TParReader& reader) {
  SetEnabled(FParEnabled);
  if (!reader.AssignParValue(*FSolidColor, FParSolidColor)) throw EInvalidParFile(reader.Position());
}

void TTransform::WriteParSettings(TParWriter& writer) {
  if (!FEnabled) writer.WriteBool("enabled", false);
  writer.WriteColor("solid", *FSolidColor, kTransformOpaqueBlack);
}

// ---- TTransformList ----

TTransformList::TTransformList(TAnimationContainer* container) : TAnimationContainer(container) {}

TTransformList::~TTransformList() = default;

// When the change throws, the compile end is still sent on the way out but no recalculation is
// reported, so no undo step describes a failed edit.
template <class TChange>
void TTransformList::Edit(const std::string& description, TChange change) {
  if (OnStartCompile) OnStartCompile(this);
  TScopeExit endCompile([this] {
    if (OnEndCompile) OnEndCompile(this);
  });
  change();
  if (OnRecalculate) OnRecalculate(this, description);
}

// The handlers capture the list and not an index, so they stay right when items move. The list
// must outlive the items it has hooked.
void TTransformList::Hook(TTransform& item) {
  item.OnChange = [this](TObject*) {
    if (OnChange) OnChange(this);
  };
  item.OnSolidColorChange = [this](TObject*) {
    if (OnSolidColorChange) OnSolidColorChange(this);
  };
  item.OnRecalculate = [this](TObject*, const std::string& description) {
    if (OnRecalculate) OnRecalculate(this, description);
  };
  item.OnStartCompile = [this](TObject*) {
    if (OnStartCompile) OnStartCompile(this);
  };
  item.OnEndCompile = [this](TObject*) {
    if (OnEndCompile) OnEndCompile(this);
  };
}

int TTransformList::Add(std::unique_ptr<TTransform> item) {
  Insert(Count(), std::move(item));
  return Count() - 1;
}

void TTransformList::Insert(int index, std::unique_ptr<TTransform> item) {
  // Checked before the edit opens, so a full list raises the error without sending events. The
  // index must lie between 0 and Count(), where Count() appends.
  if (Count() >= kMaxTransforms) {
    throw ETransformListError("Cannot add more than " + std::to_string(kMaxTransforms) + " transformations");
  }
  Edit(kAddDescription, [&] {
    Hook(*item);
    FList.insert(FList.begin() + index, std::move(item));
  });
}

void TTransformList::Delete(int index) {
  Edit(PluralText(kDeleteDescription, 1), [&] { FList.erase(FList.begin() + index); });
}

void TTransformList::Remove(TTransform* item) {
  const int index = IndexOf(item);
  if (index >= 0) Delete(index);
}

void TTransformList::DeleteSelected() {
  int count = 0;
  for (const auto& item : FList) count += item->Selected() ? 1 : 0;
  if (count == 0) return;
  Edit(PluralText(kDeleteDescription, count), [&] {
    // Goes backwards because an erase shifts only the items behind it, which have been visited
    // already.
    for (int i = Count() - 1; i >= 0; --i) {
      if (FList[static_cast<std::size_t>(i)]->Selected()) FList.erase(FList.begin() + i);
    }
  });
}

// The new index counts after the removal: moving 0 to 2 in A B C D gives B C A D. It must
// therefore be at most Count() - 1.
void TTransformList::MoveItem(int curIndex, int newIndex) {
  std::unique_ptr<TTransform> item = std::move(FList.at(static_cast<std::size_t>(curIndex)));
  FList.erase(FList.begin() + curIndex);
  FList.insert(FList.begin() + newIndex, std::move(item));
}

void TTransformList::Move(int curIndex, int newIndex) {
  Edit(PluralText(kMoveDescription, 1), [&] { MoveItem(curIndex, newIndex); });
}

void TTransformList::MoveSelected(int curIndex, int newIndex) {
  int moves = 0;
  // The bracket opens at the first real move.
  const auto move = [&](int from) {
    // An item already in place is not counted as a move, yet the caller still advances the target
    // past it.
    if (from == newIndex) return;
    if (moves++ == 0 && OnStartCompile) OnStartCompile(this);
    MoveItem(from, newIndex);
  };
  if (newIndex < curIndex) {
    // Moving up, the target grows after each item to keep their order. With C and E selected in A
    // B C D E and target 1, C goes to 1 and E to 2, giving A C E B D. Selected items before the
    // target stay where they are.
    for (int i = 0; i < Count(); ++i) {
      if (i >= newIndex && FList[static_cast<std::size_t>(i)]->Selected()) {
        move(i);
        ++newIndex;
      }
    }
  } else {
    // Moving down mirrors this from the end: with A and C selected and target 3, C goes to 3 and
    // then A to 2, giving B D A C E.
    for (int i = Count() - 1; i >= 0; --i) {
      if (i <= newIndex && FList[static_cast<std::size_t>(i)]->Selected()) {
        move(i);
        --newIndex;
      }
    }
  }
  if (moves == 0) return;
  if (OnRecalculate) OnRecalculate(this, PluralText(kMoveDescription, moves));
  if (OnEndCompile) OnEndCompile(this);
}

int TTransformList::IndexOf(const TTransform* item) const {
  for (int i = 0; i < Count(); ++i) {
    if (FList[static_cast<std::size_t>(i)].get() == item) return i;
  }
  return -1;
}

}  // namespace zt
