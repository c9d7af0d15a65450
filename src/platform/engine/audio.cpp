/*
 * Plays clips through OpenAL Soft voices and mixes them into memory instead of sending them to a
 * sound card. A source gets its voice on the first Play that can have one and keeps it across
 * stops, registered with AudioOutput so that each render can reach it. Setters store their value,
 * and those the mixer applies also push it to the voice. Advance runs one frame in a fixed order:
 * sync the sources, free the buffers of dead clips, set the listener gain, render the frames due,
 * then read back which voices have ended. OpenAL calls act on the current context, so Use comes
 * before them.
 */
#include "engine/audio.h"

#define AL_ALEXT_PROTOTYPES
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/settings.h"

namespace engine {
namespace {

ALCdevice* AsDevice(void* device) { return static_cast<ALCdevice*>(device); }
ALCcontext* AsContext(void* context) { return static_cast<ALCcontext*>(context); }

// Frames mixed per call of the renderer, so the scratch buffer stays small.
constexpr std::int64_t kRenderChunk = 4096;

}  // namespace

// --- mixer groups ---

void AudioMixerGroup::SetVolume(float volume) { volume_ = std::clamp(volume, 0.0f, 1.0f); }

// Nothing is cached, so a change on a parent group counts at the next call. With Master at 0.5 and
// Master/Music at 0.4, the Music group gives 0.2.
float AudioMixerGroup::EffectiveGain() const {
  float gain = 1;
  for (const AudioMixerGroup* group = this; group != nullptr; group = group->parent_) {
    if (group->mute_) return 0;
    gain *= group->volume_;
  }
  return gain;
}

AudioMixer::AudioMixer(std::string name) : name_(std::move(name)) {
  // The root has to be the first entry because Master() returns the front. The group constructor
  // is private and open to AudioMixer as a friend, which std::make_unique is not, hence the plain
  // new.
  groups_.push_back(std::unique_ptr<AudioMixerGroup>(new AudioMixerGroup(*this, nullptr, "Master", "Master")));
}

// Walks the path one part at a time, reusing a group whose full path exists and making it
// otherwise. "Music/Voices" looks up "Master/Music", then "Master/Music/Voices", so a second call
// with the same path gives the same group. Returned pointers survive later additions because the
// vector holds unique_ptrs.
AudioMixerGroup* AudioMixer::AddGroup(std::string_view path) {
  if (path == "Master") return &Master();
  if (path.rfind("Master/", 0) == 0) path.remove_prefix(7);
  if (path.empty()) return nullptr;
  AudioMixerGroup* parent = &Master();
  while (!path.empty()) {
    const std::size_t slash = path.find('/');
    const std::string_view name = path.substr(0, slash);
    if (name.empty()) return nullptr;
    const std::string full = parent->Path() + "/" + std::string(name);
    AudioMixerGroup* next = nullptr;
    for (const auto& group : groups_) {
      if (group->Path() == full) next = group.get();
    }
    if (next == nullptr) {
      groups_.push_back(std::unique_ptr<AudioMixerGroup>(new AudioMixerGroup(*this, parent, std::string(name), full)));
      next = groups_.back().get();
    }
    parent = next;
    // Without a slash this was the last part, and the empty rest ends the loop. npos + 1 would
    // wrap to 0 and take the same name again for ever.
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
  }
  return parent;
}

std::vector<AudioMixerGroup*> AudioMixer::FindMatchingGroups(std::string_view subPath) const {
  std::vector<AudioMixerGroup*> found;
  if (subPath.empty()) return found;
  for (const auto& group : groups_) {
    const std::string& path = group->Path();
    const bool whole = path == subPath;
    // The slash test keeps matches to whole parts: "Music" finds "Master/Music", where index 12 -
    // 5 - 1 = 6 is the slash, but not "Master/OldMusic". The size test comes first so that the
    // index cannot wrap below zero.
    const bool tail =
        path.size() > subPath.size() && path.ends_with(subPath) && path[path.size() - subPath.size() - 1] == '/';
    if (whole || tail) found.push_back(group.get());
  }
  return found;
}

// --- sources ---

AudioSource::~AudioSource() { ReleaseVoice(); }

// Asked only when a voice is made. After that output_ is used, so a voice goes back to the mixer
// that made it.
AudioOutput* AudioSource::Output() const { return &GetEngine().GetAudio(); }

void AudioSource::SetClip(AudioClip* clip) {
  if (clip_.Get() == clip) return;
  // Has to come before the buffer is detached: OpenAL refuses to change the buffer of a playing or
  // paused source.
  Stop();
  clip_ = clip;
  if (voice_ != 0 && voiceClip_ != 0) {
    // The voice lets go of the old clip's buffer, which may be freed with it.
    output_->Use();
    alSourcei(voice_, AL_BUFFER, 0);
    voiceClip_ = 0;
  }
}

void AudioSource::SetVolume(float volume) {
  // std::clamp returns NaN unchanged, since comparisons with NaN are false, so NaN is turned into
  // silence first.
  volume_ = std::isnan(volume) ? 0.0f : std::clamp(volume, 0.0f, 1.0f);
  ApplyToVoice();
}
void AudioSource::SetPitch(float pitch) {
  pitch_ = std::isnan(pitch) ? 1.0f : std::clamp(pitch, 0.01f, 3.0f);
  ApplyToVoice();
}
void AudioSource::SetLoop(bool loop) {
  loop_ = loop;
  ApplyToVoice();
}
void AudioSource::SetMute(bool mute) {
  mute_ = mute;
  ApplyToVoice();
}
void AudioSource::SetPriority(int priority) { priority_ = std::clamp(priority, 0, 256); }
void AudioSource::SetPanStereo(float pan) {
  panStereo_ = std::isnan(pan) ? 0.0f : std::clamp(pan, -1.0f, 1.0f);
  ApplyToVoice();
}
// This setter and the ones below do not call ApplyToVoice, which sends only gain, pitch, loop and
// pan.
void AudioSource::SetSpatialBlend(float blend) { spatialBlend_ = std::clamp(blend, 0.0f, 1.0f); }
void AudioSource::SetMaxDistance(float distance) { maxDistance_ = std::max(distance, 0.01f); }
void AudioSource::SetMinDistance(float distance) { minDistance_ = std::max(distance, 0.0f); }
void AudioSource::SetDopplerLevel(float level) { dopplerLevel_ = std::clamp(level, 0.0f, 5.0f); }
void AudioSource::SetSpread(float spread) { spread_ = std::clamp(spread, 0.0f, 360.0f); }
void AudioSource::SetReverbZoneMix(float mix) { reverbZoneMix_ = std::clamp(mix, 0.0f, 1.1f); }

// A source without a group plays at its own volume. With volume 0.5 in a group whose gain is 0.4,
// the result is 0.2.
float AudioSource::EffectiveGain() const {
  if (mute_) return 0;
  const AudioMixerGroup* group = group_.Get();
  return volume_ * (group ? group->EffectiveGain() : 1.0f);
}

// Makes the voice on demand and registers the source, so that Advance can sync it and the output's
// destructor can release it. On failure nothing is stored, and a later Play tries again.
bool AudioSource::EnsureVoice() {
  if (voice_ != 0) return true;
  AudioOutput* output = Output();
  if (!output->Ready()) return false;
  voice_ = output->CreateVoice();
  if (voice_ == 0) return false;
  output_ = output;
  output_->AddSource(*this);
  return true;
}

// Reached from OnDestroy, OnApplicationQuit and both destructors; the first call clears voice_,
// which turns the later ones into no-ops.
void AudioSource::ReleaseVoice() {
  if (voice_ == 0 || output_ == nullptr) return;
  output_->RemoveSource(*this);
  output_->DestroyVoice(voice_);
  voice_ = 0;
  voiceClip_ = 0;
  output_ = nullptr;
  state_ = 0;
  // These values lie outside what the setters allow (gain from 0, pitch from 0.01, pan from -1,
  // loop 0 or 1), so the next voice is sent every setting.
  sentGain_ = sentPitch_ = -1;
  sentPan_ = -2;
  sentLoop_ = -1;
}

// Also runs from Sync before each render, which is how a changed group volume or mute reaches the
// voice without the group knowing its sources.
void AudioSource::ApplyToVoice() {
  if (voice_ == 0) return;
  const ALuint voice = voice_;
  const float gain = EffectiveGain();
  const int loop = loop_ ? AL_TRUE : AL_FALSE;
  if (gain == sentGain_ && pitch_ == sentPitch_ && loop == sentLoop_ && panStereo_ == sentPan_) return;
  output_->Use();
  if (gain != sentGain_) alSourcef(voice, AL_GAIN, gain);
  if (pitch_ != sentPitch_) alSourcef(voice, AL_PITCH, pitch_);
  if (loop != sentLoop_) alSourcei(voice, AL_LOOPING, loop);
  if (panStereo_ != sentPan_) {
    // Panning as a player does it for 2D sounds: the source on a unit circle
    // in front of the listener.
    const float side = panStereo_;
    // Pan 0 gives (0, 0, -1), straight ahead, and pan 0.6 gives (0.6, 0, -0.8). The position
    // counts from the listener because CreateVoice makes each voice source-relative.
    alSource3f(voice, AL_POSITION, side, 0, -std::sqrt(std::max(0.0f, 1 - side * side)));
  }
  sentGain_ = gain;
  sentPitch_ = pitch_;
  sentLoop_ = loop;
  sentPan_ = panStereo_;
}

void AudioSource::Sync() {
  if (voice_ == 0) return;
  // SetClip clears voiceClip_ itself, so an empty handle with a clip still on the voice means the
  // clip was destroyed.
  if (voiceClip_ != 0 && !clip_) {
    // The clip went away under the voice (its bundle was unloaded): the
    // voice falls silent and lets go of the buffer.
    output_->Use();
    alSourceStop(voice_);
    alSourcei(voice_, AL_BUFFER, 0);
    voiceClip_ = 0;
    pendingTime_ = 0;
    state_ = AL_STOPPED;
  }
  ApplyToVoice();
}

void AudioSource::Play() {
  AudioClip* clip = clip_.Get();
  if (clip == nullptr || !IsActiveAndEnabled() || !EnsureVoice()) return;
  output_->Use();
  // The buffer is attached only on the first play or after a clip change; a replay of the same
  // clip skips this.
  if (voiceClip_ != clip->InstanceId()) {
    alSourceStop(voice_);
    const ALuint buffer = output_->BufferFor(*clip);
    // voiceClip_ is left unset here, so the next Play asks for the buffer again.
    if (buffer == 0) return;
    alSourcei(voice_, AL_BUFFER, static_cast<ALint>(buffer));
    alSourcei(voice_, AL_DIRECT_CHANNELS_SOFT, clip->Channels() == 2 ? AL_TRUE : AL_FALSE);
    voiceClip_ = clip->InstanceId();
  }
  ApplyToVoice();
  output_->Use();
  const float start = pendingTime_;
  alSourceStop(voice_);
  alSourcePlay(voice_);
  // The loopback device makes samples only when Render asks, so nothing from the clip's beginning
  // is heard between the play call and this seek.
  if (start > 0) alSourcef(voice_, AL_SEC_OFFSET, start);
  pendingTime_ = 0;
  state_ = AL_PLAYING;
}

void AudioSource::Pause() {
  if (voice_ == 0 || !IsPlaying()) return;
  output_->Use();
  alSourcePause(voice_);
  state_ = AL_PAUSED;
}

// Only a paused source gets through, since alSourcePlay would start a stopped one from its
// beginning.
void AudioSource::UnPause() {
  if (voice_ == 0 || !IsPaused()) return;
  output_->Use();
  alSourcePlay(voice_);
  state_ = AL_PLAYING;
}

void AudioSource::Stop() {
  // Cleared before the voice check, so a position set before the first play is dropped too. The
  // voice itself is kept for the next Play.
  pendingTime_ = 0;
  if (voice_ == 0) return;
  output_->Use();
  alSourceStop(voice_);
  state_ = AL_STOPPED;
}

namespace {

ALint StateOf(unsigned voice) {
  // A failed query leaves the variable untouched, so it reads as not playing.
  ALint state = AL_INITIAL;
  alGetSourcei(voice, AL_SOURCE_STATE, &state);
  return state;
}

}  // namespace

// Answers from the cached state_, which changes only in the playback calls, in Sync and in
// ReadState, not by asking OpenAL.
bool AudioSource::IsPlaying() const { return voice_ != 0 && state_ == AL_PLAYING; }

bool AudioSource::IsPaused() const { return voice_ != 0 && state_ == AL_PAUSED; }

void AudioSource::ReadState() {
  // Only a playing voice changes state as it renders (its clip ends).
  if (voice_ == 0 || state_ != AL_PLAYING) return;
  state_ = StateOf(voice_);
}

// Unlike IsPlaying this asks the voice. Once a clip has ended, the answer falls back to
// pendingTime_, which Play has set to 0.
float AudioSource::Time() const {
  if (voice_ == 0) return pendingTime_;
  output_->Use();
  const ALint state = StateOf(voice_);
  if (state != AL_PLAYING && state != AL_PAUSED) return pendingTime_;
  ALfloat seconds = 0;
  alGetSourcef(voice_, AL_SEC_OFFSET, &seconds);
  return seconds;
}

void AudioSource::SetTime(float seconds) {
  const AudioClip* clip = clip_.Get();
  // Without a clip the length is 0, so any position becomes 0.
  const float length = clip ? static_cast<float>(clip->Length()) : 0.0f;
  const float at = std::isnan(seconds) ? 0.0f : std::clamp(seconds, 0.0f, length);
  if (voice_ != 0) {
    output_->Use();
    const ALint state = StateOf(voice_);
    // A started voice is moved at once; otherwise the position waits in pendingTime_ for the next
    // Play.
    if (state == AL_PLAYING || state == AL_PAUSED) {
      alSourcef(voice_, AL_SEC_OFFSET, at);
      return;
    }
  }
  pendingTime_ = at;
}

void AudioSource::OnAwake() {
  if (playOnAwake_) Play();
}

// Stops rather than pauses, so enabling the source again does not resume the clip.
void AudioSource::OnDisable() { Stop(); }

void AudioSource::OnDestroy() { ReleaseVoice(); }

void AudioSource::OnApplicationQuit() { ReleaseVoice(); }

// Goes through the setters, so loaded values get the same limits as values set by code. A field
// that is absent or of the wrong type leaves the current value alone.
void AudioSource::ApplyFields(const nlohmann::json& fields) {
  Component::ApplyFields(fields);
  if (!fields.is_object()) return;
  auto number = [&](const char* name, auto set) {
    const auto found = fields.find(name);
    if (found != fields.end() && found->is_number()) set(found->get<double>());
  };
  auto flag = [&](const char* name, auto set) {
    const auto found = fields.find(name);
    if (found != fields.end() && found->is_boolean()) set(found->get<bool>());
  };
  number("volume", [this](double v) { SetVolume(static_cast<float>(v)); });
  number("pitch", [this](double v) { SetPitch(static_cast<float>(v)); });
  // Clamped while still a double, because converting a double outside int's range is undefined;
  // 1e12 becomes 256.
  number("priority", [this](double v) { SetPriority(static_cast<int>(std::clamp(v, 0.0, 256.0))); });
  number("panStereo", [this](double v) { SetPanStereo(static_cast<float>(v)); });
  flag("loop", [this](bool v) { SetLoop(v); });
  flag("mute", [this](bool v) { SetMute(v); });
  flag("playOnAwake", [this](bool v) { SetPlayOnAwake(v); });
}

// --- listener ---

void AudioListener::OnEnable() { GetEngine().GetAudio().ListenerEnabled(true); }

void AudioListener::OnDisable() { GetEngine().GetAudio().ListenerEnabled(false); }

// --- the mixer ---

AudioOutput::AudioOutput() {
  // A loopback device has no hardware behind it and renders only on request, which lets the engine
  // clock set the pace.
  ALCdevice* device = alcLoopbackOpenDeviceSOFT(nullptr);
  if (device == nullptr) {
    problem_ = "the sound mixer's loopback device cannot be opened";
    Log::Error(problem_);
    return;
  }
  if (!alcIsRenderFormatSupportedSOFT(device, kFrequency, ALC_STEREO_SOFT, ALC_FLOAT_SOFT)) {
    problem_ = "the sound mixer cannot render 48 kHz stereo floats";
    Log::Error(problem_);
    alcCloseDevice(device);
    return;
  }
  // No head-related filtering and no limiter: what the sources play is what
  // the recording holds.
  const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT,
                               ALC_STEREO_SOFT,
                               ALC_FORMAT_TYPE_SOFT,
                               ALC_FLOAT_SOFT,
                               ALC_FREQUENCY,
                               kFrequency,
                               ALC_HRTF_SOFT,
                               ALC_FALSE,
                               ALC_OUTPUT_LIMITER_SOFT,
                               ALC_FALSE,
                               0};
  ALCcontext* context = alcCreateContext(device, attributes);
  if (context == nullptr) {
    problem_ = "the sound mixer's context cannot be made";
    Log::Error(problem_);
    alcCloseDevice(device);
    return;
  }
  // Stored only once every step has worked. The early returns leave both null, so Ready() is false
  // and the destructor has nothing to close.
  device_ = device;
  context_ = context;
  Use();
  alDistanceModel(AL_NONE);
  // Silent until a listener is enabled; the sent value is recorded so that Advance sees the
  // change.
  alListenerf(AL_GAIN, 0);
  sentListenerGain_ = 0;
}

AudioOutput::~AudioOutput() {
  // Iterates over a copy because ReleaseVoice removes the source from sources_.
  for (AudioSource* source : std::vector<AudioSource*>(sources_)) source->ReleaseVoice();
  if (context_ == nullptr) return;
  Use();
  // Teardown order matters: the voices are gone, so the buffers can be deleted while the context
  // is current; then the context is released and destroyed, and the device is closed last.
  for (const ClipBuffer& entry : buffers_) alDeleteBuffers(1, &entry.buffer);
  alcMakeContextCurrent(nullptr);
  alcDestroyContext(AsContext(context_));
  alcCloseDevice(AsDevice(device_));
}

void AudioOutput::Use() const {
  if (context_ != nullptr && alcGetCurrentContext() != AsContext(context_)) alcMakeContextCurrent(AsContext(context_));
}

unsigned AudioOutput::CreateVoice() {
  Use();
  ALuint voice = 0;
  // Clears any earlier error, so the check below reports only on alGenSources.
  alGetError();
  alGenSources(1, &voice);
  if (alGetError() != AL_NO_ERROR) {
    Log::Warning("the sound mixer has no voice left");
    return 0;
  }
  alSourcei(voice, AL_SOURCE_RELATIVE, AL_TRUE);
  alSourcef(voice, AL_ROLLOFF_FACTOR, 0);
  return voice;
}

void AudioOutput::DestroyVoice(unsigned voice) {
  Use();
  const ALuint name = voice;
  alSourceStop(name);
  alSourcei(name, AL_BUFFER, 0);
  alDeleteSources(1, &name);
}

// Sources that play the same clip share one buffer. 0 is returned for a clip without samples, with
// more than two channels, or refused by OpenAL.
unsigned AudioOutput::BufferFor(AudioClip& clip) {
  for (const ClipBuffer& entry : buffers_) {
    if (entry.clip.Get() == &clip) return entry.buffer;
  }
  const auto& pcm = clip.Pcm();
  if (pcm.empty() || (clip.Channels() != 1 && clip.Channels() != 2)) return 0;
  Use();
  ALuint buffer = 0;
  alGetError();
  alGenBuffers(1, &buffer);
  alBufferData(buffer, clip.Channels() == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16, pcm.data(),
               static_cast<ALsizei>(pcm.size() * sizeof(std::int16_t)), clip.Frequency());
  if (alGetError() != AL_NO_ERROR) {
    Log::Warning("the sound mixer cannot take the clip " + clip.Name());
    alDeleteBuffers(1, &buffer);
    return 0;
  }
  buffers_.push_back({Handle<AudioClip>(&clip), buffer});
  return buffer;
}

// Has to run after the sources are synced: OpenAL refuses to delete a buffer still on a voice, and
// the entry would be dropped all the same, leaking the buffer.
void AudioOutput::ReleaseDeadBuffers() {
  // The voices of dead clips have let go of them in their Sync.
  std::erase_if(buffers_, [this](const ClipBuffer& entry) {
    if (entry.clip) return false;
    Use();
    alDeleteBuffers(1, &entry.buffer);
    return true;
  });
}

void AudioOutput::AddSource(AudioSource& source) { sources_.push_back(&source); }

void AudioOutput::RemoveSource(AudioSource& source) { std::erase(sources_, &source); }

// A count and not a flag, so disabling one of two listeners leaves the sound on.
void AudioOutput::ListenerEnabled(bool enabled) { listeners_ = std::max(0, listeners_ + (enabled ? 1 : -1)); }

void AudioOutput::SetListenerVolume(float volume) {
  listenerVolume_ = std::isnan(volume) ? 0.0f : std::clamp(volume, 0.0f, 1.0f);
}

void AudioOutput::StartRecording() {
  recorded_.clear();
  recording_ = true;
}

std::vector<float> AudioOutput::StopRecording() {
  recording_ = false;
  return std::exchange(recorded_, {});
}

void AudioOutput::Advance(double seconds) {
  // Written as a negation so that NaN is turned away too.
  if (!(seconds > 0)) return;
  renderedSeconds_ += seconds;
  // Rounds the running total, not each step, so errors do not add up. Steps of 1/70 s are 685.71
  // frames each and give 686, 685 and 686, together 2057; rounding each alone would give 2058.
  const auto due = static_cast<std::int64_t>(std::llround(renderedSeconds_ * kFrequency)) - rendered_;
  if (due <= 0) return;
  if (context_ == nullptr) {
    // Without a mixer a recording still gets silence of the right length.
    if (recording_) recorded_.insert(recorded_.end(), static_cast<std::size_t>(due * kChannels), 0.0f);
    rendered_ += due;
    return;
  }
  for (AudioSource* source : sources_) source->Sync();
  ReleaseDeadBuffers();
  Use();
  // Set only on a change: a listener set again makes the mixer recompute
  // every voice's parameters before its next render.
  const float listenerGain = listeners_ > 0 ? listenerVolume_ : 0.0f;
  if (listenerGain != sentListenerGain_) {
    alListenerf(AL_GAIN, listenerGain);
    sentListenerGain_ = listenerGain;
  }
  Render(due);
  // Clips that ended during the render have stopped their voices.
  for (AudioSource* source : sources_) source->ReadState();
}

// 10000 frames are rendered as 4096, 4096 and 1808, each frame taking two floats in scratch_.
void AudioOutput::Render(std::int64_t frames) {
  while (frames > 0) {
    const std::int64_t chunk = std::min(frames, kRenderChunk);
    scratch_.resize(static_cast<std::size_t>(chunk * kChannels));
    alcRenderSamplesSOFT(AsDevice(device_), scratch_.data(), static_cast<ALCsizei>(chunk));
    if (recording_) recorded_.insert(recorded_.end(), scratch_.begin(), scratch_.end());
    rendered_ += chunk;
    frames -= chunk;
  }
}

// --- WAV ---

namespace {

// Writes the low byte first whatever the machine's byte order: 48000 (0xBB80) in four bytes is 80
// BB 00 00.
void PutLittle(std::string& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

}  // namespace

std::string WriteWav(const std::filesystem::path& file, const std::vector<float>& samples, int channels,
                     int frequency) {
  if (channels <= 0 || frequency <= 0) return "a WAV file needs channels and a rate";
  const std::uint64_t dataBytes = samples.size() * 2;
  if (dataBytes > 0xFFFFFFF0u) return "the sound is too long for a WAV file";
  std::string out;
  out.reserve(44 + dataBytes);
  out += "RIFF";
  // The RIFF size leaves out its own first 8 bytes, so the 44-byte header counts as 36.
  PutLittle(out, static_cast<std::uint32_t>(36 + dataBytes), 4);
  out += "WAVEfmt ";
  PutLittle(out, 16, 4);
  PutLittle(out, 1, 2);  // PCM
  PutLittle(out, static_cast<std::uint32_t>(channels), 2);
  PutLittle(out, static_cast<std::uint32_t>(frequency), 4);
  // Bytes per second: 48000 Hz stereo gives 48000 * 2 * 2 = 192000. The next field is the size of
  // one frame, here 4.
  PutLittle(out, static_cast<std::uint32_t>(frequency * channels * 2), 4);
  PutLittle(out, static_cast<std::uint32_t>(channels * 2), 2);
  PutLittle(out, 16, 2);
  out += "data";
  PutLittle(out, static_cast<std::uint32_t>(dataBytes), 4);
  for (float sample : samples) {
    // Loud sources can add up beyond 1 because the limiter is off, and an unclamped value would
    // not fit 16 bits. After scaling, 1 becomes 32767, -1 becomes -32767 and 0.5 becomes 16384.
    const float clamped = std::isnan(sample) ? 0.0f : std::clamp(sample, -1.0f, 1.0f);
    const auto value = static_cast<std::int16_t>(std::lround(clamped * 32767.0f));
    PutLittle(out, static_cast<std::uint16_t>(value), 2);
  }
  return WriteFileAtomically(file, out);
}

}  // namespace engine
