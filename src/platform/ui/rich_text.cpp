/*
 * Turns text into runs that each carry one style. MarkupRuns has the parser turn bracket tags into
 * "<...>" elements, then splits the result at each "<" and feeds the pieces to a RunBuilder, which
 * keeps the current style in a font stack and two depth counters. Text joins the previous run
 * while the style stays the same, and images get runs of their own. PlainRuns uses the same
 * builder but never looks for elements.
 */
#include "ui/rich_text.h"

#include <charconv>
#include <cmath>

#include "ui/markup.h"

namespace ui {
namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The size a "<font size>" gives: a whole or decimal number of design units,
// kept to what a screen can show.
std::optional<float> ParseSize(std::string_view text) {
  float size = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), size);
  // The whole text must be the number, so "24px" is refused, as is a size outside 1 to 1000.
  // Callers then keep the enclosing size, or 0 for an image.
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(size) || size < 1 || size > 1000) {
    return std::nullopt;
  }
  return size;
}

// The value of `name="..."` inside an element's text, or nothing.
std::optional<std::string_view> Attribute(std::string_view element, std::string_view name) {
  // The leading space makes the name match whole: looking for "size" does not find the end of
  // "fontsize".
  const std::string key = " " + std::string(name) + "=\"";
  const std::size_t at = element.find(key);
  if (at == std::string_view::npos) return std::nullopt;
  const std::size_t start = at + key.size();
  const std::size_t end = element.find('"', start);
  if (end == std::string_view::npos) return std::nullopt;
  return element.substr(start, end - start);
}

// Reads the parser's elements into runs, keeping a stack of the styles that
// "<font>" elements open.
class RunBuilder {
 public:
  // The base style sits at the bottom of the stack and is never popped, so styles_.back() is
  // always valid.
  explicit RunBuilder(const RunStyle& base) { styles_.push_back({base.color, base.size, ""}); }

  void Text(std::string_view text) {
    if (text.empty()) return;
    // An image run is never extended, since its text must stay empty. A dropped element does not
    // split text: "x<u>y</u>" gives the single run "xy".
    if (!runs_.empty() && runs_.back().imageUrl.empty() && SameStyle(runs_.back())) {
      runs_.back().text.append(text);
      return;
    }
    TextRun run = Styled();
    run.text = std::string(text);
    runs_.push_back(std::move(run));
  }

  // One element ("<...>" without the brackets); false when it is none this
  // reader knows, so its text is shown instead.
  bool Element(std::string_view e) {
    if (e == "b" || e == "/b") return Count(bold_, e[0] != '/');
    if (e == "i" || e == "/i") return Count(italic_, e[0] != '/');
    // Returning true swallows the tag, while the text around it still arrives through Text.
    if (e == "u" || e == "/u" || e == "/a" || e.starts_with("a ")) return true;
    if (e == "/font") {
      // A stray "</font>" leaves the base style in place.
      if (styles_.size() > 1) styles_.pop_back();
      return true;
    }
    if (e.starts_with("font ")) return Font(e);
    if (e.starts_with("img ")) return Img(e);
    return false;
  }

  std::vector<TextRun> Take() { return std::move(runs_); }

 private:
  struct Style {
    engine::Color color;
    float size;
    std::string font;
  };

  static bool Count(int& depth, bool open) {
    // Depth rather than a flag, so the inner "</b>" of a nested pair leaves the text bold. It
    // stops at 0, so a stray closing tag does not cancel a later opening one.
    depth = open ? depth + 1 : std::max(depth - 1, 0);
    return true;
  }

  bool Font(std::string_view e) {
    // Starts from the enclosing style, so attributes that are missing or unreadable are inherited.
    Style style = styles_.back();
    if (auto color = Attribute(e, "color")) {
      if (auto parsed = ParseColorText(*color)) style.color = *parsed;
    }
    if (auto size = Attribute(e, "size")) {
      if (auto parsed = ParseSize(*size)) style.size = *parsed;
    }
    if (auto face = Attribute(e, "face")) style.font = std::string(*face);
    // Pushed even when no attribute could be read, because the matching "</font>" will pop one
    // style.
    styles_.push_back(std::move(style));
    return true;
  }

  bool Img(std::string_view e) {
    const auto src = Attribute(e, "src");
    // Without a source or the closing "/", the element is refused and shows as written.
    if (!src || !e.ends_with("/")) return false;
    TextRun run = Styled();
    run.imageUrl = std::string(*src);
    if (auto w = Attribute(e, "width")) run.imageWidth = ParseSize(*w).value_or(0);
    if (auto h = Attribute(e, "height")) run.imageHeight = ParseSize(*h).value_or(0);
    runs_.push_back(std::move(run));
    return true;
  }

  TextRun Styled() const {
    const Style& s = styles_.back();
    TextRun run;
    run.color = s.color;
    run.size = s.size;
    run.font = s.font;
    run.bold = bold_ > 0;
    run.italic = italic_ > 0;
    return run;
  }

  bool SameStyle(const TextRun& run) const {
    const TextRun now = Styled();
    return run.color == now.color && run.size == now.size && run.font == now.font && run.bold == now.bold &&
           run.italic == now.italic;
  }

  std::vector<Style> styles_;
  int bold_ = 0, italic_ = 0;
  std::vector<TextRun> runs_;
};

}  // namespace

std::optional<engine::Color> ParseColorText(std::string_view text) {
  if (text.starts_with('#')) text.remove_prefix(1);
  if (text.size() != 3 && text.size() != 6 && text.size() != 8) return std::nullopt;
  int digits[8] = {};
  for (std::size_t i = 0; i < text.size(); ++i) {
    digits[i] = HexDigit(text[i]);
    if (digits[i] < 0) return std::nullopt;
  }
  const auto channel = [&](int index) {
    // A single digit is doubled, as times 17 does: "#f80" gives 15, 8, 0, then 255, 136, 0, the
    // same as "#ff8800". Alpha is read only from the eight-digit form.
    if (text.size() == 3) return static_cast<float>(digits[index] * 17) / 255.0f;
    return static_cast<float>(digits[2 * index] * 16 + digits[2 * index + 1]) / 255.0f;
  };
  return engine::Color{channel(0), channel(1), channel(2), text.size() == 8 ? channel(3) : 1.0f};
}

// Empty text gives no runs at all.
std::vector<TextRun> PlainRuns(std::string_view text, const RunStyle& base) {
  RunBuilder builder(base);
  builder.Text(text);
  return builder.Take();
}

std::vector<TextRun> MarkupRuns(std::string_view text, const RunStyle& base, const MarkupParser& parser) {
  const std::string parsed = parser.Parse(text);
  // A view into `parsed`, which has to outlive the loop; the runs copy what they keep.
  const std::string_view all(parsed);
  RunBuilder builder(base);
  std::size_t at = 0;
  while (at < all.size()) {
    const std::size_t open = all.find('<', at);
    if (open == std::string_view::npos) break;
    builder.Text(all.substr(at, open - at));
    const std::size_t close = all.find('>', open);
    if (close != std::string_view::npos && builder.Element(all.substr(open + 1, close - open - 1))) {
      at = close + 1;
    } else {
      // Only the "<" is taken as text and the search resumes right after it, so a real element
      // further on is still found. In "a < b <b>c</b>" the first try reads " b <b" and fails, then
      // "<b>" is recognised, giving "a < b " and a bold "c".
      builder.Text("<");
      at = open + 1;
    }
  }
  if (at < all.size()) builder.Text(all.substr(at));
  return builder.Take();
}

}  // namespace ui
