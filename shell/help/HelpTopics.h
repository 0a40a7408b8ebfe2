#pragma once
// The pages of the program's help that the program opens, as paths inside the help folder ("help/" beside the
// program). Every page named here exists there; a test checks it.

namespace zt {

inline constexpr char kHelpContentsTopic[] = "index.html";
inline constexpr char kHelpIndexTopic[] = "keywords.html";
inline constexpr char kHelpWhatsNewTopic[] = "Html/whatsnew/newfeatures.html";
inline constexpr char kHelpGettingHelpTopic[] = "Html/help/gettinghelp.html";
inline constexpr char kHelpTutorialsTopic[] = "Html/tutorials/tutorials.html";
inline constexpr char kHelpWorkspaceTopic[] = "Html/workspace/workspace.html";
inline constexpr char kHelpAnimationTopic[] = "Html/animation/animation.html";
inline constexpr char kHelpKeyboardTopic[] = "Html/keyboard/general.html";
inline constexpr char kHelpSupportTopic[] = "Html/support/support.html";
inline constexpr char kHelpFractalWindowsTopic[] = "Html/fractalwindows/fractalwindows.html";
inline constexpr char kHelpPrintingTopic[] = "Html/exporting/printing.html";
inline constexpr char kHelpNetworkServersTopic[] = "Html/network/networkservers.html";
inline constexpr char kHelpEditorsTopic[] = "Html/editors/editors.html";
inline constexpr char kHelpBrowsersTopic[] = "Html/browsers/browsers.html";

inline constexpr const char* kHelpTopics[] = {
    kHelpContentsTopic,   kHelpIndexTopic,        kHelpWhatsNewTopic,        kHelpGettingHelpTopic,
    kHelpTutorialsTopic,  kHelpWorkspaceTopic,    kHelpAnimationTopic,       kHelpKeyboardTopic,
    kHelpSupportTopic,    kHelpFractalWindowsTopic, kHelpPrintingTopic,      kHelpNetworkServersTopic,
    kHelpEditorsTopic,    kHelpBrowsersTopic,
};

}  // namespace zt
