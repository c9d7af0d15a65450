#pragma once

// The toolkit's bracket markup: "[b]bold[/b]", "[color=#ff0000]red[/color]",
// "[img]url[/img]" and tags the game registers ("[smile]") are turned into
// the rich-text elements a text field shows. Tags are matched by name; a tag
// carries an optional value after "=" and may be a closing tag ("[/b]").
// Anything that is not a well-formed known tag (an unknown name, a "[" with
// no "]", an empty tag) stays in the text as written, so a player's "[ok]"
// in a chat line is shown, not swallowed. Main thread only.

#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace ui {

class MarkupParser {
 public:
  // What a tag becomes. `closing` for "[/name]"; `value` is the text after
  // "=" (empty without). `rest` is the text after the tag; a handler that
  // consumes some of it (as "[img]url[/img]" does) advances `consumed`.
  struct Tag {
    std::string_view name;
    std::string_view value;
    bool closing = false;
    std::string_view rest;
  };
  using Handler = std::function<std::string(const Tag& tag, std::size_t& consumed)>;

  MarkupParser();  // with the built-in tags b, i, u, color, size, font, url, img

  static MarkupParser& Default();

  // Adds or replaces the handler of a tag name.
  void Register(const std::string& name, Handler handler);
  void Unregister(const std::string& name);
  bool Knows(std::string_view name) const;

  // The size given to inline images, 0: their own size.
  int defaultImgWidth = 0;
  int defaultImgHeight = 0;

  std::string Parse(std::string_view text) const;

 private:
  std::map<std::string, Handler, std::less<>> handlers_;
};

}  // namespace ui
