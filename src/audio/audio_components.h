#pragma once

// The component classes of the sound subsystem, by name, so scenes and
// scripts can name them: "SoundManager", "SoundComponent",
// "SoundGroupHelper", "SoundAgent", and the engine's "AudioSource" and
// "AudioListener".

namespace Tarnwell {

void RegisterAudioComponents();

}  // namespace Tarnwell
