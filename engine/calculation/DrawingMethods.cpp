/*
 * Fills a strip's area pixel by pixel or in blocks that are halved from pass to pass. The
 * multi-pass driver walks the rows of blocks and calls the virtual RefineBlockRow, which guessing
 * replaces with a version that skips pixels whose neighbours agree. All three methods share
 * FLastPass, FLastPixel and FResumable: a row takes its start from them, and StopAt sets the
 * position and flag again when the strip is terminated.
 */
#include "engine/calculation/DrawingMethods.h"

#include <algorithm>

#include "engine/LayerImage.h"

namespace zt {

// ---- linear ----

TComputeLinear::TComputeLinear(std::unique_ptr<TStripEvaluator> evaluator, TLayerImage& image,
                               TUpdateRectList& updateRectList, TLayerStatistics& statistics)
    : TComputeAntiAliasing(fmLinear, std::move(evaluator), image, updateRectList, statistics) {}

void TComputeLinear::DrawingPass() {
  FLastPass = 0;
  const TPoint start = TakeStart();
  for (std::int32_t y = start.Y; y < FArea.Bottom; ++y) {
    SetUpdateRows(y, y + 1);
    // Only the resumed row starts in the middle; the rows after it start at the left edge.
    for (std::int32_t x = y == start.Y ? start.X : FArea.Left; x < FArea.Right; ++x) {
      ComputePixel(x, y);
      if (StopAt({x, y})) return;
    }
  }
}

// ---- multi-pass ----

TComputeMultiPass::TComputeMultiPass(std::unique_ptr<TStripEvaluator> evaluator, TLayerImage& image,
                                     TUpdateRectList& updateRectList, TLayerStatistics& statistics)
    : TComputeMultiPass(fmMultiPass, std::move(evaluator), image, updateRectList, statistics) {}

TComputeMultiPass::TComputeMultiPass(TMethod method, std::unique_ptr<TStripEvaluator> evaluator, TLayerImage& image,
                                     TUpdateRectList& updateRectList, TLayerStatistics& statistics)
    : TComputeAntiAliasing(method, std::move(evaluator), image, updateRectList, statistics) {}

// With 3 passes, blocks of 8 are drawn first (FLastPass 3), then blocks of 8, 4 and 2 are refined
// (FLastPass 2, 1 and 0). A strip that is not resumable starts from the first pass, whatever
// FLastPass holds.
void TComputeMultiPass::DrawingPass() {
  const std::int32_t n = NumPasses();
  if (FLastPass == -1) FLastPass = n;
  bool firstPassDue = true;
  std::int32_t k = n;
  std::int32_t startRow = FArea.Top;
  if (FResumable) {
    firstPassDue = FLastPass == n;
    // FLastPass 1 gives k = 2, so refining goes on with blocks of 4 at the row where it stopped.
    if (!firstPassDue) k = FLastPass + 1;
    startRow = FLastPixel.Y;
  }
  if (firstPassDue) {
    FLastPass = n;
    for (std::int32_t y = startRow; y < FArea.Bottom; y += 1 << n) {
      ComputeBlockRow(y, 1 << n);
      // The row cleared the flag when it took its start column, so finding it set here means that
      // StopAt ended the row.
      if (FResumable) return;
    }
    startRow = FArea.Top;
  }
  for (; k > 0; --k) {
    FLastPass = k - 1;
    for (std::int32_t y = startRow; y < FArea.Bottom; y += 1 << k) {
      RefineBlockRow(y, 1 << k);
      if (FResumable) return;
    }
    // The resume row holds for the interrupted pass alone; each later pass covers the whole area.
    startRow = FArea.Top;
  }
}

std::int32_t TComputeMultiPass::TakeStartColumn() {
  if (!FResumable) return FArea.Left;
  FResumable = false;
  return FLastPixel.X;
}

void TComputeMultiPass::ComputeBlockRow(std::int32_t y1, std::int32_t size) {
  std::int32_t x = TakeStartColumn();
  const std::int32_t y2 = std::min(y1 + size, FArea.Bottom);
  SetUpdateRows(y1, y2);
  for (; x < FArea.Right; x += size) {
    ComputePixel(x, y1);
    // The block takes the value of its top-left pixel, which later passes keep and don't calculate
    // again.
    Image().FillRect(x, y1, std::min(x + size, FArea.Right), y2);
    if (StopAt({x, y1})) return;
  }
}

// The top-left pixel of each block is already there from the coarser pass. For a block of 8 at (0,
// 0), the new pixels are (4, 4), (4, 0) and (0, 4), and each fills its quarter of 4 by 4. Quarters
// that begin beyond the area are skipped, and those that cross its edge are cut.
void TComputeMultiPass::RefineBlockRow(std::int32_t y1, std::int32_t size) {
  const std::int32_t h = size / 2;
  const std::int32_t yMid = y1 + h;
  const std::int32_t yMidC = std::min(yMid, FArea.Bottom);
  const std::int32_t y2 = std::min(y1 + size, FArea.Bottom);
  // In blocks of 2 a quarter is a single pixel, so there is nothing left to fill.
  const bool fill = size > 2;
  TLayerImage& image = Image();
  std::int32_t x = TakeStartColumn();
  SetUpdateRows(y1, y2);
  for (; x < FArea.Right; x += size) {
    const std::int32_t xMid = x + h;
    const std::int32_t xMidC = std::min(xMid, FArea.Right);
    const std::int32_t x2 = std::min(x + size, FArea.Right);
    if (xMid < FArea.Right) {
      if (yMid < FArea.Bottom) {
        ComputePixel(xMid, yMid);
        if (fill) image.FillRect(xMid, yMid, x2, y2);
      }
      ComputePixel(xMid, y1);
      if (fill) image.FillRect(xMid, y1, x2, yMidC);
    }
    if (yMid < FArea.Bottom) {
      ComputePixel(x, yMid);
      if (fill) image.FillRect(x, yMid, xMidC, y2);
    }
    // Asked once per block, so a stop repeats the whole block, up to three pixels.
    if (StopAt({x, y1})) return;
  }
}

// ---- guessing ----

TComputeGuessing::TComputeGuessing(std::unique_ptr<TStripEvaluator> evaluator, TLayerImage& image,
                                   TUpdateRectList& updateRectList, TLayerStatistics& statistics)
    : TComputeMultiPass(fmGuessing, std::move(evaluator), image, updateRectList, statistics) {}

// The three new pixels start out with the block's coarser value. Each is calculated only if it
// differs from one of its listed neighbours or those can't be used; a pixel still pending at the
// end counts as guessed. Blocks to the left and above are already refined in this pass, those to
// the right and below are not.
void TComputeGuessing::RefineBlockRow(std::int32_t y1, std::int32_t size) {
  const std::int32_t h = size / 2;
  // In the first row there is nothing above, so the block's own top row stands in for it.
  const std::int32_t yPrev = std::max(y1 - h, FArea.Top);
  const std::int32_t yMid = y1 + h;
  const std::int32_t yNext = y1 + size;
  const std::int32_t yMidC = std::min(yMid, FArea.Bottom);
  const std::int32_t yNextC = std::min(yNext, FArea.Bottom);
  TLayerImage& image = Image();
  std::int32_t x = TakeStartColumn();
  SetUpdateRows(y1, yNextC);
  for (; x < FArea.Right; x += size) {
    const std::int32_t xPrev = x - h;  // may lie left of the strip
    const std::int32_t xMid = x + h;
    const std::int32_t xNext = x + size;
    const std::int32_t xMidC = std::min(xMid, FArea.Right);
    const std::int32_t xNextC = std::min(xNext, FArea.Right);
    // Pending: the top-right, bottom-left and bottom-right quarters' top-left pixels.
    bool tr = xMid < FArea.Right;
    bool bl = yMid < FArea.Bottom;
    bool br = tr && bl;
    bool trCalculated = false, blCalculated = false, brCalculated = false;
    // The neighbours at xNext or yNext would lie outside the area, so every new pixel of such a
    // block is calculated.
    const bool edge = xNext >= FArea.Right || yNext >= FArea.Bottom;
    // A pixel of the image left of the strip belongs to another strip, which another thread may be writing: it
    // never lets a pixel be guessed, so the image does not depend on how the strips were laid out.
    auto agrees = [&](std::int32_t px, std::int32_t py, std::initializer_list<TPoint> others) {
      return std::all_of(others.begin(), others.end(), [&](const TPoint& q) {
        return (q.X >= FArea.Left || q.X < 0) && image.Equal(px, py, q.X, q.Y);
      });
    };
    // Each calculated pixel may change what its neighbours agree with: back to the first rule.
    for (;;) {
      if (br && (edge || !agrees(xMid, yMid, {{xNext, yNext}, {xNext, y1}, {x, yNext}, {xMid, y1}, {x, yMid}}))) {
        ComputePixel(xMid, yMid);
        br = false;
        brCalculated = true;
        if (Terminated()) break;
      }
      if (tr && (edge || !agrees(xMid, y1,
                                 {{xMid, yMid}, {xNext, y1}, {xMid, yPrev}, {x, yPrev}, {xNext, yPrev}, {x, yMid}}))) {
        ComputePixel(xMid, y1);
        tr = false;
        trCalculated = true;
        if (Terminated()) break;
        // The bottom-right pixel is compared with this one, so its rule must be tried again. The
        // loop ends because each repeat has cleared a pending flag.
        continue;
      }
      // The other two rules have just been tried, so whatever is still pending there agrees with
      // its neighbours.
      if (!bl) break;
      if (!edge && agrees(x, yMid, {{xMid, yMid}, {x, yNext}, {xPrev, yMid}, {xPrev, y1}, {xMid, y1}})) break;
      ComputePixel(x, yMid);
      bl = false;
      blCalculated = true;
      if (Terminated()) break;
    }
    if (StopAt({x, y1})) return;
    for (bool pending : {tr, bl, br})
      if (pending) Statistics().ReportGuessedPixel();
    if (size > 2) {
      if (xMid < FArea.Right) {
        // A guessed quarter needs no fill, as it still holds the coarser block's value.
        if (trCalculated) image.FillRect(xMid, y1, xNextC, yMidC);
        if (yMid < FArea.Bottom && brCalculated) image.FillRect(xMid, yMid, xNextC, yNextC);
      }
      if (yMid < FArea.Bottom && blCalculated) image.FillRect(x, yMid, xMidC, yNextC);
    }
  }
}

// ---- factory ----

std::unique_ptr<TCompute> CreateCompute(TMethod method, std::unique_ptr<TStripEvaluator> evaluator,
                                        TLayerImage& image, TUpdateRectList& updateRectList,
                                        TLayerStatistics& statistics) {
  switch (method) {
    case fmGuessing:
      return std::make_unique<TComputeGuessing>(std::move(evaluator), image, updateRectList, statistics);
    case fmMultiPass:
      return std::make_unique<TComputeMultiPass>(std::move(evaluator), image, updateRectList, statistics);
    case fmLinear:
      break;
  }
  // Reached by fmLinear and by any value without a case of its own, so the result is never null.
  return std::make_unique<TComputeLinear>(std::move(evaluator), image, updateRectList, statistics);
}

}  // namespace zt
