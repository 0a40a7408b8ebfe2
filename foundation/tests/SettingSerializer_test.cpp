/*
 * Checks that one Serialize method can load, save and reset an object, depending on the serializer
 * it is given, and fixes the layout that ends up in the settings store. The fixture redirects the
 * store to a scratch folder. Save and Load go through a registry writer and reader, while Store
 * and Edit bypass them to inspect or damage the raw keys. Save makes no commit call: its edits are
 * in the file once the writer has gone out of scope.
 */
#include "foundation/settings/SettingSerializer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/settings/RegistrySerializer.h"
#include "foundation/tests/TestEnvironment.h"
#include "platform/SettingsStore.h"
#include "platform/tests/ChildProcess.h"

namespace zt::setting_serializer {
namespace {

using platform::TSettingsKey;
using platform::TSettingsStore;
using platform::TSettingsValue;

constexpr const char* kKey = "\\Software\\Zentrovarium\\Test\\";
constexpr auto kRoot = TRegistryRoot::srCurrentUser;

// A settings object with every kind of setting: scalars, a DPI length, a nested object and a list of items.
struct TItem {
  std::string Name;
  std::int32_t Width = 0;
  void Serialize(TStructuredSerializer& s) {
    // Each call passes the current value and a default and assigns the result. A writer stores the
    // value passed in; a reader returns the stored one, or the default when there is none that it
    // can use.
    Name = s.SerializeString("Name", Name, "unnamed");
    Width = s.SerializeDpiInteger("Width", Width, 10);
  }
};

// The scalar members start at the defaults used in Serialize, but Child starts as "child" and 3,
// unlike TItem's "unnamed" and 10. That lets a test tell a loaded default from a value merely left
// alone.
struct TSettings {
  std::int32_t Count = 7;
  bool Flag = true;
  double Gamma = 2.2;
  std::string Text = "text";
  std::int32_t Height = 50;
  TItem Child{"child", 3};
  std::vector<TItem> Items;

  void Serialize(TStructuredSerializer& s) {
    Count = s.SerializeInteger("Count", Count, 7);
    Flag = s.SerializeBool("Flag", Flag, true);
    Gamma = s.SerializeFloat("Gamma", Gamma, 2.2);
    Text = s.SerializeString("Text", Text, "text");
    Height = s.SerializeDpiInteger("Height", Height, 50);
    // The nested object gets a sub-key of its own, so its "Name" cannot clash with a setting of
    // the parent.
    s.SerializeObject("Child", [this](TStructuredSerializer& item) { Child.Serialize(item); });
    // The list is driven by callbacks. Reading clears it and then asks for one slRead per item
    // found, which appends; writing asks for the count and then calls slWrite with the indexes
    // below it. The item serializer is used for slRead and slWrite alone.
    s.SerializeList("Item", [this](TSerializeListAction action, TStructuredSerializer* item, std::int32_t index,
                                   std::int32_t& count) {
      switch (action) {
        case TSerializeListAction::slClear: Items.clear(); break;
        case TSerializeListAction::slRead:
          Items.emplace_back();
          Items.back().Serialize(*item);
          break;
        case TSerializeListAction::slGetCount: count = static_cast<std::int32_t>(Items.size()); break;
        case TSerializeListAction::slWrite: Items[static_cast<std::size_t>(index)].Serialize(*item); break;
      }
    });
  }
};

class SettingSerializerTest : public ::testing::Test {
 protected:
  // This has to happen before a test opens the store, or it would work on the user's real
  // settings.
  void SetUp() override { FEnvironment.Set("XDG_CONFIG_HOME", FScratch.Path()); }

  void Save(TSettings& settings, std::int32_t dpi = 96) {
    const auto writer = CreateRegistryWriter(kKey, kRoot);
    // The DPI has to be known before the first length is serialized, because it is stored with the
    // lengths and used to scale them on reading.
    writer->GetSerializer().SetPixelsPerInch(dpi);
    settings.Serialize(writer->GetSerializer());
  }
  TSettings Load(std::int32_t dpi = 96) {
    TSettings settings;
    // Neither value is a default, so finding 7 or "text" afterwards proves that the reader
    // assigned it.
    settings.Count = -1;
    settings.Text = "changed";
    const auto reader = CreateRegistryReader(kKey, kRoot);
    reader->GetSerializer().SetPixelsPerInch(dpi);
    settings.Serialize(reader->GetSerializer());
    return settings;
  }
  // The key below the test key, straight from the store file.
  TSettingsStore::TSnapshot Store() const { return TSettingsStore(kRoot).Load(); }
  // Returns the names in store order, and an empty list when the test key does not exist.
  std::vector<std::string> SubKeys(const TSettingsStore::TSnapshot& store) const {
    std::vector<std::string> names;
    if (const TSettingsKey* key = store.Root.FindPath(kKey))
      for (const auto& sub : key->Keys()) names.push_back(sub->Name());
    return names;
  }
  // CreatePath makes the key when it is missing, so a test can plant values in a store that has
  // never been saved.
  void Edit(const std::function<void(TSettingsKey&)>& change) {
    TSettingsStore(kRoot).Update([&](TSettingsKey& root) { change(root.CreatePath(kKey)); });
  }

  // Members are destroyed in reverse order, so the environment object goes before the folder that
  // its variable names.
  test::TScratchFolder FScratch;
  test::TScopedEnvironment FEnvironment;
};

TEST_F(SettingSerializerTest, WhatIsWrittenReadsBack) {
  TSettings settings;
  settings.Count = 42;
  settings.Flag = false;
  // In binary this sum is slightly more than 0.3. Writing 15 significant digits rounds it to
  // "0.3", so the value read back is exactly 0.3 and differs from the one saved.
  settings.Gamma = 0.1 + 0.2;
  settings.Text = "caf\xC3\xA9 \"quoted\"";
  settings.Child = {"one", 5};
  settings.Items = {{"a", 1}, {"b", 2}};
  Save(settings);
  const TSettings back = Load();
  EXPECT_EQ(back.Count, 42);
  EXPECT_FALSE(back.Flag);
  EXPECT_EQ(back.Gamma, 0.3);  // 15 significant digits
  EXPECT_EQ(back.Text, settings.Text);
  EXPECT_EQ(back.Child.Name, "one");
  ASSERT_EQ(back.Items.size(), 2u);
  EXPECT_EQ(back.Items[1].Name, "b");
  EXPECT_EQ(back.Items[1].Width, 2);
}

TEST_F(SettingSerializerTest, TheStoreHoldsTheFixedLayout) {
  TSettings settings;
  settings.Items = {{"a", 1}, {"b", 2}};
  Save(settings, 144);
  const TSettingsStore::TSnapshot store = Store();
  const TSettingsKey* key = store.Root.FindPath(kKey);
  ASSERT_NE(key, nullptr);
  // Floating-point values are stored as text and flags as the integers 0 and 1; another layout
  // would make settings that are already stored unreadable.
  EXPECT_EQ(*key->FindValue("Gamma"), TSettingsValue::OfString("2.2"));
  EXPECT_EQ(*key->FindValue("Flag"), TSettingsValue::OfInteger(1));
  EXPECT_EQ(*key->FindValue("Count"), TSettingsValue::OfInteger(7));
  EXPECT_EQ(*key->FindValue("StoredDpi"), TSettingsValue::OfInteger(144));
  EXPECT_EQ(SubKeys(store), (std::vector<std::string>{"Child", "Item_000", "Item_001"}));
  EXPECT_EQ(*key->FindPath("Item_001")->FindValue("Name"), TSettingsValue::OfString("b"));
  // An item holds a DPI length of its own, so its key records the DPI as well and can be scaled
  // without looking at the parent.
  EXPECT_EQ(*key->FindPath("Item_001")->FindValue("StoredDpi"), TSettingsValue::OfInteger(144));
}

TEST_F(SettingSerializerTest, ListsSwitchBetweenOneKeyAndNumberedKeys) {
  struct Step {
    std::size_t count;
    std::vector<std::string> keys;
  };
  // One item is stored under the plain name, two or more under numbers from 000, and none leaves
  // no key. The steps grow and shrink on the same store, so a save must also delete old keys:
  // going from 3 to 1 removes three numbered keys and adds "Item".
  const Step steps[] = {
      {3, {"Child", "Item_000", "Item_001", "Item_002"}},
      {1, {"Child", "Item"}},
      {3, {"Child", "Item_000", "Item_001", "Item_002"}},
      {2, {"Child", "Item_000", "Item_001"}},
      {0, {"Child"}},
  };
  for (const Step& step : steps) {
    TSettings settings;
    for (std::size_t i = 0; i < step.count; ++i) settings.Items.push_back({"n" + std::to_string(i), 1});
    Save(settings);
    std::vector<std::string> keys = SubKeys(Store());
    // Sorting keeps the check independent of the order in which the keys were made.
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, step.keys) << step.count;
    EXPECT_EQ(Load().Items.size(), step.count);
  }
}

TEST_F(SettingSerializerTest, ReadingAListStopsAtTheFirstGap) {
  Edit([](TSettingsKey& key) {
    // For the first item the plain "Item" wins over "Item_000". Reading goes on with "Item_001",
    // misses "Item_002" and stops there, so "Item_003" is not reached.
    key.CreateKey("Item").SetValue("Name", TSettingsValue::OfString("single"));
    key.CreateKey("Item_000").SetValue("Name", TSettingsValue::OfString("never read"));
    key.CreateKey("Item_001").SetValue("Name", TSettingsValue::OfString("second"));
    key.CreateKey("Item_003").SetValue("Name", TSettingsValue::OfString("after a gap"));
  });
  const TSettings settings = Load();
  ASSERT_EQ(settings.Items.size(), 2u);
  EXPECT_EQ(settings.Items[0].Name, "single");
  EXPECT_EQ(settings.Items[1].Name, "second");
}

TEST_F(SettingSerializerTest, MissingStoreAndMissingObjectsGiveDefaults) {
  TSettings loaded = Load();  // nothing stored at all
  EXPECT_EQ(loaded.Count, 7);
  EXPECT_EQ(loaded.Text, "text");
  EXPECT_EQ(loaded.Child.Name, "unnamed");  // the object's own defaults, not what it held
  EXPECT_EQ(loaded.Child.Width, 10);
  EXPECT_TRUE(loaded.Items.empty());

  TSettings reset;
  reset.Count = 1;
  reset.Items = {{"x", 1}};
  // The default reader has no store behind it, so the same Serialize method works as a reset.
  reset.Serialize(DefaultReader());
  EXPECT_EQ(reset.Count, 7);
  EXPECT_EQ(reset.Child.Name, "unnamed");
  EXPECT_TRUE(reset.Items.empty());
}

TEST_F(SettingSerializerTest, DamagedValuesGiveDefaults) {
  Edit([](TSettingsKey& key) {
    // Values of the wrong type are not converted: the text "12" does not become the number 12. A
    // number with a comma is rejected as a whole instead of being read as 2.
    key.SetValue("Count", TSettingsValue::OfString("12"));  // a string where an integer belongs
    key.SetValue("Flag", TSettingsValue::OfInteger(5));
    key.SetValue("Gamma", TSettingsValue::OfString("2,5"));
    key.SetValue("Text", TSettingsValue::OfInteger(3));
    key.SetValue("Height", TSettingsValue::OfInteger(2147483647));  // the mark of a missing DPI value
  });
  const TSettings settings = Load();
  EXPECT_EQ(settings.Count, 7);
  EXPECT_TRUE(settings.Flag);  // a stored 5 reads as true
  EXPECT_EQ(settings.Gamma, 2.2);
  EXPECT_EQ(settings.Text, "text");
  EXPECT_EQ(settings.Height, 50);
}

TEST_F(SettingSerializerTest, DpiIntegersScaleToTheReadersDpi) {
  TSettings settings;
  settings.Height = 150;
  settings.Items = {{"a", 30}};
  // The length is stored as it is, with 144 beside it, and scaled on loading: 150 * 96 / 144 = 100
  // and 150 * 192 / 144 = 200.
  Save(settings, 144);
  EXPECT_EQ(Load(96).Height, 100);
  EXPECT_EQ(Load(96).Items[0].Width, 20);  // list items scale too
  EXPECT_EQ(Load(144).Height, 150);
  EXPECT_EQ(Load(192).Height, 200);
  // With the same 150 now taken as a 96 DPI length, a reader at 144 gets 150 * 144 / 96 = 225.
  Edit([](TSettingsKey& key) { key.DeleteValue("StoredDpi"); });  // absent: taken as 96
  EXPECT_EQ(Load(144).Height, 225);
}

// The program and a calculation server save through writers at the same time. A writer records its edits
// against the snapshot it started from and replays them on the file as it is when it commits, so the other
// process's values and list deletions made in between survive.
TEST_F(SettingSerializerTest, TwoProcessesWritingKeepEachOthersEditsAndDeletions) {
  constexpr int kRounds = 60;
  // Each call creates its own writer and commits when it returns, so every round is a complete
  // save that can overlap one of the other process.
  auto write = [](const char* name, int value, const char* list, int count) {
    const auto writer = CreateRegistryWriter(kKey, kRoot);
    TStructuredSerializer& s = writer->GetSerializer();
    s.SerializeInteger(name, value, 0);
    s.SerializeList(list, [&](TSerializeListAction action, TStructuredSerializer* item, std::int32_t index,
                              std::int32_t& items) {
      // A writer asks for nothing but the count and the items, so the reading actions need no
      // branch here.
      if (action == TSerializeListAction::slGetCount) items = count;
      if (action == TSerializeListAction::slWrite) item->SerializeInteger("Index", index, -1);
    });
  };
  // Both lists start with three numbered items, so the two sides have keys to delete from their
  // first rounds on.
  write("A", 0, "Left", 3);
  write("B", 0, "Right", 3);
  // Each side ends with a shorter list than it started with: Left with one item, Right with none.
  const pid_t child = test::StartChild([&] {
    // The count runs 3, 2, 1 over and over and is 1 in the last round, where i equals kRounds. The
    // parent's list runs 2, 1, 0 and ends empty.
    for (int i = 1; i <= kRounds; ++i) write("A", i, "Left", (kRounds - i) % 3 + 1);
    return 0;
  });
  ASSERT_GT(child, 0);
  for (int i = 1; i <= kRounds; ++i) write("B", i, "Right", (kRounds - i) % 3);
  // The store may be checked only after the child has ended, when its last commit is in the file.
  ASSERT_EQ(test::WaitForChild(child), 0);

  const TSettingsStore::TSnapshot store = Store();
  const TSettingsKey* key = store.Root.FindPath(kKey);
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(key->FindValue("A")->Integer, kRounds);
  EXPECT_EQ(key->FindValue("B")->Integer, kRounds);
  // A single item is kept under the plain name, so "Left" is the one key expected. Any numbered
  // key or a "Right" would be a deletion undone by the other process.
  EXPECT_EQ(SubKeys(store), std::vector<std::string>{"Left"});
}

TEST(SettingTexts, NumbersIgnoreTheLocaleAndRejectJunk) {
  EXPECT_EQ(SettingFloatToText(2.2), "2.2");
  EXPECT_EQ(SettingFloatToText(300), "300");
  EXPECT_EQ(SettingFloatToText(1.0 / 3), "0.333333333333333");
  EXPECT_EQ(SettingFloatToText(0.00001), "1E-5");  // the form parameter text writes
  EXPECT_EQ(SettingFloatToText(-2.5e300), "-2.5E300");
  struct Case {
    const char* text;
    bool ok;
    double value;
  };
  // Spaces around the number and a leading plus are accepted. The whole text must be a finite
  // number with a point, so a trailing letter fails it, and so do "nan" and "inf".
  const Case cases[] = {{"2.2", true, 2.2},  {" 10 ", true, 10}, {"1E3", true, 1000}, {"+4", true, 4},
                        {"2,2", false, 0},   {"", false, 0},     {"nan", false, 0},   {"inf", false, 0},
                        {"1.5x", false, 0},  {"1E-5", true, 1e-5}, {"1e-05", true, 1e-5}};
  for (const Case& c : cases) {
    double value = -1;
    EXPECT_EQ(SettingTextToFloat(c.text, value), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(value, c.value) << c.text;
    }
  }
  std::int32_t integer = 0;
  EXPECT_TRUE(SettingTextToInteger("-2147483648", integer));
  // The literal 2147483648 does not fit an int, so the smallest value is written as a difference.
  EXPECT_EQ(integer, -2147483647 - 1);
  // One more than the largest 32-bit value has to fail instead of wrapping round to a negative
  // number.
  EXPECT_FALSE(SettingTextToInteger("2147483648", integer));
  EXPECT_FALSE(SettingTextToInteger("1.0", integer));
}

}  // namespace
}  // namespace zt::setting_serializer
