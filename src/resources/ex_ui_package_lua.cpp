// ExUIPackage and EmojiParser as the scripts use them:
// `ExUIPackage.LoadPackage("背包")`, `EmojiParser.New({smile = "ui://Emoji/smile"})`
// then `parser:ParseEmoji(text[, width, height])`.

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

#include "lua/binding.h"
#include "resources/emoji_parser.h"
#include "resources/ex_ui_package.h"
#include "resources/resources_lua.h"

namespace ResManager {
namespace {

// Tag name -> image address; entries whose value is not text are skipped.
EmojiParser::TagTable TagsFrom(const nlohmann::json& table) {
  EmojiParser::TagTable tags;
  // Without this check a list would be walked too, since items() on a JSON array yields the
  // indices "0", "1" as keys, and those would become tag names. Anything that is not an object
  // therefore gives an empty table.
  if (!table.is_object()) return tags;
  for (const auto& [name, url] : table.items())
    if (url.is_string()) tags[name] = url.get<std::string>();
  return tags;
}

}  // namespace

// Both classes are bound through thin lambdas, so script arguments are adapted here. An omitted
// second argument of UnloadPackage becomes false, which leaves the removal to the periodic check.
// LogErrorRef takes a table and turns it back into text, because the C++ side parses catalogue
// text.
void RegisterExUIPackageLua(lua::State& state) {
  lua::ClassBuilder<ExUIPackage>(state, "ExUIPackage")
      .Static("LoadPackage", [](const std::string& name) { ExUIPackage::LoadPackage(name); })
      .Static("UnloadPackage", [](const std::string& name,
                                  std::optional<bool> now) { ExUIPackage::UnloadPackage(name, now.value_or(false)); })
      .Static("ClearVellResNow", [] { ExUIPackage::ClearVellResNow(); })
      .Static("ClearAllData", [] { ExUIPackage::ClearAllData(); })
      .Static("InitVellKit", [] { ExUIPackage::InitVellKit(); })
      .Static("ReloadVellFont", [] { ExUIPackage::ReloadVellFont(); })
      .Static("LazyInitData", [] { ExUIPackage::LazyInitData(); })
      .Static("LogErrorRef", [](const nlohmann::json& catalogue) { ExUIPackage::LogErrorRef(catalogue.dump()); })
      .Static("LogLoadedPackage", [] { ExUIPackage::LogLoadedPackage(); })
      .Static("CreateExtensionUrl", [](const std::string& pkg,
                                       const std::string& item) { return ExUIPackage::CreateExtensionUrl(pkg, item); })
      .Static("GetRefCount", [](const std::string& name) { return ExUIPackage::RefCount(name); });
  // New builds the tag table once and the parser keeps working from it. ParseEmoji is bound in two
  // forms, text alone or text with both width and height; there is no form with a width only.
  lua::ClassBuilder<EmojiParser>(state, "EmojiParser")
      .Static("New", [](const nlohmann::json& table) { return EmojiParser(TagsFrom(table)); })
      .Method(
          "ParseEmoji", [](const EmojiParser& parser, const std::string& text) { return parser.ParseEmoji(text); },
          [](const EmojiParser& parser, const std::string& text, int width, int height) {
            return parser.ParseEmoji(text, width, height);
          });
}

}  // namespace ResManager
