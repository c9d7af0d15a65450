/*
 * Checks the easing curves against independent formulas and checks the lookups by name and number.
 * The table pairs a curve with a function in double precision, and the parameterized test samples
 * both at the ends and at four points between. Separate loops run over the numbers below
 * kEaseCount, so a curve without a row in the table still has its end points checked. The
 * remaining tests fix the behaviour for input out of range.
 */
#include "tween/ease.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace tween {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kC1 = 1.70158;
// About 2.5949, a larger overshoot used by InOutBack alone.
constexpr double kC2 = kC1 * 1.525;

// Each curve written out in its textbook form, independently of the engine's
// way of deriving the out and in-out forms from the in-curve.
struct Formula {
  Ease ease;
  double (*f)(double);
};

// Rows are independent, and a new one becomes a test of its own, named after its curve.
const Formula kFormulas[] = {
    {Ease::Linear, [](double t) { return t; }},
    {Ease::InSine, [](double t) { return 1 - std::cos(t * kPi / 2); }},
    {Ease::OutSine, [](double t) { return std::sin(t * kPi / 2); }},
    {Ease::InOutSine, [](double t) { return -(std::cos(kPi * t) - 1) / 2; }},
    {Ease::InQuad, [](double t) { return t * t; }},
    {Ease::OutQuad, [](double t) { return 1 - (1 - t) * (1 - t); }},
    {Ease::InOutQuad, [](double t) { return t < 0.5 ? 2 * t * t : 1 - std::pow(-2 * t + 2, 2) / 2; }},
    {Ease::InCubic, [](double t) { return t * t * t; }},
    {Ease::OutCubic, [](double t) { return 1 - std::pow(1 - t, 3); }},
    {Ease::InOutCubic, [](double t) { return t < 0.5 ? 4 * t * t * t : 1 - std::pow(-2 * t + 2, 3) / 2; }},
    {Ease::InQuart, [](double t) { return std::pow(t, 4); }},
    {Ease::OutQuart, [](double t) { return 1 - std::pow(1 - t, 4); }},
    {Ease::InOutQuart, [](double t) { return t < 0.5 ? 8 * std::pow(t, 4) : 1 - std::pow(-2 * t + 2, 4) / 2; }},
    {Ease::InQuint, [](double t) { return std::pow(t, 5); }},
    {Ease::OutQuint, [](double t) { return 1 - std::pow(1 - t, 5); }},
    {Ease::InOutQuint, [](double t) { return t < 0.5 ? 16 * std::pow(t, 5) : 1 - std::pow(-2 * t + 2, 5) / 2; }},
    {Ease::InExpo, [](double t) { return t == 0 ? 0 : std::pow(2, 10 * t - 10); }},
    {Ease::OutExpo, [](double t) { return t == 1 ? 1 : 1 - std::pow(2, -10 * t); }},
    {Ease::InOutExpo,
     [](double t) {
       // The ends need their own case because the powers do not quite reach them: at t = 0 the
       // first branch would give 2^-10 / 2, about 0.0005, and at t = 1 the second would give about
       // 0.9995.
       if (t == 0 || t == 1) return t;
       return t < 0.5 ? std::pow(2, 20 * t - 10) / 2 : (2 - std::pow(2, -20 * t + 10)) / 2;
     }},
    {Ease::InCirc, [](double t) { return 1 - std::sqrt(1 - t * t); }},
    {Ease::OutCirc, [](double t) { return std::sqrt(1 - (t - 1) * (t - 1)); }},
    {Ease::InOutCirc,
     [](double t) {
       // The two halves are quarter circles meeting at 0.5. At t = 0.75, -2t + 2 is 0.5, so the
       // result is (sqrt(0.75) + 1) / 2, about 0.933.
       return t < 0.5 ? (1 - std::sqrt(1 - 4 * t * t)) / 2 : (std::sqrt(1 - std::pow(-2 * t + 2, 2)) + 1) / 2;
     }},
    {Ease::InBack, [](double t) { return (kC1 + 1) * t * t * t - kC1 * t * t; }},
    {Ease::OutBack, [](double t) { return 1 + (kC1 + 1) * std::pow(t - 1, 3) + kC1 * std::pow(t - 1, 2); }},
    {Ease::InOutBack,
     [](double t) {
       // Leaves the range 0 to 1 on purpose. At t = 0.25 it is 0.25 * (3.5949 * 0.5 - 2.5949) / 2,
       // about -0.0997, so a result must not be clamped the way progress is.
       return t < 0.5 ? std::pow(2 * t, 2) * ((kC2 + 1) * 2 * t - kC2) / 2
                      : (std::pow(2 * t - 2, 2) * ((kC2 + 1) * (t * 2 - 2) + kC2) + 2) / 2;
     }},
    {Ease::InElastic,
     [](double t) {
       // Without this case t = 0 would give about -0.0005, since the sine there is 0.5 and not 0.
       if (t == 0 || t == 1) return t;
       return -std::pow(2, 10 * t - 10) * std::sin((t * 10 - 10.75) * (2 * kPi / 3));
     }},
    {Ease::OutElastic,
     [](double t) {
       // Here it is t = 1 that needs the case: the formula would give 1 + 2^-10 / 2, about 1.0005.
       if (t == 0 || t == 1) return t;
       return std::pow(2, -10 * t) * std::sin((t * 10 - 0.75) * (2 * kPi / 3)) + 1;
     }},
    {Ease::OutBounce,
     [](double t) {
       // Four parabolas of equal steepness, and n is d squared, so the first reaches exactly 1 at
       // t = 1 / d. At t = 0.5 the second applies: 7.5625 * (0.5 - 0.5455)^2 + 0.75 = 0.765625.
       const double n = 7.5625, d = 2.75;
       if (t < 1 / d) return n * t * t;
       if (t < 2 / d) return n * (t - 1.5 / d) * (t - 1.5 / d) + 0.75;
       if (t < 2.5 / d) return n * (t - 2.25 / d) * (t - 2.25 / d) + 0.9375;
       return n * (t - 2.625 / d) * (t - 2.625 / d) + 0.984375;
     }},
};

class EaseFormula : public ::testing::TestWithParam<Formula> {};

TEST_P(EaseFormula, EndPointsAndInBetweenMatchTheFormula) {
  const Formula& formula = GetParam();
  // The ends are held to float equality, since a tween's final value depends on them; the points
  // between allow 1e-5 for the float argument against the double formula.
  EXPECT_FLOAT_EQ(Evaluate(formula.ease, 0), 0) << NameOf(formula.ease);
  EXPECT_FLOAT_EQ(Evaluate(formula.ease, 1), 1) << NameOf(formula.ease);
  for (double t : {0.25, 0.5, 0.75, 0.9}) {
    EXPECT_NEAR(Evaluate(formula.ease, static_cast<float>(t)), formula.f(t), 1e-5)
        << NameOf(formula.ease) << " at " << t;
  }
}

// The curve's name becomes part of the test name, so it has to be unique and consist of characters
// that GoogleTest accepts there.
INSTANTIATE_TEST_SUITE_P(AllFamilies, EaseFormula, ::testing::ValuesIn(kFormulas),
                         [](const auto& info) { return std::string(NameOf(info.param.ease)); });

TEST(Ease, EveryCurveStartsAtZeroAndEndsAtOne) {
  for (int i = 0; i < kEaseCount; ++i) {
    // Relies on the curves being numbered from 0 without gaps.
    const Ease ease = static_cast<Ease>(i);
    EXPECT_FLOAT_EQ(Evaluate(ease, 0), 0) << NameOf(ease);
    EXPECT_FLOAT_EQ(Evaluate(ease, 1), 1) << NameOf(ease);
  }
}

TEST(Ease, ProgressOutsideZeroToOneIsClamped) {
  // Unclamped, the OutQuad formula would give -1.25 at -0.5 and 0.75 at 1.5.
  EXPECT_FLOAT_EQ(Evaluate(Ease::OutQuad, -0.5f), 0);
  EXPECT_FLOAT_EQ(Evaluate(Ease::OutQuad, 1.5f), 1);
}

TEST(Ease, NamesAndNumbersRoundTrip) {
  for (int i = 0; i < kEaseCount; ++i) {
    const auto byNumber = EaseFromNumber(i);
    ASSERT_TRUE(byNumber.has_value());
    // Number to curve to name and back, which would also catch two curves sharing a name.
    EXPECT_EQ(EaseFromName(NameOf(*byNumber)), byNumber);
  }
  EXPECT_EQ(EaseFromNumber(0), Ease::Linear);
  EXPECT_EQ(EaseFromName("OutQuad"), Ease::OutQuad);
  // Valid numbers run from 0 to kEaseCount - 1, and names match with their case.
  EXPECT_EQ(EaseFromNumber(-1), std::nullopt);
  EXPECT_EQ(EaseFromNumber(kEaseCount), std::nullopt);
  EXPECT_EQ(EaseFromName("outquad"), std::nullopt);
  EXPECT_EQ(EaseFromName(""), std::nullopt);
}

TEST(Ease, AnUnknownNumberCastToEaseEvaluatesLinearly) {
  // A number outside the enumeration, as a plain cast can produce, must still give usable
  // progress.
  EXPECT_FLOAT_EQ(Evaluate(static_cast<Ease>(999), 0.3f), 0.3f);
}

}  // namespace
}  // namespace tween
