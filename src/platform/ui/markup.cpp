/*
 * Turns bracket tags into rich-text elements in one pass from left to right. Parse finds each '[',
 * ScanTag judges its form, and the handler registered for the name supplies the replacement, which
 * is not scanned again. Tags are not paired up: a closing tag is converted whether or not it was
 * opened. The views in a Tag point into the text being parsed, so a handler must copy what it
 * wants to keep.
 */
#include "ui/markup.h"

#include <optional>

namespace ui {

namespace {

bool IsNameChar(char c) { return c != '[' && c != ']' && c != '=' && c != '/' && c != '\n'; }

// The tag starting at text[0] == '[': its parts and its length, or none when
// it is not written as a tag.
struct Scanned {
  MarkupParser::Tag tag;
  std::size_t length = 0;
};
// For "[color=#f00]red" the bracket closes at 11, giving name "color", value "#f00", rest "red"
// and length 12.
std::optional<Scanned> ScanTag(std::string_view text) {
  const std::size_t close = text.find(']');
  if (close == std::string_view::npos) return std::nullopt;
  std::string_view inside = text.substr(1, close - 1);
  // A second '[' before the ']' makes the first one plain text: "[a[b]" fails here, and Parse then
  // meets "[b]" on its own.
  if (inside.find('[') != std::string_view::npos) return std::nullopt;
  Scanned scanned;
  if (!inside.empty() && inside.front() == '/') {
    scanned.tag.closing = true;
    inside.remove_prefix(1);
  }
  // Splits at the first '=', so the value may contain more of them.
  const std::size_t eq = inside.find('=');
  std::string_view name = inside.substr(0, eq);
  if (eq != std::string_view::npos) {
    if (scanned.tag.closing) return std::nullopt;
    scanned.tag.value = inside.substr(eq + 1);
  }
  if (name.empty()) return std::nullopt;
  // Only the name is checked, which leaves a value free to contain '/' as addresses do.
  for (char c : name)
    if (!IsNameChar(c)) return std::nullopt;
  scanned.tag.name = name;
  scanned.tag.rest = text.substr(close + 1);
  scanned.length = close + 1;
  return scanned;
}

// "[b]" -> "<b>", "[/b]" -> "</b>".
MarkupParser::Handler Simple(std::string element) {
  return [element](const MarkupParser::Tag& tag, std::size_t&) { return (tag.closing ? "</" : "<") + element + ">"; };
}

// "[color=#f00]" -> "<font color=\"#f00\">", "[/color]" -> "</font>".
MarkupParser::Handler Attribute(std::string element, std::string attribute) {
  return [element, attribute](const MarkupParser::Tag& tag, std::size_t&) {
    if (tag.closing) return "</" + element + ">";
    return "<" + element + " " + attribute + "=\"" + std::string(tag.value) + "\">";
  };
}

}  // namespace

MarkupParser::MarkupParser() {
  Register("b", Simple("b"));
  Register("i", Simple("i"));
  Register("u", Simple("u"));
  Register("color", Attribute("font", "color"));
  Register("size", Attribute("font", "size"));
  Register("font", Attribute("font", "face"));
  Register("url", [](const Tag& tag, std::size_t&) -> std::string {
    if (tag.closing) return "</a>";
    return "<a href=\"" + std::string(tag.value) + "\" target=\"_blank\">";
  });
  // "[img]url[/img]": the address is the text up to the closing tag; without
  // one the tag is not markup.
  Register("img", [this](const Tag& tag, std::size_t& consumed) -> std::string {
    // An opening tag consumes its own closing tag, so one that arrives here stands alone and is
    // written back as text.
    if (tag.closing) return std::string("[/") + std::string(tag.name) + "]";
    const std::size_t end = tag.rest.find("[/img]");
    if (end == std::string_view::npos) return "[" + std::string(tag.name) + "]";
    // The 6 is the length of "[/img]": for "a.png[/img]" end is 5 and consumed becomes 11.
    consumed = end + 6;
    std::string element = "<img src=\"" + std::string(tag.rest.substr(0, end)) + "\"";
    // The width alone decides: while it is 0, the default height is ignored too.
    if (defaultImgWidth != 0)
      element +=
          " width=\"" + std::to_string(defaultImgWidth) + "\" height=\"" + std::to_string(defaultImgHeight) + "\"";
    return element + "/>";
  });
}

MarkupParser& MarkupParser::Default() {
  static MarkupParser parser;
  return parser;
}

void MarkupParser::Register(const std::string& name, Handler handler) { handlers_[name] = std::move(handler); }

void MarkupParser::Unregister(const std::string& name) { handlers_.erase(name); }

bool MarkupParser::Knows(std::string_view name) const { return handlers_.find(name) != handlers_.end(); }

std::string MarkupParser::Parse(std::string_view text) const {
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t open = text.find('[', at);
    if (open == std::string_view::npos) break;
    out.append(text.substr(at, open - at));
    const std::optional<Scanned> scanned = ScanTag(text.substr(open));
    const auto handler = scanned ? handlers_.find(scanned->tag.name) : handlers_.end();
    if (handler == handlers_.end()) {
      out += '[';  // not markup: keep it and read on after the bracket
      at = open + 1;
      continue;
    }
    std::size_t consumed = 0;
    out += handler->second(scanned->tag, consumed);
    // Skips the tag and what its handler used: "[img]a.png[/img]!" resumes at 5 + 11 = 16, the
    // '!'. The min keeps the position within the text if a handler reports more than was left.
    at = open + scanned->length + std::min(consumed, scanned->tag.rest.size());
  }
  if (at < text.size()) out.append(text.substr(at));
  return out;
}

}  // namespace ui
