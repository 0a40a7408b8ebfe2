#pragma once
// The drawing methods: in which order a strip's pixels are calculated, and which are guessed.
//   linear       row by row, every pixel calculated;
//   multi-pass   one pixel per block of 2^NumPasses first, then each pass splits every block into four, so that
//                a coarse image shows early;
//   guessing     multi-pass, but a new pixel whose neighbourhood agrees is not calculated: its block keeps the
//                value of the coarser pass.
// Every method can also run the anti-aliasing pass. Resume positions: linear, the pixel whose calculation was
// interrupted; the others, the block at which a row of blocks was interrupted, in the pass LastPass (NumPasses
// during the first pass, k - 1 while refining blocks of 2^k).

#include <memory>

#include "engine/calculation/AntiAliasing.h"

namespace zt {

class TComputeLinear : public TComputeAntiAliasing {
 public:
  TComputeLinear(std::unique_ptr<TStripEvaluator> evaluator, TLayerImage& image, TUpdateRectList& updateRectList,
                 TLayerStatistics& statistics);

 protected:
  void DrawingPass() override;
};

class TComputeMultiPass : public TComputeAntiAliasing {
 public:
  TComputeMultiPass(std::unique_ptr<TStripEvaluator> evaluator, TLayerImage& image,
                    TUpdateRectList& updateRectList, TLayerStatistics& statistics);

 protected:
  TComputeMultiPass(TMethod method, std::unique_ptr<TStripEvaluator> evaluator, TLayerImage& image,
                    TUpdateRectList& updateRectList, TLayerStatistics& statistics);
  void DrawingPass() override;
  // One row of blocks of Size from row Y: the three new top-left pixels of each block's quarters.
  virtual void RefineBlockRow(std::int32_t y, std::int32_t size);
  // The first column of a row of blocks: the resume position's when resuming (which clears Resumable).
  std::int32_t TakeStartColumn();

 private:
  void ComputeBlockRow(std::int32_t y, std::int32_t size);
};

class TComputeGuessing : public TComputeMultiPass {
 public:
  TComputeGuessing(std::unique_ptr<TStripEvaluator> evaluator, TLayerImage& image, TUpdateRectList& updateRectList,
                   TLayerStatistics& statistics);

 protected:
  void RefineBlockRow(std::int32_t y, std::int32_t size) override;
};

// A strip of the method's class.
std::unique_ptr<TCompute> CreateCompute(TMethod method, std::unique_ptr<TStripEvaluator> evaluator,
                                        TLayerImage& image, TUpdateRectList& updateRectList,
                                        TLayerStatistics& statistics);

}  // namespace zt
