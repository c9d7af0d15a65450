#pragma once

// Emoji tags in the toolkit's bracket markup: the scripts give a table of
// tag name -> image address ("smile" -> "ui://Emoji/smile"), and "[smile]"
// in a text becomes an inline image of it. The table is shared by every
// parser (the last one made sets it); a name not in it stays as text.

#include <map>
#include <string>
#include <string_view>

namespace ui {
class MarkupParser;
}

namespace ResManager {

class EmojiParser {
 public:
  using TagTable = std::map<std::string, std::string>;

  // Replaces the tag table and teaches the toolkit's markup parser its names.
  explicit EmojiParser(TagTable tags);

  // The text with its markup turned into rich text.
  std::string ParseEmoji(std::string_view str) const;
  // The same with inline images of this size (0, 0: their own), for this
  // parse only.
  std::string ParseEmoji(std::string_view str, int width, int height) const;

  static const TagTable& TAGS() { return Tags(); }

 private:
  static TagTable& Tags();
  static ui::MarkupParser& Parser();
};

}  // namespace ResManager
