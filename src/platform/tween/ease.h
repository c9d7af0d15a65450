#pragma once

// Easing curves: how a tween's linear progress (0 at its start, 1 at its end)
// becomes the fraction of the way from the start value to the end value.
//
// The curves are the classic families in their usual forms. Each one is known
// by a number (what scripts pass) and by a name ("OutQuad"); both stay stable
// because content refers to them. Header-only so that the UI toolkit's
// transitions ease with the same curves without linking the tween engine.

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <numbers>
#include <optional>
#include <string_view>

namespace tween {

// The numbers are part of the script interface: never reorder, only append.
enum class Ease : int {
  Linear = 0,
  InSine,
  OutSine,
  InOutSine,
  InQuad,
  OutQuad,
  InOutQuad,
  InCubic,
  OutCubic,
  InOutCubic,
  InQuart,
  OutQuart,
  InOutQuart,
  InQuint,
  OutQuint,
  InOutQuint,
  InExpo,
  OutExpo,
  InOutExpo,
  InCirc,
  OutCirc,
  InOutCirc,
  InElastic,
  OutElastic,
  InOutElastic,
  InBack,
  OutBack,
  InOutBack,
  InBounce,
  OutBounce,
  InOutBounce,
};

inline constexpr int kEaseCount = static_cast<int>(Ease::InOutBounce) + 1;

// What a tween eases with unless told otherwise; the UI toolkit's tweens and
// transitions use the same default.
inline constexpr Ease kDefaultEase = Ease::OutQuad;

// A curve given by the caller (an editor-made animation curve, say): maps
// progress 0..1 to the eased fraction.
using EaseFunction = std::function<float(float)>;

namespace detail {

inline constexpr std::array<std::string_view, kEaseCount> kEaseNames = {
    "Linear",       "InSine",     "OutSine",   "InOutSine", "InQuad",     "OutQuad",   "InOutQuad",   "InCubic",
    "OutCubic",     "InOutCubic", "InQuart",   "OutQuart",  "InOutQuart", "InQuint",   "OutQuint",    "InOutQuint",
    "InExpo",       "OutExpo",    "InOutExpo", "InCirc",    "OutCirc",    "InOutCirc", "InElastic",   "OutElastic",
    "InOutElastic", "InBack",     "OutBack",   "InOutBack", "InBounce",   "OutBounce", "InOutBounce",
};

inline constexpr double kBackOvershoot = 1.70158;
inline constexpr double kPi = std::numbers::pi;

// In-out form of any in-curve: the in-curve compressed into the first half,
// its mirror image into the second.
template <class InCurve>
double InOutOf(double t, InCurve in) {
  return t < 0.5 ? in(2 * t) / 2 : 1 - in(2 - 2 * t) / 2;
}

inline double InPower(double t, int power) { return std::pow(t, power); }
inline double InSine(double t) { return 1 - std::cos(t * kPi / 2); }
inline double InExpo(double t) { return t <= 0 ? 0 : std::pow(2, 10 * t - 10); }
inline double InCirc(double t) { return 1 - std::sqrt(std::max(0.0, 1 - t * t)); }
inline double InBack(double t, double s) { return (s + 1) * t * t * t - s * t * t; }
inline double InElastic(double t) {
  if (t <= 0 || t >= 1) return t <= 0 ? 0 : 1;
  return -std::pow(2, 10 * t - 10) * std::sin((10 * t - 10.75) * (2 * kPi / 3));
}
inline double OutBounce(double t) {
  constexpr double n = 7.5625, d = 2.75;
  const auto arc = [&](double centre, double floor) { return n * (t - centre) * (t - centre) + floor; };
  if (t < 1 / d) return n * t * t;
  if (t < 2 / d) return arc(1.5 / d, 0.75);
  if (t < 2.5 / d) return arc(2.25 / d, 0.9375);
  return arc(2.625 / d, 0.984375);
}
inline double InBounce(double t) { return 1 - OutBounce(1 - t); }

// Out form of any in-curve: the in-curve played backwards.
template <class InCurve>
double OutOf(double t, InCurve in) {
  return 1 - in(1 - t);
}

// One family: its in-curve gives the in, out and in-out forms.
template <class InCurve>
double Family(int form, double t, InCurve in) {
  switch (form) {
    case 0: return in(t);
    case 1: return OutOf(t, in);
    default: return InOutOf(t, in);
  }
}

}  // namespace detail

// The eased fraction for progress t (clamped to 0..1). Every curve gives 0 at
// t = 0 and 1 at t = 1; back and elastic overshoot in between.
inline float Evaluate(Ease ease, float progress) {
  using namespace detail;
  const double t = std::clamp(static_cast<double>(progress), 0.0, 1.0);
  const int index = static_cast<int>(ease);
  if (index <= 0 || index >= kEaseCount) return static_cast<float>(t);
  const int family = (index - 1) / 3;
  const int form = (index - 1) % 3;  // 0 in, 1 out, 2 in-out
  double value = t;
  switch (family) {
    case 0: value = Family(form, t, InSine); break;
    case 1: value = Family(form, t, [](double x) { return InPower(x, 2); }); break;
    case 2: value = Family(form, t, [](double x) { return InPower(x, 3); }); break;
    case 3: value = Family(form, t, [](double x) { return InPower(x, 4); }); break;
    case 4: value = Family(form, t, [](double x) { return InPower(x, 5); }); break;
    case 5: value = Family(form, t, InExpo); break;
    case 6: value = Family(form, t, InCirc); break;
    case 7: value = Family(form, t, InElastic); break;
    case 8:
      // The in-out back curve overshoots further in each half, as is usual.
      value = form == 2 ? InOutOf(t, [](double x) { return InBack(x, kBackOvershoot * 1.525); })
                        : Family(form, t, [](double x) { return InBack(x, kBackOvershoot); });
      break;
    case 9: value = Family(form, t, InBounce); break;
  }
  if (t <= 0) value = 0;  // exact ends whatever rounding the curve did
  if (t >= 1) value = 1;
  return static_cast<float>(value);
}

// The curve with the given number, or none for a number no curve has.
inline std::optional<Ease> EaseFromNumber(int number) {
  if (number < 0 || number >= kEaseCount) return std::nullopt;
  return static_cast<Ease>(number);
}

// The curve with the given name ("InOutBack"), or none.
inline std::optional<Ease> EaseFromName(std::string_view name) {
  for (int i = 0; i < kEaseCount; ++i) {
    if (detail::kEaseNames[i] == name) return static_cast<Ease>(i);
  }
  return std::nullopt;
}

inline std::string_view NameOf(Ease ease) {
  const int index = static_cast<int>(ease);
  return index >= 0 && index < kEaseCount ? detail::kEaseNames[index] : std::string_view{};
}

}  // namespace tween
