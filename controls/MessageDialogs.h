#pragma once
// Every message box of the program: a caption and icon by the kind of message, the buttons in one fixed order,
// and the caller's own captions for the first buttons ("Replace", "&Save", ...). The result is the modal result
// of the button pressed.
//
// Main thread only; the boxes are modal, so at most one is open at a time.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace zt {

enum class TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
// In the order the buttons are shown.
enum class TMsgDlgBtn {
  mbYes,
  mbNo,
  mbOK,
  mbCancel,
  mbAbort,
  mbRetry,
  mbIgnore,
  mbAll,
  mbNoToAll,
  mbYesToAll,
  mbHelp,
  mbClose
};
inline constexpr int kMsgDlgBtnCount = 12;

class TMsgDlgButtons {
 public:
  TMsgDlgButtons(std::initializer_list<TMsgDlgBtn> buttons) {
    for (TMsgDlgBtn button : buttons) FBits |= Bit(button);
  }
  bool Contains(TMsgDlgBtn button) const { return (FBits & Bit(button)) != 0; }

 private:
  static std::uint32_t Bit(TMsgDlgBtn button) { return 1u << static_cast<int>(button); }
  std::uint32_t FBits = 0;
};

using TModalResult = int;
inline constexpr TModalResult mrNone = 0;
inline constexpr TModalResult mrOk = 1;
inline constexpr TModalResult mrCancel = 2;
inline constexpr TModalResult mrAbort = 3;
inline constexpr TModalResult mrRetry = 4;
inline constexpr TModalResult mrIgnore = 5;
inline constexpr TModalResult mrYes = 6;
inline constexpr TModalResult mrNo = 7;
inline constexpr TModalResult mrClose = 8;
inline constexpr TModalResult mrAll = 12;
inline constexpr TModalResult mrNoToAll = 13;
inline constexpr TModalResult mrYesToAll = 14;

// The box with the standard button captions.
TModalResult AdvMessageDlg(const std::string& message, TMsgDlgType type, TMsgDlgButtons buttons);
// Captions[i] names the i-th button shown; buttons beyond the captions keep their standard caption. Closing
// the box without a button gives mrNone.
TModalResult AdvMessageDlgEx(const std::string& message, TMsgDlgType type, TMsgDlgButtons buttons,
                             const std::vector<std::string>& captions);

// Brings the open message box to the front; nothing when none is open. Document windows call it when they are
// activated, so a box is not lost behind them.
void ActivateOpenTaskDialog();

}  // namespace zt
