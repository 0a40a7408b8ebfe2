#pragma once
// Help context numbers for controls that have none of their own (edits, check boxes, lists): a help request on
// such a control (F1 or What's This) shows the popup text of its number. Labels and buttons of the control
// library carry their own numbers.
//
// Main thread only.

#include <initializer_list>

class QWidget;

namespace zt {

// Control answers help requests with the popup of HelpContext from now on; a library control takes it as its own
// number.
void SetHelpContext(QWidget& control, int helpContext);
// The control's help context: a library control's own number, else the one set above; 0 for none.
int HelpContextOf(const QWidget& control);

// A control of a window's table of help contexts, with the object name it is known by.
struct TNamedHelpContext {
  QWidget* Control;
  const char* Name;
  int HelpContext;
};
// Names every control and gives it its help context.
void SetHelpContexts(std::initializer_list<TNamedHelpContext> controls);
// The labels of Form that name an input (their buddy) and carry no number of their own take the input's number.
void SetLabelHelpContexts(QWidget& form);

}  // namespace zt
