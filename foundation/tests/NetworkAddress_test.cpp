/*
 * Pins down how IPv4 addresses are parsed, stored and printed, and how filters and filter lists
 * decide on them. A filter compares octet by octet, each against its own From and To, and not the
 * address as one number; a list accepts when at least one of its filters does. The helpers Address
 * and Filter build values from text, and the tests then ask for Text, Accepts and IsRange.
 */
#include "foundation/NetworkAddress.h"
#include "foundation/NetworkAddressFilterList.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace zt {
namespace {

TNetworkAddress Address(const std::string& text) {
  TNetworkAddress address;
  address.SetText(text);
  return address;
}

// AddressFrom and AddressTo hand out the filter's own addresses, so setting their text changes the
// filter itself.
std::unique_ptr<TNetworkAddressFilter> Filter(const std::string& from, const std::string& to) {
  auto filter = std::make_unique<TNetworkAddressFilter>();
  filter->AddressFrom().SetText(from);
  filter->AddressTo().SetText(to);
  return filter;
}

TEST(NetworkAddress, OctetsInTextOrder) {
  TNetworkAddress address;
  EXPECT_EQ(address.Text(), "127.0.0.1");
  EXPECT_EQ(address.GetByte(0), 127);
  EXPECT_EQ(address.GetByte(3), 1);
  address.SetByte(1, 168);
  address.SetByte(0, 192);
  EXPECT_EQ(address.Text(), "192.168.0.1");
  const std::uint8_t first[4] = {192, 168, 0, 1};
  const std::uint32_t raw = address.Address();
  // Comparing memory instead of the number makes the check hold on hosts of either byte order.
  EXPECT_EQ(std::memcmp(first, &raw, 4), 0);  // network byte order
}

TEST(NetworkAddress, TextsTheSystemConversionAcceptsAndRejects) {
  // With fewer than four parts the last one fills the remaining octets: in "1.2.3" the 3 becomes
  // the last octet and the third is 0. A part with 0x is read as hexadecimal.
  const std::pair<const char*, const char*> accepted[] = {
      {"10.0.0.1", "10.0.0.1"}, {"10.1", "10.0.0.1"}, {"0x7f.1", "127.0.0.1"}, {"1.2.3", "1.2.0.3"},
      {"0.0.0.0", "0.0.0.0"},   {"255.255.255.254", "255.255.255.254"},
  };
  for (const auto& [text, dotted] : accepted) EXPECT_EQ(Address(text).Text(), dotted) << text;

  for (const std::string& text : std::vector<std::string>{"10.0.0.300", "255.255.255.255", "", "server", "1.2.3.4.5", "-1.2.3.4",
                                 std::string("1.2.3.4\0x", 9)}) {
    TNetworkAddress address;
    address.SetText("10.20.30.40");
    try {
      address.SetText(text);
      ADD_FAILURE() << "accepted " << text;
    } catch (const ENetworkError& e) {
      // The exact message is compared only for texts without a zero byte.
      if (text.find('\0') == std::string::npos) {
        EXPECT_EQ(std::string(e.what()), "'" + text + "' is not a valid IP address.");
      }
    }
    // A failed SetText must leave the earlier address in place, not a half-written or default one.
    EXPECT_EQ(address.Text(), "10.20.30.40");  // unchanged
  }
}

TEST(NetworkAddressFilter, EveryOctetAgainstItsOwnRange) {
  const auto filter = Filter("192.168.1.1", "192.168.2.20");
  EXPECT_TRUE(filter->Accepts(Address("192.168.2.3")));
  // The third octet may be 1 to 2 and the fourth 1 to 20, independently of each other, so 1.20
  // passes although 2.21 does not.
  EXPECT_TRUE(filter->Accepts(Address("192.168.1.20")));
  EXPECT_FALSE(filter->Accepts(Address("192.168.2.21")));
  EXPECT_FALSE(filter->Accepts(Address("192.168.3.1")));
  EXPECT_FALSE(filter->Accepts(Address("192.169.1.5")));
  EXPECT_TRUE(filter->IsRange());
  EXPECT_EQ(filter->Text(), "192.168.1.1 - 192.168.2.20");

  // Not the addresses between the two in order: the last octets 10 to 5 hold no value, so nothing passes.
  const auto crossed = Filter("192.168.1.10", "192.168.2.5");
  // One octet of To above From is enough for IsRange, here the third with 2 over 1, even though
  // the filter accepts nothing.
  EXPECT_TRUE(crossed->IsRange());
  for (const char* address : {"192.168.2.3", "192.168.1.20", "192.168.2.10", "192.168.1.10", "192.168.2.5"})
    EXPECT_FALSE(crossed->Accepts(Address(address))) << address;

  const auto single = Filter("10.0.0.7", "10.0.0.7");
  EXPECT_FALSE(single->IsRange());
  EXPECT_EQ(single->Text(), "10.0.0.7");
  EXPECT_TRUE(single->Accepts(Address("10.0.0.7")));
  EXPECT_FALSE(single->Accepts(Address("10.0.0.8")));
  // Every octet of To at or below From: no range, and no address lies between them.
  const auto reversed = Filter("10.0.0.9", "10.0.0.1");
  EXPECT_FALSE(reversed->IsRange());
  EXPECT_FALSE(reversed->Accepts(Address("10.0.0.5")));

  TNetworkAddressFilter copy;
  EXPECT_EQ(copy.Text(), "127.0.0.1");
  copy.Assign(*filter);
  EXPECT_EQ(copy.Text(), filter->Text());
}

TEST(NetworkAddressFilterList, AnyFilterAcceptsAndAnEmptyListNone) {
  TNetworkAddressFilterList list;
  EXPECT_FALSE(list.Accepts(TNetworkAddress()));
  TNetworkAddressFilter& local = list.Add();
  EXPECT_EQ(local.Text(), "127.0.0.1");
  list.Add().Assign(*Filter("10.0.0.0", "10.0.255.255"));
  EXPECT_TRUE(list.Accepts(TNetworkAddress()));
  EXPECT_TRUE(list.Accepts(Address("10.0.3.4")));
  EXPECT_FALSE(list.Accepts(Address("10.1.3.4")));

  TNetworkAddressFilterList copy;
  // Three entries beforehand show that Assign replaces the list: appending would give five
  // filters, not two.
  copy.Add();
  copy.Add();
  copy.Add();
  copy.Assign(list);
  ASSERT_EQ(copy.Count(), 2);
  EXPECT_EQ(copy.GetFilter(1).Text(), "10.0.0.0 - 10.0.255.255");
  copy.Delete(0);
  ASSERT_EQ(copy.Count(), 1);
  EXPECT_FALSE(copy.Accepts(TNetworkAddress()));
  // With one filter left only index 0 is valid.
  EXPECT_THROW(copy.Delete(1), std::out_of_range);
  copy.Clear();
  EXPECT_EQ(copy.Count(), 0);
}

}  // namespace
}  // namespace zt
