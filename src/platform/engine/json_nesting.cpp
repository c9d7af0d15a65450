/*
 * Makes one pass over the bytes, counting open brackets and stopping at the first one past the
 * limit; two flags keep string contents out of the count.
 */
#include "engine/json_nesting.h"

namespace engine {

bool JsonNestsDeeperThan(std::string_view text, int maxDepth) {
  int depth = 0;
  bool inString = false;
  bool escaped = false;
  for (const char c : text) {
    if (inString) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        inString = false;
      }
      continue;
    }
    switch (c) {
      case '"': inString = true; break;
      case '[':
      case '{':
        if (++depth > maxDepth) return true;
        break;
      case ']':
      case '}':
        // Stray closers cannot push depth below zero, so "]][[" still reaches 2.
        if (depth > 0) --depth;
        break;
      default: break;
    }
  }
  return false;
}

}  // namespace engine
