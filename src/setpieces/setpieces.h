#pragma once

// The battle set pieces and camera components: what start-up registers by
// name (so scenes and templates can carry them) and what the scripts see.

namespace lua {
class State;
}

void RegisterSetpiecesComponents();
void RegisterSetpiecesLua(lua::State& state);

// The parts, for RegisterSetpiecesLua.
void RegisterCameraLua(lua::State& state);
void RegisterDigitalLua(lua::State& state);
void RegisterBossGuideLua(lua::State& state);
