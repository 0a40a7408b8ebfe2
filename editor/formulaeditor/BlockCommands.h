#pragma once
// The formula editor's block commands: Comment, Uncomment, Indent and Outdent Block work on the whole lines of the
// selection (a selection that ends in column 1 of a later line leaves that line out), each as one edit that one Undo
// takes back. The line rules are plain functions so they can be checked on their own. Main thread only.

#include <QStringList>

namespace zt {

class TFormulaEdit;

enum class TBlockCommand { bcComment, bcUncomment, bcIndent, bcOutdent };

// "; " in front of every line, empty ones too.
QStringList CommentLines(const QStringList& lines);
// A line is commented when its first character other than a blank or tab is ";". Each commented line loses the
// white space before its ";" and the ";", and one blank or tab after it when every commented line has one there.
// Other lines stay as they are.
QStringList UncommentLines(const QStringList& lines);
// TabSize blanks (one tab with Tabs) in front of every line that is not empty.
QStringList IndentLines(const QStringList& lines, int tabSize, bool tabs);
// Each line loses one leading tab, or else up to TabSize leading blanks.
QStringList OutdentLines(const QStringList& lines, int tabSize);

// Runs the command on the selected lines of Edit with its tab options. Comment and Uncomment leave the caret where it
// was (no selection); Indent and Outdent select the block's lines again, or move a lone caret with its line's text.
void RunBlockCommand(TFormulaEdit& edit, TBlockCommand command);

}  // namespace zt
