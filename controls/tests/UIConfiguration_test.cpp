/*
 * Checks how TUIConfigManager loads, limits and saves its settings, with the environment pointed
 * at a scratch folder. The tests put single values in the store with Store, read them through a
 * fresh manager from Loaded, and look at the manager, the process-wide UI font or the text from
 * Dump. The UI font and the desktop services outlive a test, so the fixture and TFontListDesktop
 * put back what they replace. Both must be set before Loaded is called, because loading takes
 * defaults from them.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>

#include "controls/settings/UIConfigManager.h"
#include "foundation/desktop/DesktopServices.h"
#include "foundation/files/Paths.h"
#include "foundation/ProcessorFeatures.h"
#include "foundation/desktop/SpecialFolders.h"
#include "foundation/tests/TestEnvironment.h"
#include "platform/SettingsStore.h"

namespace zt {
namespace {

using platform::TSettingsKey;
using platform::TSettingsStore;
using platform::TSettingsValue;

// The desktop of the running tests with a font list of our choosing.
class TFontListDesktop : public IDesktopServices {
 public:
  // FInner is bound to the current services before this object takes their place; the other way
  // round it would refer to itself and the forwarding calls would never end.
  explicit TFontListDesktop(std::vector<std::string> families)
      : FInner(DesktopServices()), FFamilies(std::move(families)) {
    SetDesktopServices(this);
  }
  // Restores whatever was installed at construction, so two of these objects must end in the
  // reverse order of their creation.
  ~TFontListDesktop() override { SetDesktopServices(&FInner); }

  std::int32_t ScreenPixelsPerInch() override { return FInner.ScreenPixelsPerInch(); }
  std::int32_t ReferenceHeight() override { return FInner.ReferenceHeight(); }
  // Answers at once with the folder it was given, so no dialog can hold up a test. The shortcut,
  // icon and taskbar calls below do nothing for the same reason: a test leaves no trace on the
  // desktop.
  std::string BrowseForFolder(TWindowHandle, const std::string&, const std::string& folder) override { return folder; }
  void CreateShortcut(const std::string&, const std::string&, const std::string&, std::int32_t) override {}
  void GetFileTypeIcon(const std::string&, std::string&, std::int32_t&) override {}
  void ShowTaskbarProgress(TWindowHandle, std::int32_t) override {}
  std::vector<TRect> MonitorBounds() override { return FInner.MonitorBounds(); }
  std::vector<std::string> FontFamilies() override { return FFamilies; }

 private:
  IDesktopServices& FInner;
  std::vector<std::string> FFamilies;
};

// Replaces from left to right and does not look at inserted text again, so a replacement may
// contain the searched text. The searched text must not be empty, since an empty one is found at
// every position.
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
    text.replace(at, from.size(), to);
  return text;
}

// Splits at line feeds and drops them. A final line feed gives no extra empty line, but empty
// lines in between are kept: "a\n\nb\n" gives "a", "" and "b".
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t at = 0, end; at < text.size(); at = end + 1) {
    end = text.find('\n', at);
    // A last line without a line feed ends at the end of the text; the step to end + 1 then goes
    // past the size and stops the loop.
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
  }
  return lines;
}

class UIConfigurationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FEnvironment.Set("XDG_CONFIG_HOME", FScratch.Path("config"))
        .Set("XDG_DATA_HOME", FScratch.Path("data"))
        .Set("HOME", FScratch.Path("home"));
    // Loading can change the process-wide UI font, so it is kept here for TearDown, which runs
    // after a failed assertion too.
    FSavedUIFont = GetUIFont();
  }
  void TearDown() override { SetUIFont(FSavedUIFont); }

  // Makes a new manager on each call, so what it returns has come through the store and not from
  // the memory of an earlier manager. Loading also sets the UI font, and some tests call this for
  // that effect alone.
  std::unique_ptr<TUIConfigManager> Loaded(const std::vector<std::string>& arguments = {}) {
    const TProgramInformation information(arguments);
    auto manager = MakeConfigManager<TUIConfigManager>(information);
    manager->Load();
    return manager;
  }
  std::string Key(const char* section) const { return TProgramInformation({}).RegistryRootKey() + section; }
  // Writes one value straight to the store, past the manager's setters, so that out-of-range
  // numbers and values of the wrong type can be put there.
  void Store(const char* section, const std::string& name, TSettingsValue value) {
    TSettingsStore(platform::TSettingsRoot::srCurrentUser).Update([&](TSettingsKey& root) {
      root.CreatePath(Key(section)).SetValue(name, value);
    });
  }
  std::string StoreFile() const { return TSettingsStore(platform::TSettingsRoot::srCurrentUser).FileName(); }
  // The store as the independent reader prints it, carriage returns shown as \r.
  std::string Dump() const {
    // The file name stands in single quotes for the shell, so it may contain spaces but no single
    // quote.
    const std::string command =
        "/usr/bin/python3 " ZT_SOURCE_DIR "/foundation/tests/read_settings.py '" + StoreFile() + "'";
    std::string text;
    FILE* pipe = ::popen(command.c_str(), "r");
    // Without a pipe the text stays empty, and the callers notice because each of them expects
    // some content.
    if (pipe == nullptr) return text;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
    // A reader that ends with an error fails the test here, even if it printed part of the store
    // first.
    EXPECT_EQ(::pclose(pipe), 0);
    return ReplaceAll(text, "\r", "\\r");
  }

  // Declared before FEnvironment and therefore destroyed after it: the folder is still there as
  // long as the variables pointing into it are in force.
  test::TScratchFolder FScratch;
  test::TScopedEnvironment FEnvironment;
  TFontDescription FSavedUIFont;
};

TEST_F(UIConfigurationTest, EmptyStoreSavesEveryKeyWithItsDefault) {
  // A made-up font makes the saved name and size predictable on every machine. It has to be set
  // before loading, which takes it as the default.
  SetUIFont({"Test Sans", 11, kFontBold});
  // Without Consolas in the list, the editor font's default does not depend on the fonts installed
  // here.
  const TFontListDesktop desktop({"DejaVu Sans"});
  Loaded()->Save();
  std::string expected = test::ReadFile(ZT_TEST_DATA "/empty_store_dump.txt");
  // The expected dump holds marks where a value depends on the machine. They are filled in here
  // from the processor count and the documents folder, so the rest can be compared letter by
  // letter.
  const std::int32_t processors = GetProcessorCount();
  expected = ReplaceAll(expected, "@UIFONTNAME@", "Test Sans");
  expected = ReplaceAll(expected, "@UIFONTSIZE@", "11");
  expected = ReplaceAll(expected, "@MAXTHREADS@", std::to_string(TFractalConfiguration::DefaultMaxThreads(processors)));
  expected = ReplaceAll(expected, "@MINTHREADS@", std::to_string(processors));
  expected = ReplaceAll(expected, "@DOCUMENTS@", IncludeTrailingPathDelimiterOrEmpty(GetDocumentsFolder()));
  EXPECT_EQ(Dump(), expected);
}

TEST_F(UIConfigurationTest, LoadedValuesAreClampedAndUnreadableOnesGiveTheDefault) {
  struct Case {
    const char* section;
    const char* name;
    TSettingsValue stored;
    // Returns a double so that integers, colors and enumerations cast to int fit one table; a
    // double holds each 32-bit integer exactly, so comparing for equality is sound.
    std::function<double(const TUIConfigManager&)> read;
    double expected;
  };
  const auto integer = [](std::int32_t value) { return TSettingsValue::OfInteger(value); };
  // A number outside the range moves to the nearest limit: a MaxWidth of 100 gives 160, while 161
  // stays. The color is masked instead, 0x12345678 losing its top byte to become 0x345678. Text
  // that is no number, such as "high", gives the default.
  const Case cases[] = {
      {"Fractal", "MaxWidth", integer(100), [](auto& m) { return m.Fractal().MaxWidth(); }, 160},
      {"Fractal", "MaxWidth", integer(161), [](auto& m) { return m.Fractal().MaxWidth(); }, 161},
      {"Fractal", "MaxHeight", integer(120), [](auto& m) { return m.Fractal().MaxHeight(); }, 120},
      {"Fractal", "ColorCyclingSpeed", integer(0), [](auto& m) { return m.Fractal().ColorCyclingSpeed(); }, 1},
      {"Fractal", "PreviewFramesPerSecond", TSettingsValue::OfString("75"),
       [](auto& m) { return m.Fractal().PreviewFramesPerSecond(); }, 50},
      {"Fractal", "FormBackgroundColor", integer(0x12345678), [](auto& m) { return m.Fractal().FormBackgroundColor(); },
       0x345678},
      {"Fractal", "MouseRightAltClick", integer(9),
       [](auto& m) { return static_cast<int>(m.Fractal().GetMouseRight(TMouseActionEvent::meAltClick)); }, 7},
      {"Fractal", "SelectMode", integer(2), [](auto& m) { return static_cast<int>(m.Fractal().SelectMode()); }, 1},
      {"General", "FileHistorySize", integer(10), [](auto& m) { return m.General().FileHistorySize(); }, 9},
      {"General", "StartupAction", integer(6), [](auto& m) { return static_cast<int>(m.General().StartupAction()); },
       5},
      {"General", "ExportQuality", TSettingsValue::OfString("high"),
       [](auto& m) { return m.General().ExportQuality(); }, 90},
      {"Gradient", "Width", TSettingsValue::OfString("wide"), [](auto& m) { return m.Gradient().Width(); }, 446},
  };
  for (const Case& c : cases) {
    // Values from earlier cases stay in the store. A second case for the same name overwrites the
    // first, as 161 does with 100 for MaxWidth.
    Store(c.section, c.name, c.stored);
    EXPECT_EQ(c.read(*Loaded()), c.expected) << c.section << "\\" << c.name;
  }
}

TEST_F(UIConfigurationTest, EditorFontPrefersConsolasWhenInstalled) {
  {
    // The inner block ends this font list before the next one is installed, so the second object
    // wraps the real desktop.
    const TFontListDesktop desktop({"DejaVu Sans", "Courier New"});
    const auto manager = Loaded();
    EXPECT_EQ(manager->Editor().Font(), (TFontDescription{"Courier New", 10, 0}));
  }
  const TFontListDesktop desktop({"DejaVu Sans", "Consolas"});
  EXPECT_EQ(Loaded()->Editor().Font().Name, "Consolas");
}

TEST_F(UIConfigurationTest, UIFontComesFromTheStoreAndIsTheEntryFontsDefault) {
  SetUIFont({"Test Sans", 9, 0});
  Store("General", "UIFontName", TSettingsValue::OfString("Stored Sans"));
  const auto manager = Loaded();
  // Only the name was stored, so the size of 9 and the plain style are still those set at the
  // start of the test.
  EXPECT_EQ(GetUIFont(), (TFontDescription{"Stored Sans", 9, 0}));
  EXPECT_EQ(manager->Browser().EntryFont(), (TFontDescription{"Stored Sans", 9, 0}));

  Store("General", "UIFontSize", TSettingsValue::OfInteger(12));
  Store("General", "UIFontStyle", TSettingsValue::OfInteger(kFontItalic));
  // The manager is dropped at once; what counts is the UI font that loading has set.
  Loaded();
  EXPECT_EQ(GetUIFont(), (TFontDescription{"Stored Sans", 12, kFontItalic}));
}

TEST_F(UIConfigurationTest, ColoringsShareOneLastFileAndNamesRoundTrip) {
  {
    auto manager = Loaded();
    TBrowserUIConfiguration& browser = manager->Browser();
    // The name is set for one coloring type and read back for another, here before saving and
    // further down, for a third type, after loading.
    browser.SetLastFileName(FileTypeList().FileTypes(TFileTypeId::fiInside), "inside.zcl");
    EXPECT_EQ(browser.GetLastFileName(FileTypeList().FileTypes(TFileTypeId::fiColoring)), "inside.zcl");
    browser.SetLastFileName(FileTypeList().FileTypes(TFileTypeId::fiFormula), "f.zfm");
    manager->Fractal().SetMouseLeft(TMouseActionEvent::meClick, TMouseAction::maRotate);
    // Removes the built-in templates first, so that the count of 1 after loading shows that the
    // saved list replaces them and is not added to them.
    manager->Editor().Templates().Clear();
    manager->Editor().Templates().Add("x", "mine", "x|");
    manager->Save();
  }
  auto manager = Loaded();
  EXPECT_EQ(manager->Browser().GetLastFileName(FileTypeList().FileTypes(TFileTypeId::fiOutside)), "inside.zcl");
  EXPECT_EQ(manager->Browser().GetLastFileName(FileTypeList().FileTypes(TFileTypeId::fiFormula)), "f.zfm");
  EXPECT_EQ(manager->Fractal().GetMouseLeft(TMouseActionEvent::meClick), TMouseAction::maRotate);
  ASSERT_EQ(manager->Editor().Templates().Count(), 1);
  // The template was added as "x", so finding it by "X" shows that letter case does not matter.
  EXPECT_EQ(manager->Editor().Templates().LookUp("X"), "x|");

  // An emptied list comes back as the built-in one.
  manager->Editor().Templates().Clear();
  manager->Save();
  EXPECT_EQ(Loaded()->Editor().Templates().Count(), TEditorTemplateList::kDefaultCount);
}

TEST_F(UIConfigurationTest, MouseActionsChooseTheEventByCtrlThenShiftThenAlt) {
  const auto manager = Loaded();
  const TFractalUIConfiguration& fractal = manager->Fractal();
  struct Case {
    TMouseButton button;
    TShiftState shift;
    TMouseAction expected;
  };
  using enum TMouseAction;
  // The flags stand in the order Shift, Ctrl, Alt. Nothing was stored, so these are the default
  // actions. Alt changes the result beside Ctrl, from maDrag to maSkew, but not when Shift is held
  // as well.
  const Case cases[] = {
      {TMouseButton::mbLeft, {}, maSelect},
      {TMouseButton::mbRight, {}, maPopupMenu},
      {TMouseButton::mbLeft, {true, true, true}, maStretch},  // Ctrl+Shift+Alt: ShiftCtrlClick
      {TMouseButton::mbLeft, {true, false, true}, maZoom},    // Shift+Alt: ShiftClick
      {TMouseButton::mbLeft, {false, true, true}, maSkew},    // Ctrl+Alt
      {TMouseButton::mbLeft, {false, false, true}, maRotate},
      {TMouseButton::mbLeft, {false, true, false}, maDrag},
      {TMouseButton::mbMiddle, {}, maNothing},
  };
  for (const Case& c : cases) EXPECT_EQ(fractal.GetMouseAction(c.button, c.shift), c.expected);
}

TEST_F(UIConfigurationTest, ServerModeWritesOnlyTheServerKey) {
  Store("Fractal", "MaxWidth", TSettingsValue::OfInteger(1234));
  // The two bytes outside ASCII show whether the text survives a save unaltered.
  Store("Fractal", "Odd", TSettingsValue::OfString("kept \xC3\xA9"));
  // Read before the server manager exists, so it holds nothing but the two stored values and what
  // the file needs around them.
  const std::string before = test::ReadFile(StoreFile());
  const auto server = Loaded({"/server"});
  EXPECT_EQ(server->Fractal().MaxWidth(), 1234);  // the server reads the sections the calculation reads
  server->Save();
  const std::string after = test::ReadFile(StoreFile());
  // The Fractal key's lines stay as they were, and nothing but the Server key is added.
  EXPECT_NE(after.find(before.substr(before.find("key "))), std::string::npos);
  // Lines of the Fractal key were there before; what remains in the dump must come from the save.
  // The list must not be empty, or the loop over it would pass without checking anything.
  std::vector<std::string> added;
  for (const std::string& line : Lines(Dump()))
    if (line.find("\\Fractal|") == std::string::npos) added.push_back(line);
  ASSERT_FALSE(added.empty());
  // The dump prints keys without the first character of Key's result, hence substr(1). Searching
  // backwards from position 0 can match only at the start of the line.
  for (const std::string& line : added) EXPECT_EQ(line.rfind(Key("Server").substr(1) + "|", 0), 0u) << line;
}

}  // namespace
}  // namespace zt
