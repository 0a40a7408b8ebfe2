/*
 * Checks settings described by a table in which a row ties a stored name to a member, a default
 * and, for some kinds, limits. SerializeSettings applies the rows to an object, so one table
 * serves for resetting, saving and loading. The second test saves and reloads, then plants values
 * outside the limits to see how loading corrects them.
 */
#include "foundation/settings/SettingTable.h"

#include <gtest/gtest.h>

#include "foundation/settings/RegistrySerializer.h"
#include "foundation/tests/TestEnvironment.h"
#include "platform/SettingsStore.h"

namespace zt::setting_table {
namespace {

using platform::TSettingsKey;
using platform::TSettingsStore;
using platform::TSettingsValue;

constexpr const char* kKey = "\\Software\\Zentrovarium\\Table\\";
constexpr auto kRoot = TRegistryRoot::srCurrentUser;

enum class TShade { shLight, shMedium, shDark };

// One row of every kind, with limits and a default computed from the object.
struct TTableSettings {
  // Apart from Folder, the members start at something other than their row's default, so a row
  // that the reset skipped would show.
  bool Flag = false;
  std::int32_t Size = 0;
  double Gamma = 0;
  std::string Name;
  std::string Folder = "kept";
  std::uint32_t Color = 0;
  TShade Shade = TShade::shLight;

  void Serialize(TStructuredSerializer& s) {
    using C = TTableSettings;
    // The rows refer to members of the class, not to one object, so a single static table serves
    // all objects. After the default come the lower and the upper limit: Size is 50 within 10 to
    // 100.
    static const TSetting<C> kSettings[] = {
        BooleanSetting("Flag", &C::Flag, true),
        IntegerSetting("Size", &C::Size, 50, 10, 100),
        FloatSetting("Gamma", &C::Gamma, 2.2, 0.1, 10),
        StringSetting("Name", &C::Name, "none"),
        StringSetting("Folder", &C::Folder, [](const C& c) { return c.Folder; }),
        ColorSetting("Color", &C::Color, 0x123456),
        EnumSetting<&C::Shade>("Shade", TShade::shMedium, TShade::shDark),
    };
    SerializeSettings(s, *this, kSettings);
  }
};

TEST(SettingTable, ResetGivesEveryDefault) {
  TTableSettings settings;
  settings.Serialize(DefaultReader());
  EXPECT_TRUE(settings.Flag);
  EXPECT_EQ(settings.Size, 50);
  EXPECT_EQ(settings.Gamma, 2.2);
  EXPECT_EQ(settings.Name, "none");
  EXPECT_EQ(settings.Folder, "kept");  // its default is the current value
  EXPECT_EQ(settings.Color, 0x123456u);
  EXPECT_EQ(settings.Shade, TShade::shMedium);
}

TEST(SettingTable, StoredValuesRoundTripAndLoadInsideTheirLimits) {
  test::TScratchFolder scratch;
  test::TScopedEnvironment environment;
  environment.Set("XDG_CONFIG_HOME", scratch.Path());
  TTableSettings saved;
  // The reset fills in valid values first; a fresh object has a Size of 0, which lies below its
  // limit.
  saved.Serialize(DefaultReader());
  saved.Name = "mine";
  saved.Shade = TShade::shDark;
  // The temporary writer lives until the end of this statement, so its edits are stored before the
  // reader below is created.
  saved.Serialize(CreateRegistryWriter(kKey, kRoot)->GetSerializer());
  TTableSettings loaded;
  loaded.Serialize(CreateRegistryReader(kKey, kRoot)->GetSerializer());
  EXPECT_EQ(loaded.Name, "mine");
  EXPECT_EQ(loaded.Shade, TShade::shDark);
  EXPECT_EQ(loaded.Gamma, 2.2);

  TSettingsStore(kRoot).Update([](TSettingsKey& root) {
    TSettingsKey& key = root.CreatePath(kKey);
    // Values outside the limits move to the nearest limit instead of the default: 1000 becomes
    // 100, a Gamma of 0 becomes 0.1, and the Shade of -3 becomes shLight, not shMedium.
    key.SetValue("Size", TSettingsValue::OfInteger(1000));
    key.SetValue("Gamma", TSettingsValue::OfString("0"));
    // The store takes signed 32-bit integers, hence the cast. On loading, the colour must come
    // back with nothing set above its low 24 bits.
    key.SetValue("Color", TSettingsValue::OfInteger(static_cast<std::int32_t>(0x80FFFFFFu)));  // a system colour
    key.SetValue("Shade", TSettingsValue::OfInteger(-3));
  });
  loaded.Serialize(CreateRegistryReader(kKey, kRoot)->GetSerializer());
  EXPECT_EQ(loaded.Size, 100);
  EXPECT_EQ(loaded.Gamma, 0.1);
  EXPECT_EQ(loaded.Color, 0xFFFFFFu);
  EXPECT_EQ(loaded.Shade, TShade::shLight);
}

}  // namespace
}  // namespace zt::setting_table
