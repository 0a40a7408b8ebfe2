#pragma once
// The indexes of the main form's menu and tool-bar images (resources/menu-images.txt draws them; other windows
// borrow the list for their menus and buttons).

namespace zt {

inline constexpr int kImageNew = 0;
inline constexpr int kImageOpen = 1;
inline constexpr int kImageBrowse = 2;
inline constexpr int kImageSave = 3;
// The edit commands.
inline constexpr int kImageUndo = 6;
inline constexpr int kImageRedo = 7;
inline constexpr int kImageCut = 8;
inline constexpr int kImageCopy = 9;
inline constexpr int kImagePaste = 10;
inline constexpr int kImageDelete = 70;
// The fractal window's commands: its gradient, mouse modes, Render to Disk and Save Parameters.
inline constexpr int kImageGradient = 13;
inline constexpr int kImageNormalMode = 18;
inline constexpr int kImageSelectMode = 19;
inline constexpr int kImageSwitchMode = 20;
inline constexpr int kImageRenderToDisk = 21;
inline constexpr int kImageSaveParameters = 22;
inline constexpr int kImageAbout = 12;
inline constexpr int kImagePreferences = 30;
inline constexpr int kImageHelp = 34;
// Picking a number with the eyedropper, and in Explore mode.
inline constexpr int kImageEyedropper = 48;
inline constexpr int kImageExplore = 96;
// A transformation's compile error, and the transformation switched on (the Mapping list's row buttons).
inline constexpr int kImageTraceError = 40;
inline constexpr int kImageEnabled = 64;
// The Network tool window's commands and the states of its connections.
inline constexpr int kImageConnectionActive = 79;
inline constexpr int kImageConnectionAdd = 80;
inline constexpr int kImageConnectionDelete = 81;
inline constexpr int kImageConnectionConnecting = 97;
inline constexpr int kImageConnectionFailed = 103;
inline constexpr int kImageConnectionConnected = 104;
inline constexpr int kImageConnectionCalculating = 105;
// The animation bar's buttons and the Color Cycling window's.
inline constexpr int kImageAnimate = 82;
inline constexpr int kImagePlay = 83;
inline constexpr int kImagePreviousKey = 84;
inline constexpr int kImageNextKey = 85;
inline constexpr int kImageTimeSettings = 86;
inline constexpr int kImageTimeline = 95;
inline constexpr int kImageCycleBackward = 101;
inline constexpr int kImageCycleForward = 102;
// The Render to Disk tool window's job kinds, its running mark and its commands.
inline constexpr int kImageRenderParameters = 37;
inline constexpr int kImageRenderParameterFile = 38;
inline constexpr int kImageRenderRunning = 52;
inline constexpr int kImageRenderAdd = 69;
inline constexpr int kImageRenderStart = 71;
inline constexpr int kImageRenderPause = 72;
// The Timeline's buttons and the images of its rows (a layer's row shows the picture of a parameter set, the
// fractal's the program's picture).
inline constexpr int kImageTimelineResetView = 15;
inline constexpr int kImageTimelineZoomIn = 16;
inline constexpr int kImageTimelineZoomOut = 17;
inline constexpr int kImageTimelineInsertKey = 93;
inline constexpr int kImageTimelineDeleteSelection = 94;
inline constexpr int kImageTimelineFractal = kImageAbout;
inline constexpr int kImageTimelineLayerItem = kImageRenderParameters;
inline constexpr int kImageTimelineTransformation = 41;
inline constexpr int kImageTimelineFormula = 42;
inline constexpr int kImageTimelineColoring = 43;
inline constexpr int kImageTimelineLocation = 45;
inline constexpr int kImageTimelineValue = 87;
inline constexpr int kImageTimelineParameter = 88;
inline constexpr int kImageTimelineMapping = 89;
inline constexpr int kImageTimelineColorPoints = 90;
inline constexpr int kImageTimelineOpacityPoints = 91;
inline constexpr int kImageTimelineControlPoint = 92;
inline constexpr int kMenuImageCount = 106;

// Makes the shell's images known to the resource lookup; call before the first image of the program is looked up.
void InitializeShellResources();

}  // namespace zt
