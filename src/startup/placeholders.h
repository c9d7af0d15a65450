#pragma once

// Seams for subsystems that have not landed yet. Each class here stands in
// for the class of the same name in its own subsystem, with no behaviour (or
// the least the start-up needs), so the start-up can already add every
// manager in order and walk all its stages. They live in their own namespace
// so the real classes can land beside them; the subsystem that lands
// replaces the placeholder where the start-up names it (commands.cpp,
// main.cpp, base.h) and deletes it here.

#include "engine/component.h"
#include "framework/base.h"

namespace Tarnwell::Placeholder {

// The legacy resource manager ("ResourceManager").
class ResourceManager : public Manager {};

// Registers the component placeholders under the names of the classes they
// stand in for, unless a real class has already taken the name (a real
// class registered later replaces them).
void RegisterPlaceholderComponents();

}  // namespace Tarnwell::Placeholder
