/*
 * Ties a class declaration to the compiler front end that parses its source. Parse first lets the
 * base class record the file and enter the cache, then has the front end read the body, and last
 * takes the caption and help from the settings found there. The resolve methods reach into the
 * same front end, and the linking methods only raise an error.
 */
#include "formula/language/ClassCompiler.h"

#include "formula/language/ClassFileConfiguration.h"
#include "formula/language/ClassResolver.h"
#include "formula/CompilerMessages.h"
#include "formula/entries/EntryFiles.h"
#include "formula/entries/EntryWriter.h"

namespace zt {

// FFrontEnd is not set until this call returns, so creating the front end must not call back into
// methods that go through it, such as GetExpressionList.
TClassCompiler::TClassCompiler() : FFrontEnd(CreateCompilerFrontEnd(ClassFileConfiguration(), this)) {}

TClassCompiler::~TClassCompiler() = default;

std::unique_ptr<TCodeContextProvider> TClassCompiler::CreateParamContext(TLinkContext*, TParamList&,
                                                                         TCodeContextProviderList*) {
  throw EInternalCompilerError("Class " + Identifier() + " cannot be linked without the compiler's back end");
}

void* TClassCompiler::GetContext(TLinkContext*, TParamList&) {
  throw EInternalCompilerError("Class " + Identifier() + " cannot be linked without the compiler's back end");
}

void TClassCompiler::WriteEmbeddedEntry(TEmbeddedEntryWriter& writer) {
  writer.WriteEntry(FileName(), Identifier(), FFrontEnd->RawCode(), FFrontEnd->RawOption(), TEntryKind::ekClass);
}

void TClassCompiler::Parse(TEntryFile& entryFile, TEntryStream& code, IClassRequester* requester,
                           IParserListener* listener) {
  // The base step must come first: it sets the name, file and stamp that Matches compares, so a
  // lookup of this class from within its own body finds this declaration instead of starting
  // another parse.
  TClassDeclaration::Parse(entryFile, code, requester, listener);
  FFrontEnd->Parse(&entryFile, code, listener);
  try {
    TClassDefaults defaults = ReadClassDefaults(FFrontEnd->GetSectionSettings("DEFAULT"), Identifier());
    // The fields change only after every setting was read and verified; a bad setting leaves them
    // as they were.
    FCaption = std::move(defaults.Caption);
    FHelpFile = std::move(defaults.HelpFile);
    FHelpTopic = std::move(defaults.HelpTopic);
  } catch (ECompileError& e) {
    e.SupplyFileName(entryFile.FileName());
    throw;
  }
}

void TClassCompiler::ResolveFieldClassRef(TVariableStorage& field) {
  if (TClassResolver* resolver = FFrontEnd->ActiveClassResolver()) resolver->ResolveFieldClassRef(field);
}

void TClassCompiler::ResolveFunctionClassRefs(TFunctionDeclaration& decl) {
  if (TClassResolver* resolver = FFrontEnd->ActiveClassResolver()) resolver->ResolveFunctionClassRefs(decl);
}

}  // namespace zt
