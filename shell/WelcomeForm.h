#pragma once
// The Welcome dialog that a start offers while the General setting "StartupWelcome" asks for it: first steps
// (start working, what's new, the tutorials, the workspace), each of which runs the main form's Help item of the
// same name, and the check box that keeps the dialog coming.
//
// Main thread only.

#include <QDialog>
#include <QImage>

class QCheckBox;
class QLabel;
class QRadioButton;

namespace zt {

class TWelcomeForm : public QDialog {
 public:
  explicit TWelcomeForm(QWidget* parent = nullptr);

  QLabel& WelcomeLabel() const { return *FWelcomeLabel; }
  QLabel& WhatsNewLabel() const { return *FWhatsNewLabel; }
  QRadioButton& StartRadio() const { return *FStartRadio; }
  QRadioButton& WhatsNewRadio() const { return *FWhatsNewRadio; }
  QRadioButton& TutorialsRadio() const { return *FTutorialsRadio; }
  QRadioButton& WorkspaceRadio() const { return *FWorkspaceRadio; }
  QCheckBox& ShowCheck() const { return *FShowCheck; }
  const QImage& Image() const { return FImage; }

 private:
  QImage FImage;
  QLabel* FWelcomeLabel;  // the controls are children
  QLabel* FWhatsNewLabel;
  QRadioButton* FStartRadio;
  QRadioButton* FWhatsNewRadio;
  QRadioButton* FTutorialsRadio;
  QRadioButton* FWorkspaceRadio;
  QCheckBox* FShowCheck;
};

// Shows the Welcome dialog modally; whatever its result, "StartupWelcome" takes the check box's state; with OK the
// chosen first step runs.
void ShowWelcome();

}  // namespace zt
