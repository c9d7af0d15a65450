/*
 * Compares what Device and DeviceUtil report with a device.json written by the test and with
 * rehearsed library answers, and checks the choice of an IP address on lists made up here. The
 * fixture's SetUp does nothing, so a DeviceTest has to call StartWith before it touches the engine
 * or the library.
 */
#include "sdk/device.h"

#include <gtest/gtest.h>

#include "sdk/device_util.h"
#include "sdk/network_address.h"
#include "sdk_test_support.h"

namespace {

using Tarnwell::DeviceUtil;
using Vrox::DeviceType;

class DeviceTest : public sdktest::SdkTest {
 protected:
  void SetUp() override {}  // each test writes device.json before the engine starts
  // The file is written before the base SetUp runs, since the engine takes its device facts from
  // it at the start.
  void StartWith(const std::string& deviceJson) {
    root_.Write("device.json", deviceJson);
    SdkTest::SetUp();
  }
};

TEST_F(DeviceTest, FactsComeFromTheEngineAndTheLibrary) {
  StartWith(R"({"platform": "Android", "model": "Pixel 7", "id": "a1b2", "ramMb": 6144,
                "os": "Android OS 13", "reachability": "Carrier", "language": "French"})");
  // The notch, the app version and the Android id come from the library, the other values below
  // from device.json.
  Rehearse(R"({"device": {"notch": true, "notch_width": 90, "app_version": "3.2.1", "android_id": "x9"}})");
  Vrox::Device device;
  EXPECT_EQ(device.GetDeviceType(), DeviceType::Android);
  EXPECT_EQ(device.GetDeviceModel(), "Pixel 7");
  EXPECT_EQ(device.GetUdid(), "a1b2");
  EXPECT_EQ(device.GetDeviceRam(), 6144);
  EXPECT_EQ(device.GetDeviceSystem(), "Android OS 13");
  EXPECT_TRUE(device.HasNotchInScreen());
  EXPECT_EQ(device.GetNotchWidth(), 90);
  EXPECT_EQ(device.GetAppVersion(), "3.2.1");
  EXPECT_EQ(device.GetAndroidId(), "x9");
  // Goes by the pointer size of the running process: a 32-bit build must answer false even on a
  // 64-bit device.
  EXPECT_EQ(Vrox::Device::IsAndroid64bit(), sizeof(void*) == 8);

  EXPECT_TRUE(DeviceUtil::NetAvailable());
  // "Carrier" counts as a connection but not as wifi.
  EXPECT_FALSE(DeviceUtil::IsWifi());
  EXPECT_EQ(DeviceUtil::GetSystemLanguage(), "French");
  EXPECT_EQ(DeviceUtil::UUID(), "a1b2");
  EXPECT_EQ(DeviceUtil::DeviceModel(), "Pixel 7");
  EXPECT_EQ(DeviceUtil::SystemVersion(), "Android OS 13");
  EXPECT_EQ(DeviceUtil::DeviceType(), "Android");
  EXPECT_EQ(DeviceUtil::MacAddress(), "");
}

TEST_F(DeviceTest, TheDeviceTypeFollowsThePlatform) {
  StartWith(R"({"platform": "iPad", "reachability": "None"})");
  EXPECT_EQ(Vrox::Device().GetDeviceType(), DeviceType::iPad);
  EXPECT_EQ(DeviceUtil::DeviceType(), "iPad");
  EXPECT_FALSE(DeviceUtil::NetAvailable());
  // "Linux" has no device type of its own and falls back to Android.
  struct Case {
    const char* platform;
    DeviceType type;
  } cases[] = {{"iPhone", DeviceType::iPhone},
               {"Android", DeviceType::Android},
               {"WP", DeviceType::WP},
               {"Linux", DeviceType::Android}};
  for (const Case& c : cases) EXPECT_EQ(Vrox::DeviceTypeFromPlatform(c.platform), c.type) << c.platform;
}

TEST(PickIpAddress, TheLastIpv4AddressOffLoopbackWins) {
  using A = Vrox::InterfaceAddress;
  // The two flags mark IPv4 and loopback. Loopback is skipped whether it stands before or after
  // wlan0, so the flag decides and not the position. Of eth0 and wlan0 the later one wins, and a
  // list with nothing but an IPv6 entry gives an empty string.
  struct Case {
    std::vector<A> list;
    std::string expected;
  } cases[] = {
      {{}, ""},
      {{A{"lo", true, true, "127.0.0.1"}}, ""},
      {{A{"lo", true, true, "127.0.0.1"}, A{"wlan0", true, false, "192.168.1.5"}}, "192.168.1.5"},
      {{A{"wlan0", true, false, "192.168.1.5"}, A{"lo", true, true, "127.0.0.1"}}, "192.168.1.5"},
      {{A{"eth0", true, false, "10.0.0.2"}, A{"wlan0", true, false, "192.168.1.5"}}, "192.168.1.5"},
      {{A{"wlan0", false, false, "fe80::1"}}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Vrox::PickIpAddress(c.list), c.expected);
}

}  // namespace
