#pragma once
// The question whether the program should become the desktop's application for its file kinds, asked at start-up
// when the associations point elsewhere.
//
// Main thread only.

#include <QDialog>

class QCheckBox;
class QLabel;

namespace zt {

class TAdvButton;

inline constexpr char kAssociationsCaption[] = "File Type Associations";
inline constexpr char kAssociationsDescription[] =
    "Zentrovarium $VERSION is not the default application for some of its native file types. If you make it the "
    "default application, you can open all fractal-related files simply by double-clicking them.";
inline constexpr char kAssociationsQuestion[] = "Do you want to make this the default application?";
inline constexpr int kDontAskHelpContext = 1800;
inline constexpr int kMakeDefaultHelpContext = 1801;
inline constexpr int kCancelHelpContext = 1802;

class TAssociationsForm : public QDialog {
 public:
  explicit TAssociationsForm(QWidget* parent = nullptr);

  QLabel& DescriptionLabel() const { return *FDescriptionLabel; }
  QCheckBox& DontAskCheck() const { return *FDontAskCheck; }
  TAdvButton& MakeDefaultButton() const { return *FMakeDefaultButton; }
  TAdvButton& CancelButton() const { return *FCancelButton; }

 private:
  QLabel* FDescriptionLabel;  // the controls are children
  QCheckBox* FDontAskCheck;
  TAdvButton* FMakeDefaultButton;
  TAdvButton* FCancelButton;
};

struct TAssociationsAnswer {
  bool MakeDefault = false;
  bool DontAskAgain = false;
};

// Shows the dialog modally, centred on the screen.
TAssociationsAnswer AskForAssociations();

}  // namespace zt
