#pragma once

// How deeply a JSON text nests, found without building anything: readers of
// content from bundles check it before they parse, so a document of a
// hundred thousand nested lists is refused in one pass over its bytes instead
// of driving recursion and memory in every step after the parse.

#include <string_view>

namespace engine {

// True when some array or object in `text` lies more than `maxDepth` levels
// deep (the outermost value is level 1). Brackets inside strings do not
// count; the text need not be valid JSON.
bool JsonNestsDeeperThan(std::string_view text, int maxDepth);

}  // namespace engine
