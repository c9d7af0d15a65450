/*
 * Checks how loosely typed script arguments turn into 32-bit integers and JSON text, and how two
 * argument lists are told to be the same. The tables come from the shared helpers: MapTable fills
 * just the ordered entries, while ArrayTable also fills the array part and numbers its entries
 * from 1.
 */
#include "net/net_value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

#include "net_test_support.h"

namespace {

using Mina::ArgValue;
using net_test::ArrayTable;
using net_test::MapTable;

TEST(ToInt32Even, RoundsHalfwayToTheEvenNeighbour) {
  struct Case {
    double value;
    std::int32_t expected;
  };
  for (const Case& c : {Case{0.5, 0}, Case{1.5, 2}, Case{2.5, 2}, Case{-0.5, 0}, Case{-1.5, -2}, Case{-2.5, -2},
                        Case{2.4999, 2}, Case{2.5001, 3}, Case{-7.0, -7}, Case{2147483647.4, 2147483647},
                        Case{-2147483648.5, std::numeric_limits<std::int32_t>::min()}}) {
    // Ties go to the even side before the range check: 2147483647.4 becomes 2147483647 and fits,
    // but 2147483647.5 becomes 2147483648 and throws.
    EXPECT_EQ(Mina::ToInt32Even(c.value), c.expected) << c.value;
  }
  for (const double bad : {2147483647.5, -2147483649.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
    EXPECT_THROW(Mina::ToInt32Even(bad), std::out_of_range) << bad;
  }
}

TEST(AnalyzeTableToJson, KeepsIterationOrderAndConvertsValues) {
  const auto inner = MapTable({{std::string("x"), 0.5}});
  const auto table = MapTable({
      {std::string("zeta"), 1.5},
      {1.0, std::string("one")},
      {std::string("alpha"), ArrayTable({1.0})},  // a nested table becomes an object
      {std::string("skipped nil"), std::monostate{}},
      {std::string("skipped bool"), true},
      {2.5, inner},
      {std::string("whole"), -3.0},
  });
  // Numbers are rounded as values but not as keys: 1.5 is written as 2, while the key 2.5 stays
  // "2.5".
  EXPECT_EQ(Mina::AnalyzeTableToJson(*table).dump(),
            R"({"zeta":2,"1":"one","alpha":{"1":1},"2.5":{"x":0},"whole":-3})");
}

TEST(TableToJsonArray, TakesElementsOneToNAndLeavesOutOtherKinds) {
  const auto table = ArrayTable({2.5, std::string("s"), std::monostate{}, MapTable({{std::string("k"), 3.5}}),
                                 Mina::ArgUnsupported{"function"}, 9.0});
  // The nil and the function leave no null behind, so 9.0 moves from sixth place to fourth.
  EXPECT_EQ(Mina::TableToJsonArray(*table).dump(), R"([2,"s",{"k":4},9])");
}

TEST(SameArgumentObjects, IsIdentityNotEquality) {
  const auto shared = ArrayTable({1.0});
  const auto list = Mina::MakeArgList(std::string("a"), 1.0);
  struct Case {
    const char* name;
    Mina::ArgListPtr a;
    Mina::ArgListPtr b;
    bool same;
  };
  const std::vector<Case> cases = {
      {"the very same list", list, list, true},
      {"an equal but different list", list, Mina::MakeArgList(std::string("a"), 1.0), false},
      {"both absent", nullptr, nullptr, true},
      {"absent and present", nullptr, Mina::MakeArgList(), false},
      {"two empty lists", Mina::MakeArgList(), Mina::MakeArgList(), true},
      {"the same table objects", Mina::MakeArgList(shared), Mina::MakeArgList(shared), true},
      {"different lengths", Mina::MakeArgList(shared), Mina::MakeArgList(shared, shared), false},
  };
  for (const Case& c : cases) EXPECT_EQ(Mina::SameArgumentObjects(c.a, c.b), c.same) << c.name;
}

}  // namespace
