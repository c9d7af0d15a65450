/*
 * Checks the parser that turns square-bracket markup into rich text. Each case feeds a whole
 * string to Parse and compares the whole result, so text around the tags is checked too.
 * Registered handlers belong to one parser object, which is why each test makes its own.
 */
#include "ui/markup.h"

#include <gtest/gtest.h>

#include <string>

namespace ui {
namespace {

struct Case {
  const char* markup;
  const char* rich;
};

TEST(Markup, EveryBuiltInTagKindBecomesRichText) {
  const MarkupParser parser;
  const Case cases[] = {
      {"[b]bold[/b] [i]it[/i] [u]un[/u]", "<b>bold</b> <i>it</i> <u>un</u>"},
      {"[color=#ff0000]red[/color]", "<font color=\"#ff0000\">red</font>"},
      {"[size=24]big[/size][font=Sans]f[/font]", "<font size=\"24\">big</font><font face=\"Sans\">f</font>"},
      {"[url=http://x/y]go[/url]", "<a href=\"http://x/y\" target=\"_blank\">go</a>"},
      {"see [img]ui://Emoji/a[/img]!", "see <img src=\"ui://Emoji/a\"/>!"},
      {"中文[b]粗[/b]", "中文<b>粗</b>"},
  };
  for (const Case& c : cases) EXPECT_EQ(parser.Parse(c.markup), c.rich) << c.markup;
}

TEST(Markup, BadMarkupStaysAsWritten) {
  const MarkupParser parser;
  // Covers unknown names, missing ends, empty tags, and a closing tag with a value. None may lose
  // a character, since the text may be ordinary writing that happens to hold brackets.
  const char* cases[] = {
      "[ok] unknown tag",    "a [ with no end", "empty [] tag",  "[/] bare slash", "[b=", "[[b]",
      "[img]no closing tag", "]stray[",         "[/color=red]x", "[b\n]",
  };
  for (const char* text : cases) {
    const std::string parsed = parser.Parse(text);
    // "[[b]" is a literal "[" before a real tag; everything else is untouched.
    if (std::string(text) == "[[b]")
      EXPECT_EQ(parsed, "[<b>");
    else
      EXPECT_EQ(parsed, text);
  }
}

TEST(Markup, RegisteredTagsReplaceAndAreForgotten) {
  MarkupParser parser;
  // The value is empty when the tag has none, so the plain form gives no suffix and "=2" adds a 2.
  parser.Register("smile", [](const MarkupParser::Tag& tag, std::size_t&) {
    return "<smile" + std::string(tag.value) + (tag.closing ? "/" : "") + ">";
  });
  EXPECT_EQ(parser.Parse("[smile][smile=2][/smile]"), "<smile><smile2><smile/>");
  // Registering a name that is already built in replaces its handler for this parser.
  parser.Register("b", [](const MarkupParser::Tag&, std::size_t&) { return std::string("B"); });
  EXPECT_EQ(parser.Parse("[b]"), "B");
  parser.Unregister("smile");
  EXPECT_FALSE(parser.Knows("smile"));
  EXPECT_EQ(parser.Parse("[smile]"), "[smile]");
}

TEST(Markup, InlineImagesTakeTheParsersSize) {
  MarkupParser parser;
  parser.defaultImgWidth = 30;
  parser.defaultImgHeight = 20;
  // Both sizes were set above; a parser left at its defaults writes no width or height.
  EXPECT_EQ(parser.Parse("[img]a.png[/img]"), "<img src=\"a.png\" width=\"30\" height=\"20\"/>");
}

}  // namespace
}  // namespace ui
