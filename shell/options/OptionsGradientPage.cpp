// The Gradient page of the Preferences dialog: the gradient a new fractal gets when its parameter set names none.

#include "controls/widgets/AdvEdit.h"
#include "controls/widgets/SmallControls.h"
#include "controls/settings/UIConfigManager.h"
#include "foundation/files/Paths.h"
#include "shell/options/OptionsPages.h"

namespace zt {
namespace {

// At 96 DPI, inside the page and its group.
constexpr QRect kGradientGroupRect(8, 4, 493, 104);
// Both labels share this column, from 10 to 96, which keeps their fields aligned at 100. As on the
// other pages, the zero top and height leave the vertical place to NewLabelledEdit.
constexpr QRect kOptionsGradientPageLabelColumn(10, 0, 86, 0);
constexpr int kOptionsGradientPageFieldHeight = 21;

}  // namespace

// Neither input is registered with FInputs, so no text is refused on OK. That is needed because
// blank inputs are a valid choice here.
TOptionsGradientPage::TOptionsGradientPage(TOptionsInputs& inputs) : TOptionsPage(inputs) {
  TAdvGroupBox* group = NewGroup("GradientGroup", "Default gradient", kGradientGroupRect);
  FFileInput = NewLabelledEdit(group, "GradientFileInput", "&File name:", kOptionsGradientPageLabelColumn,
                               QRect(100, 18, 300, kOptionsGradientPageFieldHeight));
  TAdvButton* browse = NewButton(group, "GradientBrowseButton", "Browse...", QRect(406, 17, 75, 23));
  browse->setToolTip("Browse");
  // The handler reads FEntryInput when the button is clicked, not now, so it does not matter that
  // the entry input is created after this connection.
  connect(browse, &QPushButton::clicked, this,
          [this] { BrowseForEntry(TFileTypeId::fiGradient, *FFileInput, *FEntryInput); });
  FEntryInput =
      NewLabelledEdit(group, "GradientEntryInput", "&Entry:", kOptionsGradientPageLabelColumn, QRect(100, 44, 200, kOptionsGradientPageFieldHeight));
  TAdvLabel* note = NewLabel(group, "GradientNote",
                             "If you leave these values blank, Zentrovarium will use its own internal default "
                             "gradient.",
                             nullptr, QRect(10, 72, 471, 26));
  note->setWordWrap(true);
}

void TOptionsGradientPage::Fill(const TUIConfigManager& config) {
  const TGradientUIConfiguration& gradient = config.Gradient();
  // The path is shown in its encoded form and Store decodes the text again. The two calls belong
  // together: dropping one would show or store the path in the wrong form.
  FFileInput->AssignText(QString::fromStdString(EncodeSpecialFolderPath(gradient.DefaultFile())));
  FEntryInput->AssignText(QString::fromStdString(gradient.DefaultEntry()));
}

// Takes both texts as they stand, since there is no parsing that could fail. Apart from the
// decoding of the path nothing is altered, and a blank entry is stored as an empty string.
void TOptionsGradientPage::Store(TUIConfigManager& config) {
  TGradientUIConfiguration& gradient = config.Gradient();
  gradient.SetDefaultFile(DecodeSpecialFolderPath(FFileInput->text().toStdString()));
  gradient.SetDefaultEntry(FEntryInput->text().toStdString());
}

}  // namespace zt
