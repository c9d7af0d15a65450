/*
 * Builds a reference of the script API by inspecting a live script state, then renders it as plain
 * text or Markdown. RunApiCommand parses the arguments into ApiOptions and hands them to RunApi,
 * which takes the description from ScriptApi, formats it with FormatApi and sends the result to
 * stdout or a file. Both renderers walk classes first, then enumerations, and share Lines and
 * EnumValue, so the two formats spell signatures and values alike.
 */
#include "api_command.h"

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "assets/utility.h"
#include "lua/state.h"
#include "startup/script_modules.h"

namespace Tarnwell::app {
namespace {

// "Name(number) -> boolean" from a signature "(number) -> boolean".
std::string Called(const lua::ApiMember& member, const std::string& signature) {
  using Kind = lua::ApiMember::Kind;
  // For a property the signature is its type: a read-only "hp" with signature "number" becomes
  // "hp: number (read-only)". There is no default case, so a kind outside the list falls through
  // to the bare name.
  switch (member.kind) {
    case Kind::Constructor:
    case Kind::Method:
    case Kind::StaticFunction: return member.name + signature;
    case Kind::Property:
    case Kind::StaticProperty: return member.name + ": " + signature + (member.writable ? "" : " (read-only)");
    case Kind::Constant: return member.name + " = " + signature;
    case Kind::Enum: return member.name + "." + signature;
  }
  return member.name;
}

std::vector<std::string> Lines(const lua::ApiMember& member) {
  std::vector<std::string> lines;
  for (const std::string& signature : member.signatures) lines.push_back(Called(member, signature));
  // A member without signatures still gets one line, its bare name, so it does not vanish from the
  // reference.
  if (lines.empty()) lines.push_back(member.name);
  return lines;
}

std::string EnumValue(double value) {
  // Whole values print without decimals: 3.0 gives "3", while 0.5 fails the round trip through an
  // integer and gives "0.500000".
  if (value == static_cast<double>(static_cast<long long>(value))) return std::to_string(static_cast<long long>(value));
  return std::to_string(value);
}

std::string AsText(const lua::Api& api) {
  std::string out;
  for (const lua::ApiClass& cls : api.classes) {
    out += cls.name + (cls.base.empty() ? "" : " : " + cls.base) + "\n";
    for (const lua::ApiMember& member : cls.members) {
      std::string kind = lua::KindName(member.kind);
      // Pads the kind to 16 columns so the signatures line up; taking the larger size keeps a
      // longer kind from being cut.
      kind.resize(std::max<std::size_t>(kind.size(), 16), ' ');
      for (const std::string& line : Lines(member)) out += "  " + kind + " " + line + "\n";
    }
  }
  for (const lua::ApiEnum& e : api.enums) {
    out += "enum " + e.name + "\n";
    for (const auto& [name, value] : e.values) out += "  " + name + " = " + EnumValue(value) + "\n";
  }
  return out;
}

// A Markdown table cell: code, with the pipe escaped.
std::string Cell(const std::string& text) {
  std::string escaped;
  // An unescaped pipe would end the table cell even inside a code span, so "a|b" becomes "a\|b".
  for (char c : text) escaped += c == '|' ? std::string("\\|") : std::string(1, c);
  return "`" + escaped + "`";
}

std::string AsMarkdown(const lua::Api& api) {
  std::string out =
      "# Script API\n\n"
      "Every class, member and signature the scripts can reach, read from the runtime's own registrations "
      "(`tarnwell api --markdown`). A `?` marks an argument that may be left out or nil; `(...)` a function "
      "that reads its arguments itself.\n\n## Classes\n";
  for (const lua::ApiClass& cls : api.classes) {
    out += "\n### " + cls.name + "\n\n";
    if (!cls.base.empty()) out += "Inherits `" + cls.base + "`.\n\n";
    // Skips the table header as well, so a class without members leaves no empty table.
    if (cls.members.empty()) {
      out += "No members of its own.\n";
      continue;
    }
    out += "| Member | Kind |\n|---|---|\n";
    for (const lua::ApiMember& member : cls.members) {
      for (const std::string& line : Lines(member))
        out += "| " + Cell(line) + " | " + lua::KindName(member.kind) + " |\n";
    }
  }
  out += "\n## Enumerations\n";
  for (const lua::ApiEnum& e : api.enums) {
    out += "\n### " + e.name + "\n\n| Name | Value |\n|---|---|\n";
    for (const auto& [name, value] : e.values) out += "| `" + name + "` | " + EnumValue(value) + " |\n";
  }
  return out;
}

}  // namespace

lua::Api ScriptApi() {
  // Errors go to stderr, apart from a reference printed on stdout. The explicit length is needed
  // because a string_view need not end in a null.
  lua::State state(lua::StateOptions{.errorSink = [](std::string_view text) {
    std::fprintf(stderr, "tarnwell api: %.*s\n", static_cast<int>(text.size()), text.data());
  }});
  if (state.L() == nullptr) return {};
  // Registration must come first, since the description is read from what the state holds.
  Tarnwell::RegisterScriptModules(state);
  return lua::DescribeApi(state);
}

std::string FormatApi(const lua::Api& api, bool markdown) { return markdown ? AsMarkdown(api) : AsText(api); }

int RunApi(const ApiOptions& options) {
  const std::string text = FormatApi(ScriptApi(), options.markdown);
  if (options.output.empty()) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
    return kExitOk;
  }
  // An empty string from the write means success; other text is the reason it failed.
  if (const std::string problem = Strata::Utility::WriteFileAtomically(options.output, text); !problem.empty()) {
    return WorkFailed("api", "cannot write " + options.output + ": " + problem);
  }
  return kExitOk;
}

int RunApiCommand(const Args& args) {
  ApiOptions options;
  auto parser = CommandParser("api", "Prints every class, member and signature the scripts can reach.");
  // Giving the flag twice is a parse error.
  parser->add_flag("--markdown", options.markdown, "write the reference as a Markdown page")
      ->multi_option_policy(CLI::MultiOptionPolicy::Throw);
  parser->add_option("--output", options.output, "write to FILE (atomically) instead of standard output");
  // When parsing yields an exit code, the command ends here, before a script state is created.
  if (std::optional<int> exit = ParseArguments(*parser, args)) return *exit;
  return RunApi(options);
}

}  // namespace Tarnwell::app
