#include "startup/device_performance.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "startup_fixture.h"

namespace {

using Tarnwell::DevicePerformance;
using Tarnwell::MemoryLevels;

constexpr int kIPhone = 1, kIPad = 2, kAndroid = 5, kWindows = 6;

TEST(DevicePerformanceTest, ClassifiesAtTheColumnBorders) {
  struct Case {
    int type, ramMb;
    MemoryLevels expected;
  };
  const std::vector<Case> cases = {
      {kIPhone, 1800, {3, 5}},  {kIPad, 1800, {3, 5}},      {kIPhone, 1000, {1, 1}},  {kIPhone, 1001, {2, 2}},
      {kIPad, 6000, {5, 5}},    {kIPhone, 4000, {4, 5}},    {kAndroid, 1000, {1, 1}}, {kAndroid, 1001, {2, 2}},
      {kAndroid, 2000, {2, 2}}, {kAndroid, 2001, {3, 3}},   {kAndroid, 6000, {4, 4}}, {kAndroid, 6001, {5, 5}},
      {kAndroid, 0, {1, 1}},    {kAndroid, 100000, {5, 5}}, {kWindows, 8192, {3, 3}}, {kWindows, 8193, {4, 4}},
      {kWindows, 4000, {2, 2}}, {kWindows, 3999, {2, 2}},   {kWindows, 2500, {1, 1}}, {kWindows, 16385, {5, 5}},
      {0, 8193, {4, 4}},        {kWindows, -1, {1, 1}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DevicePerformance::Classify(c.type, c.ramMb), c.expected)
        << "type " << c.type << ", " << c.ramMb << " MB";
  }
}

class CheckMemoryPerformanceTest : public startup_test::StartupTest {};

TEST_F(CheckMemoryPerformanceTest, StoresTheLevelsOfTheDeviceTheBridgeReports) {
  // Has to be written before E() starts the engine. This device yields two different levels, 3 and
  // 5, so storing them the wrong way round would be noticed.
  root_.Write("device.json", R"({"platform": "iPhone", "ramMb": 1800})");
  E();
  DevicePerformance::CheckMemoryPerformance();
  EXPECT_EQ(E().GetSettings().GetInt("memoryLv"), 3);
  EXPECT_EQ(E().GetSettings().GetInt("loadResLv"), 5);
  EXPECT_EQ(log_.Messages(engine::LogType::Log), std::vector<std::string>{"memoryLv = 3"});
}

}  // namespace
