/*
 * Checks how the configuration manager loads, clamps and saves its sections through a settings
 * store on disk. Each test works in a scratch folder, stores values directly or through a manager,
 * and then reads them back with a fresh manager, the store's own classes or an independent script.
 * The manager's Serialize decides which sections take part, so the derived managers here cover the
 * server's section alone and the calculation's sections together with it. Tests that need the
 * global manager run it in a child process.
 */
#include "foundation/settings/ConfigManager.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <sys/stat.h>

#include "foundation/BuildInfo.h"
#include "foundation/files/Paths.h"
#include "foundation/ProcessorFeatures.h"
#include "foundation/tests/TestEnvironment.h"
#include "platform/SettingsStore.h"
#include "platform/tests/ChildProcess.h"

namespace zt {
namespace {

using platform::TSettingsKey;
using platform::TSettingsStore;
using platform::TSettingsValue;

// The closing backslash matters, because section names are appended directly, giving for example
// "\Software\Zentrovarium\6.0\Editor".
constexpr const char* kKey = "\\Software\\Zentrovarium\\6.0\\";

// The user interface's manager in server mode serializes the Server section alone.
class TServerModeManager : public TConfigManager {
 public:
  using TConfigManager::TConfigManager;
  void Serialize(TStructuredSerializer& s) override { SerializeServer(s); }
};

// Gives each test its own empty store and home folder, so that neither the user's settings nor
// another test's values can show up.
class ConfigManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // This must come before any manager or store is made, because the variables decide where the
    // store lies and what the folder defaults are.
    FEnvironment.Set("XDG_CONFIG_HOME", FScratch.Path("config"))
        .Set("XDG_DATA_HOME", FScratch.Path("data"))
        .Set("HOME", FScratch.Path("home"));
  }
  // Each call makes a new manager and reads the store again, so a test sees what is on disk at
  // that moment and not what an earlier manager holds in memory.
  std::unique_ptr<TConfigManager> Loaded() {
    auto manager = MakeConfigManager<TConfigManager>(kKey);
    manager->SetProductVersion(6);
    manager->Load();
    return manager;
  }
  // Writes a single value past the managers, creating the section's key if it is missing. A
  // manager that has already loaded does not notice until it loads again.
  void Store(const char* section, const char* name, TSettingsValue value) {
    TSettingsStore(platform::TSettingsRoot::srCurrentUser).Update([&](TSettingsKey& root) {
      root.CreatePath(std::string(kKey) + section).SetValue(name, value);
    });
  }
  std::string StoreFile() const { return TSettingsStore(platform::TSettingsRoot::srCurrentUser).FileName(); }

  // Members are destroyed in reverse order, so the folder outlasts the environment that points
  // into it.
  test::TScratchFolder FScratch;
  test::TScopedEnvironment FEnvironment;
};

TEST(FractalConfiguration, ThreadDefaultsFollowTheProcessorCount) {
  struct Case {
    std::int32_t processors, max, min;
  };
  // The maximum lies above the processor count on small machines (1 gives 4, while 2 and 3 both
  // give 8) and equals it at 16. The minimum is the processor count itself.
  for (const Case& c : {Case{1, 4, 1}, Case{2, 8, 2}, Case{3, 8, 3}, Case{16, 16, 16}}) {
    EXPECT_EQ(TFractalConfiguration::DefaultMaxThreads(c.processors), c.max) << c.processors;
    EXPECT_EQ(TFractalConfiguration::DefaultMinThreads(c.processors), c.min) << c.processors;
  }
  const TFractalConfiguration fresh;
  EXPECT_EQ(fresh.MinThreads(), GetProcessorCount());
  EXPECT_EQ(fresh.MaxThreads(), TFractalConfiguration::DefaultMaxThreads(GetProcessorCount()));
}

// Every setting a section writes, with its value as text.
class TRecordingWriter : public TStructuredSerializer {
 public:
  // Handing the value back unchanged matters: the section takes over what the serializer returns,
  // so recording must not alter it.
  std::string SerializeString(const std::string& setting, const std::string& value, const std::string&) override {
    Values[setting] = value;
    return value;
  }
  // Lists are left out, so the comparison covers the plain settings only.
  void SerializeList(const std::string&, const TSerializeListCallback&) override {}

  std::map<std::string, std::string> Values;
};

// The section is not const, because the same Serialize serves both reading and writing.
template <class TSection>
std::map<std::string, std::string> Written(TSection& section) {
  TRecordingWriter writer;
  section.Serialize(writer);
  return writer.Values;
}

TEST_F(ConfigManagerTest, FreshSectionsHoldWhatAMissingStoreGives) {
  // A section the calculation server does not load calculates as a loaded one: SSE2 code, 100 run-time messages.
  const TGeneralConfiguration general;
  EXPECT_TRUE(general.GenerateSSE2Code());
  EXPECT_EQ(general.RunTimeMessageCount(), 100);
  const auto manager = Loaded();
  // These sections are never loaded, so they show what their constructors set. The comparison
  // fails as soon as a constructor and the default used for loading drift apart.
  TGeneralConfiguration freshGeneral;
  TFractalConfiguration freshFractal;
  TGradientConfiguration freshGradient;
  TEditorConfiguration freshEditor;
  TBrowserConfiguration freshBrowser;
  TRenderConfiguration freshRender;
  TFolderConfiguration freshFolder;
  EXPECT_EQ(Written(freshGeneral), Written(manager->General()));
  EXPECT_EQ(Written(freshFractal), Written(manager->Fractal()));
  EXPECT_EQ(Written(freshGradient), Written(manager->Gradient()));
  EXPECT_EQ(Written(freshEditor), Written(manager->Editor()));
  EXPECT_EQ(Written(freshBrowser), Written(manager->Browser()));
  EXPECT_EQ(Written(freshRender), Written(manager->Render()));
  EXPECT_EQ(Written(freshFolder), Written(manager->Folder()));
  // The count guards against the comparisons above passing merely because nothing was recorded.
  EXPECT_EQ(Written(freshGeneral).size(), 7u);
}

// The user interface's manager in server mode: the sections the calculation reads, and "Server".
class TCalculationServerManager : public TConfigManager {
 public:
  using TConfigManager::TConfigManager;
  void Serialize(TStructuredSerializer& s) override {
    SerializeCalculation(s);
    SerializeServer(s);
  }
};

TEST_F(ConfigManagerTest, TheServerModeLoadsTheSectionsTheCalculationReads) {
  // Each stored value differs from its default, so a section that was not loaded gives itself
  // away. The editor's value is stored as well, to show that this manager ignores it.
  Store("General", "GenerateSSE2Code", TSettingsValue::OfInteger(0));
  Store("General", "RunTimeMessageCount", TSettingsValue::OfInteger(500));
  Store("Fractal", "EnablePerturbation", TSettingsValue::OfInteger(0));
  Store("Folder", "SearchPaths", TSettingsValue::OfString("/formulas"));
  Store("Editor", "TabSize", TSettingsValue::OfInteger(8));
  Store("Server", "Port", TSettingsValue::OfInteger(9100));
  const auto manager = MakeConfigManager<TCalculationServerManager>(kKey);
  manager->Load();
  EXPECT_FALSE(manager->General().GenerateSSE2Code());
  EXPECT_EQ(manager->General().RunTimeMessageCount(), 500);
  EXPECT_FALSE(manager->Fractal().EnablePerturbation());
  // Loading completes the folder with a closing slash.
  EXPECT_EQ(manager->Folder().SearchPaths(), "/formulas/");
  EXPECT_EQ(manager->Server().Port(), 9100);
  EXPECT_EQ(manager->Editor().TabSize(), 2);  // not read: its default
  // A reload of the server's settings leaves the calculation's alone.
  Store("General", "RunTimeMessageCount", TSettingsValue::OfInteger(50));
  Store("Server", "Port", TSettingsValue::OfInteger(9200));
  manager->LoadServer();
  EXPECT_EQ(manager->General().RunTimeMessageCount(), 500);
  EXPECT_EQ(manager->Server().Port(), 9200);
}

TEST_F(ConfigManagerTest, MissingStoreGivesTheDefaults) {
  const auto manager = Loaded();
  EXPECT_TRUE(manager->General().GenerateSSE2Code());
  EXPECT_EQ(manager->General().RunTimeMessageCount(), 100);
  EXPECT_EQ(manager->General().FormulaLibraryServer(), kDefaultFormulaLibraryServer);
  EXPECT_EQ(manager->General().FormulaLibraryCAFile(), "");
  const TFractalConfiguration& fractal = manager->Fractal();
  EXPECT_EQ(fractal.Animation(), TAnimationMode::animSingleLayer);
  EXPECT_EQ(fractal.DefaultGamma(), 2.2);
  EXPECT_EQ(fractal.DefaultWidth(), 800);
  EXPECT_EQ(fractal.DefaultCopyright(), "Copyright");
  EXPECT_EQ(fractal.ZoomShiftFactor(), TZoomFactor::zoom4x);
  EXPECT_EQ(fractal.MinThreads(), GetProcessorCount());
  EXPECT_EQ(fractal.MaxThreads(), TFractalConfiguration::DefaultMaxThreads(GetProcessorCount()));
  EXPECT_EQ(manager->Editor().TabSize(), 2);
  EXPECT_EQ(manager->Browser().PreviewCacheSize(), 1024);
  EXPECT_TRUE(manager->Browser().PreviewFormulaContext(FileTypeList().FileTypes(TFileTypeId::fiInside)));
  EXPECT_EQ(manager->Render().Count(), 0);
  // The folder for opening files falls back to the home folder, while the formula folder has no
  // default.
  EXPECT_EQ(manager->Folder().Folders(TFolderType::foOpen), FScratch.Path("home") + "/");
  EXPECT_EQ(manager->Folder().Folders(TFolderType::foFormula), "");
  // The formula folder always heads the search list, so the list has one empty entry here and is
  // not empty itself.
  EXPECT_EQ(manager->Folder().FormulaSearchPaths(), std::vector<std::string>{""});
  EXPECT_TRUE(manager->Folder().RememberOpenFolder());
  // The server section is not part of the normal load: it keeps what it was made with.
  EXPECT_EQ(manager->Server().Port(), 0);
}

TEST_F(ConfigManagerTest, DamagedStoreGivesTheDefaultsAndIsKept) {
  // The bad line comes last, so the tab size before it can still be read; the sections that are
  // absent get their defaults.
  const std::string damaged = "format 1\nkey [\"Software\",\"Zentrovarium\",\"6.0\",\"Editor\"]\n"
                              "integer \"TabSize\" 4\n\x01\x02 not a settings line\n";
  FScratch.Write("config/zentrovarium/CurrentUser.settings", damaged);
  const auto manager = Loaded();
  EXPECT_EQ(manager->Editor().TabSize(), 4);  // what could be read is kept
  EXPECT_EQ(manager->Fractal().DefaultWidth(), 800);
  // The length is given because the text begins with a zero byte and would otherwise end there.
  FScratch.Write("config/zentrovarium/CurrentUser.settings", std::string("\0\xff\xfe garbage", 11));
  EXPECT_EQ(Loaded()->Editor().TabSize(), 2);
  // This manager still holds the tab size 4 from the first, partly readable file. Saving first
  // keeps the unreadable file under the name with ".damaged" and then writes a new one, which is
  // why the last load gives 4 again.
  manager->Save();
  EXPECT_EQ(test::ReadFile(StoreFile() + ".damaged"), std::string("\0\xff\xfe garbage", 11));
  EXPECT_EQ(Loaded()->Editor().TabSize(), 4);
}

TEST_F(ConfigManagerTest, LoadedValuesAreClamped) {
  struct Case {
    const char* section;
    const char* name;
    std::int32_t stored;
    // The wide return type lets one table hold numbers, colours and enumerations; the last are
    // cast to int.
    std::function<std::int64_t(const TConfigManager&)> read;
    std::int64_t expected;
  };
  // Values outside a range move to its nearest end, so a zoom factor of 9 becomes 4 and an
  // animation of -1 becomes 0. The background colour instead loses its top byte: 0x80123456
  // becomes 0x123456.
  const Case cases[] = {
      {"Fractal", "AnimationMaxWidth", 100, [](auto& m) { return m.Fractal().AnimationMaxWidth(); }, 160},
      {"Fractal", "AnimationMaxHeight", -5, [](auto& m) { return m.Fractal().AnimationMaxHeight(); }, 120},
      {"Fractal", "AnimationDuration", 50000, [](auto& m) { return m.Fractal().AnimationDuration(); }, 10000},
      {"Fractal", "BackgroundColor", static_cast<std::int32_t>(0x80123456),
       [](auto& m) { return m.Fractal().BackgroundColor(); }, 0x123456},
      {"Fractal", "MaxThreadsEx", 0, [](auto& m) { return m.Fractal().MaxThreads(); }, 1},
      {"Fractal", "MinThreads", -3, [](auto& m) { return m.Fractal().MinThreads(); }, 1},
      {"Fractal", "DefaultHeight", 1, [](auto& m) { return m.Fractal().DefaultHeight(); }, 30},
      {"Fractal", "ZoomFactor", 9, [](auto& m) { return static_cast<int>(m.Fractal().ZoomFactor()); }, 4},
      {"Fractal", "Animation", -1, [](auto& m) { return static_cast<int>(m.Fractal().Animation()); }, 0},
      {"Editor", "TabSize", 40, [](auto& m) { return m.Editor().TabSize(); }, 16},
      {"General", "RunTimeMessageCount", 1, [](auto& m) { return m.General().RunTimeMessageCount(); }, 10},
      {"Browser", "PreviewCacheSize", -1, [](auto& m) { return m.Browser().PreviewCacheSize(); }, 0},
      {"Browser", "PreviewCacheUsage", 7, [](auto& m) { return static_cast<int>(m.Browser().PreviewCacheUsage()); },
       1},
      {"Render", "JobCount", -4, [](auto& m) { return m.Render().Count(); }, 0},
      {"Render", "JobCount", 2147483647, [](auto& m) { return m.Render().Count(); },
       TRenderConfiguration::kMaxJobCount},
  };
  // Values from earlier rows stay in the store. That does no harm, as each row reads only its own
  // setting, and the second JobCount overwrites the first.
  for (const Case& c : cases) {
    Store(c.section, c.name, TSettingsValue::OfInteger(c.stored));
    EXPECT_EQ(c.read(*Loaded()), c.expected) << c.section << "\\" << c.name;
  }
  // Floating-point settings are stored as text; 0 is raised to 0.1 and 1e9 lowered to 10000.
  Store("Fractal", "DefaultGamma", TSettingsValue::OfString("0"));
  Store("Fractal", "DefaultResolution", TSettingsValue::OfString("1e9"));
  const auto manager = Loaded();
  EXPECT_EQ(manager->Fractal().DefaultGamma(), 0.1);
  EXPECT_EQ(manager->Fractal().DefaultResolution(), 10000);
}

TEST_F(ConfigManagerTest, SavedInOneProcessLoadedInAnother) {
  // The child takes the usual road: initialize (load), change, and let the exit procedure save.
  const int child = test::RunInChild([] {
    InitializeConfigManager(MakeConfigManager<TConfigManager>(kKey));
    TConfigManager& m = *ConfigManager();
    m.General().SetOwner("A. N. Other");
    m.General().SetGenerateWarnings(true);
    m.General().SetFormulaLibraryServer("localhost:8443");
    m.General().SetFormulaLibraryCAFile("/etc/formulas.pem");
    m.Fractal().SetDefaultGamma(1.8);
    m.Fractal().SetZoomFactor(TZoomFactor::zoom5x);
    m.Fractal().SetDefaultComments("Made by me");
    m.Gradient().SetDefaultEntry("Rainbow");
    m.Editor().SetTabSize(4);
    // Set for the outside type here and read back for the coloring type below: both share one
    // setting.
    m.Browser().SetPreviewEntries(FileTypeList().FileTypes(TFileTypeId::fiOutside), "Smooth");
    m.Browser().SetPreviewWidth(200);
    // The count comes first because it creates the jobs; a count of 2 allows the indices 0 and 1.
    m.Render().SetCount(2);
    m.Render().SetCalculating(1, true);
    m.Render().SetId(1, 77);
    m.Folder().SetFolders(TFolderType::foFormula, "/data/formulas/");
    m.Folder().SetSearchPaths("/x;/y");
    m.Folder().SetRememberOpenFolder(false);
    // The return below is not reached; it gives the lambda its type, and its 1 would count as a
    // failure.
    std::exit(0);  // runs the exit procedure that saves
    return 1;
  });
  ASSERT_EQ(child, 0);
  const auto manager = Loaded();
  EXPECT_EQ(manager->General().Owner(), "A. N. Other");
  EXPECT_TRUE(manager->General().GenerateWarnings());
  EXPECT_EQ(manager->General().FormulaLibraryServer(), "localhost:8443");
  EXPECT_EQ(manager->General().FormulaLibraryCAFile(), "/etc/formulas.pem");
  EXPECT_EQ(manager->Fractal().DefaultGamma(), 1.8);
  EXPECT_EQ(manager->Fractal().ZoomFactor(), TZoomFactor::zoom5x);
  EXPECT_EQ(manager->Fractal().DefaultComments(), "Made by me");
  EXPECT_EQ(manager->Gradient().DefaultEntry(), "Rainbow");
  EXPECT_EQ(manager->Editor().TabSize(), 4);
  EXPECT_EQ(manager->Browser().PreviewEntries(FileTypeList().FileTypes(TFileTypeId::fiColoring)), "Smooth");
  EXPECT_EQ(manager->Browser().PreviewWidth(), 200);
  ASSERT_EQ(manager->Render().Count(), 2);
  // Job 0 was never touched in the child, so it comes back with its default.
  EXPECT_FALSE(manager->Render().Calculating(0));
  EXPECT_TRUE(manager->Render().Calculating(1));
  EXPECT_EQ(manager->Render().Id(1), 77);
  // The formula folder comes first, followed by the search paths in their order, each with a
  // closing slash.
  EXPECT_EQ(manager->Folder().FormulaSearchPaths(), (std::vector<std::string>{"/data/formulas/", "/x/", "/y/"}));
  EXPECT_FALSE(manager->Folder().RememberOpenFolder());

  struct stat info {};
  // The mask leaves the permission bits alone; 0600 lets only the owner read and write the file.
  ASSERT_EQ(::stat(StoreFile().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);  // the store holds the server password
}

TEST_F(ConfigManagerTest, AnIndependentReaderFindsTheKeysWhereTheyBelong) {
  const auto manager = Loaded();
  manager->Editor().SetTabSize(3);
  manager->Fractal().SetDefaultGamma(2.5);
  manager->Browser().SetPreviewFileNames(FileTypeList().FileTypes(TFileTypeId::fiTransform), "t.zxf");
  manager->Render().SetCount(1);
  manager->Render().SetId(0, 9);
  manager->Save();

  // The script parses the file without the C++ code, so a mistake made alike in writing and
  // reading cannot hide. The quotes keep the file name one word for the shell.
  const std::string command = "/usr/bin/python3 " ZT_SOURCE_DIR "/foundation/tests/read_settings.py '" + StoreFile() +
                              "'";
  std::FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::set<std::string> lines;
  // fgets keeps the line feed; strcspn gives the length up to it, so the stored line ends before
  // it.
  char line[4096];
  while (std::fgets(line, sizeof line, pipe) != nullptr) lines.insert(std::string(line, std::strcspn(line, "\n")));
  // pclose returns the script's exit status, so a script that failed is not mistaken for missing
  // settings.
  ASSERT_EQ(::pclose(pipe), 0);
  const std::string key = "Software\\Zentrovarium\\6.0\\";
  // Each line reads key, name, type and value. Switches appear as the integer 1 and floating-point
  // numbers as strings; defaults that were never changed are written too.
  for (const std::string& expected : {
           key + "Editor|TabSize|integer|3",
           key + "Fractal|DefaultGamma|string|2.5",
           key + "Fractal|DefaultCopyright|string|Copyright",
           key + "Fractal|MaxThreadsEx|integer|" + std::to_string(manager->Fractal().MaxThreads()),
           key + "General|GenerateSSE2Code|integer|1",
           key + "Browser|TransformationPreviewFileName|string|t.zxf",
           key + "Browser|ColoringPreviewFormulaContext|integer|1",
           key + "Render|JobCount|integer|1",
           key + "Render|JobId0|integer|9",
           key + "Folder|Open|string|" + FScratch.Path("home") + "/",
       })
    EXPECT_EQ(lines.count(expected), 1u) << expected;
  EXPECT_EQ(lines.count(key + "Server|Port|integer|8691"), 0u);  // never saved outside server mode
}

TEST_F(ConfigManagerTest, ServerModeReadsAndWritesOnlyTheServerSection) {
  {
    const auto manager = MakeConfigManager<TServerModeManager>(kKey);
    // The version must be set before loading, as the default log file name below contains it.
    manager->SetProductVersion(6);
    manager->Load();
    TServerConfiguration& server = manager->Server();
    // Here the section is part of the load, so its default port is 8691 and not the 0 of a manager
    // that never loads it.
    EXPECT_EQ(server.Port(), 8691);
    EXPECT_EQ(server.Priority(), TThreadPriority::tpLower);
    EXPECT_TRUE(server.LogEnabled());
    EXPECT_EQ(server.LogFileName(), FScratch.Path("data") + "/Zentrovarium 6/Server.log");
    server.SetPassword("secret");
    server.SetPort(9000);
    for (const char* from : {"10.0.0.1", "192.168.1.1"}) server.Filters().Add().AddressFrom().SetText(from);
    manager->Save();
  }
  // The first manager is gone by now, and the store is read directly to see which keys it wrote.
  const TSettingsStore::TSnapshot store = TSettingsStore(platform::TSettingsRoot::srCurrentUser).Load();
  const TSettingsKey* root = store.Root.FindPath(kKey);
  ASSERT_NE(root, nullptr);
  ASSERT_EQ(root->Keys().size(), 1u);
  const TSettingsKey& server = *root->Keys().front();
  EXPECT_EQ(server.Name(), "Server");
  EXPECT_EQ(server.FindValue("Password")->Text, "secret");
  // Several filters are numbered from zero, so 001 is the second one.
  EXPECT_EQ(server.FindPath("Filter_001")->FindValue("AddressFrom")->Text, "192.168.1.1");

  Store("Server", "Priority", TSettingsValue::OfInteger(6));
  const auto again = MakeConfigManager<TServerModeManager>(kKey);
  again->Load();
  EXPECT_EQ(again->Server().Port(), 9000);
  EXPECT_EQ(again->Server().Priority(), TThreadPriority::tpNormal);  // clamped to 0..3
  ASSERT_EQ(again->Server().Filters().Count(), 2);
  EXPECT_EQ(again->Server().Filters().Filters(0).AddressFrom().Text(), "10.0.0.1");
  // A filter without an end address shows the single address as its text.
  EXPECT_EQ(again->Server().Filters().Filters(1).Text(), "192.168.1.1");
}

TEST_F(ConfigManagerTest, OneStoredFilterAndAnInvalidOne) {
  // A list of one item is stored under the list's own name.
  Store("Server\\Filter", "AddressFrom", TSettingsValue::OfString("10.1.1.1"));
  Store("Server\\Filter", "AddressTo", TSettingsValue::OfString("10.1.1.200"));
  const auto manager = MakeConfigManager<TServerModeManager>(kKey);
  manager->Load();
  ASSERT_EQ(manager->Server().Filters().Count(), 1);
  // With both ends stored, the text joins them into a range.
  EXPECT_EQ(manager->Server().Filters().Filters(0).Text(), "10.1.1.1 - 10.1.1.200");

  // A stored text that is no address fails the load: no filter silently lets every computer in, or none.
  Store("Server\\Filter", "AddressTo", TSettingsValue::OfString("10.1.1.300"));
  const auto invalid = MakeConfigManager<TServerModeManager>(kKey);
  try {
    invalid->Load();
    // Reached only if Load does not throw.
    FAIL() << "loaded";
  } catch (const ENetworkError& e) {
    EXPECT_STREQ(e.what(), "'10.1.1.300' is not a valid IP address.");
  }
}

TEST_F(ConfigManagerTest, SearchPathsAreTrimmedAndAnchored) {
  const auto manager = Loaded();
  TFolderConfiguration& folder = manager->Folder();
  folder.SetFolders(TFolderType::foFormula, "/f/");
  // The list is split at semicolons and trimmed: blank entries vanish, "/A" gets its slash, and
  // the relative "lib" is placed under the program's folder.
  folder.SetSearchPaths("/A;  ; lib ;");
  EXPECT_EQ(folder.SearchPathList(), (std::vector<std::string>{"/A/", GetExecutableFolder() + "lib/"}));
  EXPECT_EQ(folder.FormulaSearchPaths(), (std::vector<std::string>{"/f/", "/A/", GetExecutableFolder() + "lib/"}));
  // Reading the setting back gives the cleaned list joined with "; ", not the text that was set.
  EXPECT_EQ(folder.SearchPaths(), "/A/; " + GetExecutableFolder() + "lib/");
}

TEST_F(ConfigManagerTest, CopyrightAndCommentsNameTheOwner) {
  EXPECT_EQ(FormatCopyright("Copyright", "Owner", 2026), "Copyright \xC2\xA9 2026 by Owner.");
  // InitializeConfigManager sets the manager of the whole process, so it runs in a child and
  // leaves the other tests without one.
  const int child = test::RunInChild([] {
    InitializeConfigManager(MakeConfigManager<TConfigManager>(kKey));
    TConfigManager& m = *ConfigManager();
    m.General().SetOwner("Owner");
    // The placeholder is found in any letter case, and twice in one text, but "$Copy" is too short
    // to match and stays.
    m.Fractal().SetDefaultComments("By $copyright and $COPYRIGHT$Copy");
    const std::string expected = FormatCopyright("Copyright", "Owner");
    return m.Fractal().GetCopyright() == expected &&
                   m.Fractal().GetComments() == "By " + expected + " and " + expected + "$Copy"
               ? 0
               : 1;
  });
  EXPECT_EQ(child, 0);
}

TEST_F(ConfigManagerTest, NotifyCallsTheSubscribers) {
  // The listener is declared before the manager and so outlives it; the subscription holds a plain
  // pointer to it.
  struct TListener {
    void Changed(TObject* sender) { Sender = sender; }
    TObject* Sender = nullptr;
  } listener;
  const auto manager = Loaded();
  manager->Subscribe(TNotifyEvent::Of<&TListener::Changed>(&listener));
  manager->Notify();
  EXPECT_EQ(listener.Sender, manager.get());
}

}  // namespace
}  // namespace zt
