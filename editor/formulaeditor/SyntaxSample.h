#pragma once
// The preferences' syntax sample: a read-only formula edit control, without caret or selection, coloured by a
// highlighter of its own, that reports the token kind under a point or a click. The sample owns its control and
// deletes it with itself, unless the control's parent deleted it first. Main thread only.

#include <QPointer>

#include "editor/formulaeditor/FormulaEdit.h"
#include "editor/formulaeditor/SynZentrovariumSyn.h"
#include "shell/EditorServices.h"

namespace zt {

class TSyntaxSample final : public ISyntaxSample {
 public:
  TSyntaxSample(QWidget* parent, const QString& text);
  ~TSyntaxSample() override;
  TSyntaxSample(const TSyntaxSample&) = delete;
  TSyntaxSample& operator=(const TSyntaxSample&) = delete;

  QWidget& Widget() override { return *FEdit; }
  void SetAttributes(const TSynZentrovariumAttributes& attributes) override;
  void SetFont(const TFontDescription& font) override;
  TTokenKind TokenKindAt(QPoint point) override;
  void SetOnTokenClick(std::function<void(TTokenKind kind)> handler) override { FOnTokenClick = std::move(handler); }

 private:
  class TClickFilter;

  QPointer<TFormulaEdit> FEdit;
  // A child of the control's document: it goes with the control.
  TSynZentrovariumSyn* FHighlighter;
  std::function<void(TTokenKind kind)> FOnTokenClick;
};

}  // namespace zt
