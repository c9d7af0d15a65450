#pragma once

// What a text field shows once its markup is read: runs of text, each in one
// colour, size and weight, and the inline images between them. The bracket
// markup goes through a MarkupParser first (so the game's own tags, such as
// emoji, take part); the elements that parser produces are then read here.
// Elements this reader does not draw (links, underlines) keep their text and
// drop the styling; a "<" that opens no element is shown as written.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math.h"

namespace ui {

class MarkupParser;

// "#rgb", "#rrggbb" or "#rrggbbaa" (the "#" may be left out); nothing for
// anything else.
std::optional<engine::Color> ParseColorText(std::string_view text);

struct TextRun {
  std::string text;  // empty for an image
  engine::Color color;
  float size = 0;
  bool bold = false;
  bool italic = false;
  std::string font;                       // a font name from the markup, empty: the field's
  std::string imageUrl;                   // set for an inline image
  float imageWidth = 0, imageHeight = 0;  // 0: the line's height
};

struct RunStyle {
  engine::Color color;
  float size = 24;
};

// The runs of plain text in the base style; one run when there is no markup.
std::vector<TextRun> PlainRuns(std::string_view text, const RunStyle& base);
// The runs of bracket-marked text, read through `parser`.
std::vector<TextRun> MarkupRuns(std::string_view text, const RunStyle& base, const MarkupParser& parser);

}  // namespace ui
