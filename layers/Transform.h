#pragma once
// Transformations: formula objects bound to entries of transformation files, whose TRANSFORM section moves the
// pixel before the fractal formula sees it or marks it to be painted in the transformation's solid colour; and the
// ordered list of at most 1024 of them that a layer's mapping owns and applies to every pixel.
//
// The list owns its transformations and forwards their events with itself as sender; each structural edit is one
// compile bracket with one undo step. Edited on the user-interface thread with calculation stopped; Apply,
// InitializeData and FinalizeData run on calculation threads with their own records.

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/Color.h"
#include "layers/AbstractFormula.h"
#include "values/ValueHolders.h"

namespace zt {

// The language of transformation files, built once.
TCompilerConfiguration& TransformConfiguration();

class TTransform : public TAbstractFormula {
 public:
  explicit TTransform(TAnimationContainer* container);
  ~TTransform() override;

  // Runs the TRANSFORM routine with the record (nothing without one).
  void Apply(PCommonFractalVars fv);
  // The instance data the record's MapData points at for this transformation.
  void InitializeData(PCommonFractalVars fv);
  void FinalizeData(PCommonFractalVars fv);
  // LoadFromPar with another default solid colour for this one read.
  void LoadFromParEx(TParReader& reader, TRGBAColor defaultSolidColor);

  bool Enabled() const { return FEnabled; }
  // A change recalculates: "Enable Transformation", "Disable Transformation".
  void SetEnabled(bool value);
  // The layer tool window's selection; not saved. A change only notifies.
  bool Selected() const { return FSelected; }
  void SetSelected(bool value);
  IColorValue& SolidColor() const { return *FSolidColor; }
  TExecutableCodeAssembler& Routine() const { return *FAssembler; }

  TCompilerEvent OnSolidColorChange;

  void ValueChanged(IInterface* value) override;

 protected:
  void AfterLink() override;
  void ApplyParSettings(TParReader& reader) override;
  std::size_t GetDataSlot() const override { return offsetof(TCommonFractalVars, MapData); }
  void InitParSettings() override;
  void ReadParSetting(TParReader& reader, const std::string& name) override;
  void WriteParSettings(TParWriter& writer) override;

 private:
  std::unique_ptr<TExecutableCodeAssembler> FAssembler;
  TRGBAColor FDefaultSolidColor;
  bool FEnabled = true;
  bool FParEnabled = true;
  std::string FParSolidColor;
  bool FSelected = false;
  TInterfacePtr<IColorValue> FSolidColor;
};

class ETransformListError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TTransformList : public TAnimationContainer {
 public:
  static constexpr int kMaxTransforms = 1024;

  explicit TTransformList(TAnimationContainer* container);
  ~TTransformList() override;

  // Takes Item over (also when the list is full: ETransformListError, and Item is freed).
  int Add(std::unique_ptr<TTransform> item);
  void Insert(int index, std::unique_ptr<TTransform> item);
  void Delete(int index);
  void Remove(TTransform* item);
  void Move(int curIndex, int newIndex);
  // Every selected transformation; nothing at all (no events) when none is selected.
  void DeleteSelected();
  // Every selected transformation to NewIndex in its order; CurIndex only gives the direction.
  void MoveSelected(int curIndex, int newIndex);

  int Count() const { return static_cast<int>(FList.size()); }
  TTransform& GetTransform(int index) const { return *FList.at(static_cast<std::size_t>(index)); }
  int IndexOf(const TTransform* item) const;

  TCompilerEvent OnChange;
  TCompilerEvent OnEndCompile;
  TRecalculateEvent OnRecalculate;
  TCompilerEvent OnSolidColorChange;
  TCompilerEvent OnStartCompile;

 private:
  // One structural edit: compile start, the change, the recalculation with Description, compile end (also when
  // the change fails).
  template <class TChange>
  void Edit(const std::string& description, TChange change);
  void MoveItem(int curIndex, int newIndex);
  void Hook(TTransform& item);

  std::vector<std::unique_ptr<TTransform>> FList;
};

}  // namespace zt
