// Everything a registration file or a caller of scripts needs from the Lua binding layer.
#pragma once

#include "lua/class_builder.h"  // IWYU pragma: export
#include "lua/core.h"           // IWYU pragma: export
#include "lua/function_ref.h"   // IWYU pragma: export
#include "lua/stack.h"          // IWYU pragma: export
#include "lua/state.h"          // IWYU pragma: export
