#!/usr/bin/env bash
# scripts/check-layers on small trees: a clean one passes; upward, sideways
# and platform-to-runtime includes and wrong USES lists each fail by name.
set -uo pipefail
checker="$1"
tree="$(mktemp -d)"
trap 'rm -rf "$tree"' EXIT
failures=0

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# A tree whose includes follow the layers: framework < scripthost < startup.
make_tree() {
  rm -rf "$tree/src"
  mkdir -p "$tree/src/platform/engine" "$tree/src/framework" "$tree/src/scripthost" "$tree/src/startup"
  echo '#include "engine/object.h"' > "$tree/src/platform/engine/object.cpp"
  printf '#include "framework/base.h"\n#include "engine/object.h"\n' > "$tree/src/framework/base.cpp"
  printf '#include "framework/base.h"\n#include "scripthost/lua.h"\n#include "local.h"\n' > "$tree/src/scripthost/lua.cpp"
  printf '#include "scripthost/lua.h"\n#include "framework/base.h"\n' > "$tree/src/startup/main.cpp"
  cat > "$tree/src/CMakeLists.txt" <<'CMAKE'
tw_runtime_library(framework)
tw_runtime_library(scripthost USES framework)
tw_runtime_library(startup USES framework scripthost)
CMAKE
}

# expect NAME CODE PATTERN: the checker exits with CODE and prints PATTERN.
expect() {
  local name="$1" code="$2" pattern="$3" out rc
  out="$("$checker" "$tree" 2>&1)"; rc=$?
  [[ $rc -eq $code ]] || fail "$name: exit $rc, wanted $code: $out"
  grep -qE -- "$pattern" <<<"$out" || fail "$name: no line matching '$pattern' in: $out"
}

make_tree
expect "clean tree" 0 "every folder includes only lower layers"

make_tree
printf '\n#include "startup/main.h"\n' >> "$tree/src/framework/base.cpp"
expect "upward include" 1 '^src/framework/base.cpp:4: framework includes "startup/main.h" of the higher layer startup$'

make_tree
mkdir -p "$tree/src/net" "$tree/src/assets"
echo '#include "assets/bundle.h"' > "$tree/src/net/http.cpp"
printf 'tw_runtime_library(net USES assets)\ntw_runtime_library(assets)\n' >> "$tree/src/CMakeLists.txt"
expect "include within one layer" 1 'src/net/http.cpp:1: net includes "assets/bundle.h" of assets, a folder of its own layer'

make_tree
echo '#include "scripthost/lua.h"' > "$tree/src/platform/engine/task.h"
expect "platform includes the runtime" 1 'src/platform/engine/task.h:1: platform includes "scripthost/lua.h" of the higher layer scripthost'

make_tree
sed -i 's/tw_runtime_library(startup USES framework scripthost)/tw_runtime_library(startup USES scripthost)/' "$tree/src/CMakeLists.txt"
expect "missing link" 1 'rt_startup includes framework/ but does not list it in USES'

make_tree
sed -i 's/tw_runtime_library(scripthost USES framework)/tw_runtime_library(scripthost USES framework logging)/' "$tree/src/CMakeLists.txt"
expect "stale link" 1 'rt_scripthost lists logging in USES but includes none of its headers'

make_tree
mkdir -p "$tree/src/gadgets"
expect "folder in no layer" 1 'src/gadgets/: folder in no layer'

[[ $failures -eq 0 ]] && echo "check-layers: all cases behave" || exit 1
