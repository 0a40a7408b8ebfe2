/*
 * Runs one input through four object kinds in turn, each time reading it into a new object and, if
 * the read succeeds, writing that object back; the corpus files and the animation root are built
 * on the first call and shared by later ones.
 */
#include "layers/fuzz/SectionFuzzTarget.h"

#include <memory>
#include <string>

#include "compiler/Compiler.h"
#include "formula/parameters/ParWriter.h"
#include "layers/Coloring.h"
#include "layers/Transform.h"
#include "layers/fuzz/FuzzCorpusFiles.h"
#include "layers/tests/support/TestAbstractFormula.h"
#include "values/Animation.h"

namespace zt {

namespace {

template <class TObject>
void ReadAndWrite(const std::string& text, const TFuzzCorpusFiles& files, TAnimationContainer& root) {
  TObject object(&root);
  // A false result ends this kind alone; the caller goes on with the next one.
  if (!ReadFuzzText(text, files, [&](TParReader& reader) { object.LoadFromPar(reader); })) return;
  TParWriter writer;
  object.SaveToPar(writer);
  writer.WriteEnd();
}

}  // namespace

int FuzzLayerSections(const std::uint8_t* data, std::size_t size) {
  InitializeCompiler();
  static const TFuzzCorpusFiles files;
  static TAnimationContainer root(DummyAnimationController());
  const std::string text(reinterpret_cast<const char*>(data), size);
  ReadAndWrite<testing::TTestAbstractFormula>(text, files, root);
  ReadAndWrite<TInsideColoring>(text, files, root);
  ReadAndWrite<TOutsideColoring>(text, files, root);
  ReadAndWrite<TTransform>(text, files, root);
  return 0;
}

}  // namespace zt
