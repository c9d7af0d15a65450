#pragma once

// `tarnwell api [--markdown] [--output FILE]`: the reference content
// authors write scripts against. Every class, member and signature the
// scripts can reach, read from the registrations of a fresh script state
// (the very calls the script host makes), so it cannot drift from the
// bindings. Plain text by default; `--markdown` makes it a page; `--output`
// writes it to a file (atomically) instead of standard output.

#include <string>

#include "cli.h"
#include "lua/api_description.h"

namespace Tarnwell::app {

struct ApiOptions {
  bool markdown = false;
  std::string output;  // empty: standard output
};

// What the scripts can reach, from a state bound as the script host binds one.
lua::Api ScriptApi();
// The reference as text or as a Markdown page.
std::string FormatApi(const lua::Api& api, bool markdown);
// Writes the reference; 0, or 1 (after one error line) when the file cannot be written.
int RunApi(const ApiOptions& options);

int RunApiCommand(const Args& args);

}  // namespace Tarnwell::app
