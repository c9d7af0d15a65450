/*
 * Enters the sound classes and the engine's source and listener in the component registry; the
 * string literals are the lookup keys, so renaming a C++ class must leave its literal unchanged.
 */
#include "audio/audio_components.h"

#include "audio/sound_component.h"
#include "audio/sound_manager.h"
#include "engine/audio.h"
#include "engine/component.h"

namespace Tarnwell {

void RegisterAudioComponents() {
  engine::ComponentClasses::Register<SoundManager>("SoundManager");
  engine::ComponentClasses::Register<SoundComponent>("SoundComponent");
  engine::ComponentClasses::Register<SoundGroupHelper>("SoundGroupHelper");
  engine::ComponentClasses::Register<SoundAgent>("SoundAgent");
  engine::ComponentClasses::Register<engine::AudioSource>("AudioSource");
  engine::ComponentClasses::Register<engine::AudioListener>("AudioListener");
}

}  // namespace Tarnwell
