#pragma once

// What the scripts see of the engine stand-in: Object, Transform, Component,
// Vector3, Time, Settings and Log under those global names. Objects,
// transforms and components reach Lua as handles, so a script holding one
// after it was destroyed gets a clear Lua error, never a crash. Time and
// Settings read the current engine (Engine::Current()).

namespace lua {
class State;
}

namespace engine {

void RegisterEngineLua(lua::State& state);
// The sound part (audio_lua.cpp): AudioSource, AudioListener, AudioMixer.
void RegisterAudioLua(lua::State& state);
// The video part (video_lua.cpp): VideoClip, VideoPlayer.
void RegisterVideoLua(lua::State& state);

}  // namespace engine
