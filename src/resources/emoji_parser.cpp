/*
 * Turns bracket tags such as [smile] into inline images by registering one handler per table name
 * with the toolkit's default markup parser, which all instances share together with the table, so
 * making another EmojiParser changes what earlier ones produce.
 */
#include "resources/emoji_parser.h"

#include "ui/markup.h"

namespace ResManager {

EmojiParser::TagTable& EmojiParser::Tags() {
  static TagTable tags;
  return tags;
}

ui::MarkupParser& EmojiParser::Parser() { return ui::MarkupParser::Default(); }

EmojiParser::EmojiParser(TagTable tags) {
  Tags() = std::move(tags);
  for (const auto& [name, url] : Tags()) {
    // The handler keeps the name, not the address, and looks it up at each parse, so a later table
    // takes effect for names registered earlier.
    Parser().Register(name, [name = name](const ui::MarkupParser::Tag& tag, std::size_t&) -> std::string {
      const auto found = Tags().find(name);
      // A closing form, or a name a later table dropped, is not an emoji.
      if (tag.closing || found == Tags().end() || !tag.value.empty()) {
        std::string original = tag.closing ? "[/" : "[";
        original += tag.name;
        if (!tag.value.empty()) original += "=" + std::string(tag.value);
        return original + "]";
      }
      const ui::MarkupParser& parser = Parser();
      if (parser.defaultImgWidth == 0) return "<img src=\"" + found->second + "\"/>";
      return "<img src=\"" + found->second + "\" width=\"" + std::to_string(parser.defaultImgWidth) + "\" height=\"" +
             std::to_string(parser.defaultImgHeight) + "\"/>";
    });
  }
}

std::string EmojiParser::ParseEmoji(std::string_view str) const { return Parser().Parse(str); }

// The size travels through the shared parser's defaults, which must be put back or later parses
// would inherit it.
std::string EmojiParser::ParseEmoji(std::string_view str, int width, int height) const {
  ui::MarkupParser& parser = Parser();
  const int oldWidth = parser.defaultImgWidth, oldHeight = parser.defaultImgHeight;
  parser.defaultImgWidth = width;
  parser.defaultImgHeight = height;
  std::string result = parser.Parse(str);
  parser.defaultImgWidth = oldWidth;
  parser.defaultImgHeight = oldHeight;
  return result;
}

}  // namespace ResManager
