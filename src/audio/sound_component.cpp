/*
 * Plays clips through named groups, each owning a fixed pool of agents with one AudioSource
 * apiece. A request enters at SoundComponent::PlaySound, finds its group in a process-wide
 * registry, and the group picks an idle or less important agent; the serial returned is the key by
 * which later stop, pause and resume calls find that agent again. Fades run as tasks on the agent,
 * and its per-frame update returns it to the idle state once its clip has ended. ApplyFields reads
 * the configuration and EnsureBuilt turns it into objects once, so the fields must be applied
 * first.
 */
#include "audio/sound_component.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

#include <fmt/format.h>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/object.h"
#include "engine/transform.h"

namespace Tarnwell {
namespace {

// Built groups by group name. Process-wide like the rest of the sound
// state; a group whose objects are gone reads as a dead handle.
std::map<std::string, engine::Handle<SoundGroupHelper>, std::less<>>& GroupRegistry() {
  // A local static is created on first use, so it does not depend on the initialisation order of
  // other globals. The transparent comparator lets a string_view be looked up without building a
  // string, and the ordered map makes GroupNames come out sorted.
  static std::map<std::string, engine::Handle<SoundGroupHelper>, std::less<>> groups;
  return groups;
}

// Bounds on what a scene's configuration may build.
constexpr std::size_t kMaxGroups = 64;

// The source's priority for an agent priority: higher agent priorities are
// more important, lower engine priorities are.
constexpr int kPriorityBase = 128;

}  // namespace

// --- agent ---

void SoundAgent::OnAwake() {
  // Play on awake is off so that the source stays silent until Play is called.
  engine::AudioSource* source = GetObject().AddComponent<engine::AudioSource>();
  source->SetPlayOnAwake(false);
  source->SetRolloffMode(engine::AudioRolloffMode::Custom);
  m_AudioSource = source;
}

// Reset clears the clip, so the clip test makes this run once per finished sound rather than on
// every frame of an idle agent.
void SoundAgent::OnUpdate() {
  // A sound that ended (or was stopped) gives its agent back. While the
  // application is paused sources do not play, which says nothing about them.
  if (!m_ApplicationPauseFlag && !IsPlaying() && Clip() != nullptr) Reset();
}

// A paused source counts as playing. Otherwise OnUpdate would reset it, ChooseAgent would hand it
// out as idle, and the group-wide resume would pass it over.
bool SoundAgent::IsPlaying() const {
  const engine::AudioSource* source = Source();
  return source != nullptr && (source->IsPlaying() || source->IsPaused());
}

// Also clears pausing_, so callers that need to know whether a pause was under way must test it
// before calling this. fadeTarget_ is left alone; each caller reads or clears it as needed.
void SoundAgent::StopFade() {
  if (fade_.Running()) StopTask(fade_);
  fade_ = {};
  pausing_ = false;
}

// Call StopFade first, as all callers here do: fade_ holds one task, and two running fades would
// both write the volume. pausing_ covers the time when a pause has been requested but the source
// is still sounding.
void SoundAgent::StartFade(float target, float duration, AfterFade after) {
  pausing_ = after == AfterFade::Pause;
  fade_ = StartTask(Fade(target, duration, after));
}

// Moves the volume in a straight line from its current value to the target, one step per frame.
// From 0.8 to 0 over 2 seconds, for example, the volume after 0.5 seconds is 0.8 - 0.8 * 0.25 =
// 0.6. What follows the last step depends on `after`.
engine::Task SoundAgent::Fade(float target, float duration, AfterFade after) {
  const float start = Volume();
  float elapsed = 0;
  while (elapsed < duration) {
    // Unscaled: a paused game still finishes its fades.
    elapsed += GetEngine().GetTime().UnscaledDeltaTime();
    // The cap at 1 keeps a long last frame from overshooting: 2.3 seconds elapsed of 2 still gives
    // exactly the target.
    SetVolume(start + (target - start) * std::min(1.0f, elapsed / duration));
    co_await engine::EndOfFrame();
  }
  // Reached directly when the duration is zero or less, since the loop is then skipped.
  SetVolume(target);
  // From here the source's own volume is the true level again, so a later Pause may read it from
  // there.
  fadeTarget_.reset();
  pausing_ = false;
  if (after == AfterFade::Stop) {
    if (engine::AudioSource* source = Source()) source->Stop();
    // Idle at once, at full volume again: nothing of the fade is left for
    // the next request that takes this agent.
    finishingFade_ = true;
    Reset();
    finishingFade_ = false;
  } else if (after == AfterFade::Pause) {
    // The source is now paused at volume 0; the level to return to is in m_VolumeWhenPause, which
    // Pause stored before the fade began.
    if (engine::AudioSource* source = Source()) source->Pause();
  }
}

// The clip, volume and other settings must be in place before this call, because the volume found
// on the source becomes the level a fade-in climbs to.
void SoundAgent::Play(float fadeInSeconds) {
  StopFade();
  fadeTarget_.reset();
  engine::AudioSource* source = Source();
  if (source == nullptr) return;
  source->Play();
  if (fadeInSeconds > 0) {
    // Read before the source is silenced: with volume 0.7 the source drops to 0 and the fade leads
    // back to 0.7.
    const float target = source->Volume();
    source->SetVolume(0);
    // Remembered so that a Pause in the middle of the fade-in stores the full level and not the
    // partial one reached so far.
    fadeTarget_ = target;
    StartFade(target, fadeInSeconds, AfterFade::Nothing);
  }
}

// With a fade the agent stays busy until the fade has ended, and only then is it reset; without
// one it is idle on return. Zero and negative times mean no fade, and an inactive object stops at
// once whatever the time.
void SoundAgent::Stop(float fadeOutSeconds) {
  StopFade();
  fadeTarget_.reset();
  engine::AudioSource* source = Source();
  if (source == nullptr) return;
  if (fadeOutSeconds > 0 && GetObject().ActiveInHierarchy()) {
    StartFade(0, fadeOutSeconds, AfterFade::Stop);
    return;
  }
  source->Stop();
  Reset();
}

void SoundAgent::Pause(float fadeOutSeconds) {
  engine::AudioSource* source = Source();
  // Pausing twice would take the silence of the first pause for the volume.
  if (source == nullptr || source->IsPaused() || pausing_) return;
  // If a fade-in towards 0.8 has only reached 0.2, this yields 0.8, so that Resume restores the
  // intended volume. It must be read before the fade and its target are cleared below.
  const float volume = fadeTarget_.value_or(source->Volume());
  StopFade();
  fadeTarget_.reset();
  m_VolumeWhenPause = volume;
  if (fadeOutSeconds > 0 && GetObject().ActiveInHierarchy()) {
    StartFade(0, fadeOutSeconds, AfterFade::Pause);
    return;
  }
  source->Pause();
}

// Does nothing unless the agent is paused or fading towards a pause. In the second case the source
// may never have been paused, and the fade-in starts from whatever volume the fade-out had
// reached.
void SoundAgent::Resume(float fadeInSeconds) {
  engine::AudioSource* source = Source();
  // pausing_ has to be tested before StopFade, which clears it.
  if (source == nullptr || !(source->IsPaused() || pausing_)) return;
  StopFade();
  source->UnPause();
  if (fadeInSeconds > 0) {
    fadeTarget_ = m_VolumeWhenPause;
    StartFade(m_VolumeWhenPause, fadeInSeconds, AfterFade::Nothing);
  } else {
    fadeTarget_.reset();
    SetVolume(m_VolumeWhenPause);
  }
}

// Puts the agent back in its idle state: no clip, default settings, at its parent's position.
// SerialId is kept until the next PlaySound overwrites it.
void SoundAgent::Reset() {
  // The fade that ends in a stop resets the agent from inside its own task.
  if (!finishingFade_) StopFade();
  GetTransform().SetLocalPosition({0, 0, 0});
  SetClip(nullptr);
  m_VolumeWhenPause = 0;
  fadeTarget_.reset();
  SetTime(0);
  SetMute(false);
  SetLoop(false);
  SetPriority(0);
  SetVolume(1);
  SetPitch(1);
  SetPanStereo(0);
  SetSpatialBlend(0);
  SetMaxDistance(100);
  SetDopplerLevel(1);
}

// A null clip is refused before anything changes, so an agent chosen for replacement carries on
// with its present sound.
bool SoundAgent::SetSoundAsset(engine::AudioClip* clip) {
  if (clip == nullptr) return false;
  SetClip(clip);
  return true;
}

void SoundAgent::SetWorldPosition(float x, float y, float z) { GetTransform().SetPosition({x, y, z}); }

float SoundAgent::Length() const {
  const engine::AudioClip* clip = Clip();
  return clip ? static_cast<float>(clip->Length()) : 0.0f;
}

// The properties map onto the source; an agent whose source is gone reads
// defaults and ignores writes.
#define TW_AGENT_PROPERTY(Type, Name, Getter, Setter, Fallback)        \
  Type SoundAgent::Name() const {                                      \
    const engine::AudioSource* source = Source();                      \
    return source ? source->Getter() : Fallback;                       \
  }                                                                    \
  void SoundAgent::Set##Name(Type value) {                             \
    if (engine::AudioSource* source = Source()) source->Setter(value); \
  }

// Each line gives the type, the agent's property name, the source's getter and setter, and the
// value read when the source is gone. The names may differ, as with Min3DDistance, which maps onto
// the source's MinDistance.
TW_AGENT_PROPERTY(float, Time, Time, SetTime, 0.0f)
TW_AGENT_PROPERTY(bool, Mute, Mute, SetMute, false)
TW_AGENT_PROPERTY(bool, Loop, Loop, SetLoop, false)
TW_AGENT_PROPERTY(float, Volume, Volume, SetVolume, 0.0f)
TW_AGENT_PROPERTY(float, Pitch, Pitch, SetPitch, 1.0f)
TW_AGENT_PROPERTY(float, PanStereo, PanStereo, SetPanStereo, 0.0f)
TW_AGENT_PROPERTY(float, SpatialBlend, SpatialBlend, SetSpatialBlend, 0.0f)
TW_AGENT_PROPERTY(float, MaxDistance, MaxDistance, SetMaxDistance, 100.0f)
TW_AGENT_PROPERTY(float, Min3DDistance, MinDistance, SetMinDistance, 1.0f)
TW_AGENT_PROPERTY(float, DopplerLevel, DopplerLevel, SetDopplerLevel, 1.0f)
TW_AGENT_PROPERTY(engine::AudioRolloffMode, RolloffMode, RolloffMode, SetRolloffMode, engine::AudioRolloffMode::Custom)
TW_AGENT_PROPERTY(float, ReverbZoneMix, ReverbZoneMix, SetReverbZoneMix, 1.0f)
TW_AGENT_PROPERTY(float, Spread, Spread, SetSpread, 0.0f)
TW_AGENT_PROPERTY(engine::AudioClip*, Clip, Clip, SetClip, nullptr)
TW_AGENT_PROPERTY(engine::AudioMixerGroup*, AudioMixerGroup, OutputAudioMixerGroup, SetOutputAudioMixerGroup, nullptr)
#undef TW_AGENT_PROPERTY

int SoundAgent::Priority() const {
  // The scale is mirrored around 128: agent priority 10 is stored on the source as 118 and reads
  // back as 10. Priority and SetPriority must stay inverses, because ChooseAgent compares the
  // values read back.
  const engine::AudioSource* source = Source();
  return source ? kPriorityBase - source->Priority() : 0;
}

void SoundAgent::SetPriority(int priority) {
  if (engine::AudioSource* source = Source()) source->SetPriority(kPriorityBase - priority);
}

// --- group ---

bool SoundGroupHelper::Init(float volume, int agentCount, bool avoidBeingReplacedBySamePriority, bool mute) {
  if (GetObject().Name().empty()) {
    engine::Log::Error("Sound group name is invalid.");
    return false;
  }
  m_Name = GetObject().Name();
  m_Volume = volume;
  m_AgentHelperCount = agentCount;
  m_AvoidBeingReplacedBySamePriority = avoidBeingReplacedBySamePriority;
  m_Mute = mute;
  // Empties the agent list, so agents have to be added after Init.
  m_SoundAgents.clear();
  return true;
}

void SoundGroupHelper::AddSoundAgentHelper(SoundAgent& agent) { m_SoundAgents.emplace_back(&agent); }

// Leaves out agents that have been destroyed. The result holds raw pointers and is meant for use
// at once, not for keeping.
std::vector<SoundAgent*> SoundGroupHelper::Agents() const {
  std::vector<SoundAgent*> agents;
  for (const auto& agent : m_SoundAgents) {
    if (agent) agents.push_back(agent.Get());
  }
  return agents;
}

// Takes the first idle agent if there is one, else the agent playing at the lowest priority below
// the request; null means the request is dropped. With agents playing at 5, 2 and 3, a request of
// priority 4 replaces the one at 2, while a request of priority 1 gets nothing.
SoundAgent* SoundGroupHelper::ChooseAgent(int priority) const {
  SoundAgent* candidate = nullptr;
  for (SoundAgent* agent : Agents()) {
    if (!agent->IsPlaying()) return agent;
    const int playing = agent->Priority();
    if (playing < priority) {
      // The strict comparison keeps the earliest agent when several share the lowest priority.
      if (candidate == nullptr || playing < candidate->Priority()) candidate = agent;
    } else if (!m_AvoidBeingReplacedBySamePriority && playing == priority && candidate == nullptr) {
      // An equal-priority agent is only a stopgap: for a request of 4 over agents at 4 and 2, the
      // first is noted here and the second then replaces it above.
      candidate = agent;
    }
  }
  return candidate;
}

bool SoundGroupHelper::PlaySound(int serialId, engine::AudioClip* clip, int priority, float volume, bool mute,
                                 bool loop, float fadeInSeconds) {
  SoundAgent* agent = ChooseAgent(priority);
  // Both failures return before the agent is touched, so a sound already playing on it is not
  // disturbed.
  if (agent == nullptr || !agent->SetSoundAsset(clip)) return false;
  // From now on the serial of a replaced sound matches nothing, so a late stop for it cannot hit
  // the new one.
  agent->SerialId = serialId;
  agent->SetTime(0);
  agent->SetMute(mute);
  agent->SetLoop(loop);
  agent->SetPriority(priority);
  // Must precede Play, which takes this value as the target of the fade-in.
  agent->SetVolume(volume);
  agent->SetPitch(1);
  agent->SetPanStereo(0);
  agent->SetSpatialBlend(0);
  agent->SetMaxDistance(100);
  agent->SetDopplerLevel(1);
  agent->Play(fadeInSeconds);
  return true;
}

SoundAgent* SoundGroupHelper::AgentOf(int serialId) const {
  // Serial ids start at 1, so the 0 of an agent never used matches nothing.
  if (serialId <= 0) return nullptr;
  for (SoundAgent* agent : Agents()) {
    if (agent->SerialId == serialId) return agent;
  }
  return nullptr;
}

// The result says whether an agent still carries the serial, not whether it was sounding; an agent
// keeps its serial after its sound ends, until it is used again.
bool SoundGroupHelper::StopSound(int serialId, float fadeOutSeconds) {
  SoundAgent* agent = AgentOf(serialId);
  if (agent) agent->Stop(fadeOutSeconds);
  return agent != nullptr;
}

bool SoundGroupHelper::PauseSound(int serialId, float fadeOutSeconds) {
  SoundAgent* agent = AgentOf(serialId);
  if (agent) agent->Pause(fadeOutSeconds);
  return agent != nullptr;
}

bool SoundGroupHelper::ResumeSound(int serialId, float fadeInSeconds) {
  SoundAgent* agent = AgentOf(serialId);
  if (agent) agent->Resume(fadeInSeconds);
  return agent != nullptr;
}

// Paused sounds count as playing and are stopped too.
void SoundGroupHelper::StopAllLoadedSounds(float fadeOutSeconds) {
  for (SoundAgent* agent : Agents()) {
    if (agent->IsPlaying()) agent->Stop(fadeOutSeconds);
  }
}

// Sounds already paused pass this test as well, but Pause itself ignores them, so their stored
// volume survives.
void SoundGroupHelper::PauseAllLoadedSounds(float fadeOutSeconds) {
  for (SoundAgent* agent : Agents()) {
    if (agent->IsPlaying()) agent->Pause(fadeOutSeconds);
  }
}

void SoundGroupHelper::ResumeAllLoadedSounds(float fadeInSeconds) {
  for (SoundAgent* agent : Agents()) {
    if (agent->IsPlaying()) agent->Resume(fadeInSeconds);
  }
}

// Reaches sounds that are playing or paused now. A sound started later takes the volume given in
// its own request.
void SoundGroupHelper::RefreshAllVolume(float volume) {
  for (SoundAgent* agent : Agents()) {
    if (agent->IsPlaying()) agent->RefreshVolume(volume);
  }
}

void SoundGroupHelper::RefreshAllMute(bool mute) {
  for (SoundAgent* agent : Agents()) {
    if (agent->IsPlaying()) agent->RefreshMute(mute);
  }
}

// --- component ---

std::vector<SoundGroup> SoundComponent::DefaultGroups() {
  // Music needs two agents: a cross-fade plays the old track out on one while
  // the new one comes in on the other.
  return {SoundGroup{.m_Name = "Music", .m_AgentHelperCount = 2},
          SoundGroup{.m_Name = "Sound", .m_AgentHelperCount = 8},
          SoundGroup{.m_Name = "UISound", .m_AgentHelperCount = 4}};
}

// Returns the cached component while it is alive and belongs to the current engine; otherwise
// searches all objects for the first one. While none exists, every call repeats the search.
SoundComponent* SoundComponent::Instance() {
  static engine::Handle<SoundComponent> s_instance;
  engine::Engine* engine = engine::Engine::Current();
  if (engine == nullptr) return nullptr;
  if (SoundComponent* known = s_instance.Get(); known && &known->GetEngine() == engine && !known->IsDestroying()) {
    return known;
  }
  // Cleared first, so that a search without a match returns null and not the outdated component.
  s_instance = nullptr;
  for (engine::Object* object : engine->AllObjects()) {
    if (object->IsDestroying()) continue;
    if (auto* found = object->GetComponent<SoundComponent>()) {
      s_instance = found;
      break;
    }
  }
  return s_instance.Get();
}

// Returns null, after logging, both for an unknown name and for a group whose object is gone.
// Callers then do nothing, and PlaySound returns -1.
SoundGroupHelper* SoundComponent::GetGroup(std::string_view group) {
  auto& groups = GroupRegistry();
  const auto found = groups.find(group);
  if (found == groups.end()) {
    // A name never registered is a script's typo: said clearly, never thrown.
    engine::Log::Error(fmt::format("Sound group '{}' does not exist.", group));
    return nullptr;
  }
  SoundGroupHelper* helper = found->second.Get();
  if (helper == nullptr || helper->IsDestroying()) {
    engine::Log::Error("Error when getting soundGroupHelper.");
    return nullptr;
  }
  return helper;
}

// Groups whose handle is dead are left out, so the operations over all groups do not log an error
// for each of them.
std::vector<std::string> SoundComponent::GroupNames() {
  std::vector<std::string> names;
  for (const auto& [name, helper] : GroupRegistry()) {
    if (helper) names.push_back(name);
  }
  return names;
}

int SoundComponent::PlaySound(std::string_view group, engine::AudioClip* clip, const SoundPlayOptions& options) {
  SoundGroupHelper* helper = GetGroup(group);
  if (helper == nullptr) return -1;
  // The number is taken before the outcome is known, so a dropped request uses one up: after
  // serial 6, a dropped request consumes 7 and the next sound gets 8.
  const int serial = ++m_Serial;
  // A dropped request says so: the caller must not keep a serial that plays nothing.
  const bool playing = helper->PlaySound(serial, clip, options.priority, options.volume, options.mute, options.loop,
                                         options.fadeInSeconds);
  return playing ? serial : -1;
}

void SoundComponent::StopSound(std::string_view group, int serialId, float fadeOutSeconds) {
  if (SoundGroupHelper* helper = GetGroup(group)) helper->StopSound(serialId, fadeOutSeconds);
}

void SoundComponent::PauseSound(std::string_view group, int serialId, float fadeOutSeconds) {
  if (SoundGroupHelper* helper = GetGroup(group)) helper->PauseSound(serialId, fadeOutSeconds);
}

void SoundComponent::ResumeSound(std::string_view group, int serialId, float fadeInSeconds) {
  if (SoundGroupHelper* helper = GetGroup(group)) helper->ResumeSound(serialId, fadeInSeconds);
}

void SoundComponent::StopGroupAll(std::string_view group, float fadeOutSeconds) {
  if (SoundGroupHelper* helper = GetGroup(group)) helper->StopAllLoadedSounds(fadeOutSeconds);
}

void SoundComponent::PauseGroupAll(std::string_view group, float fadeOutSeconds) {
  if (SoundGroupHelper* helper = GetGroup(group)) helper->PauseAllLoadedSounds(fadeOutSeconds);
}

void SoundComponent::ResumeGroupAll(std::string_view group, float fadeInSeconds) {
  if (SoundGroupHelper* helper = GetGroup(group)) helper->ResumeAllLoadedSounds(fadeInSeconds);
}

void SoundComponent::StopAll() {
  // The agents treat a fade time of -1 like 0: the change is immediate.
  for (const std::string& name : GroupNames()) StopGroupAll(name, -1);
}

void SoundComponent::PauseAll() {
  for (const std::string& name : GroupNames()) PauseGroupAll(name, -1);
}

void SoundComponent::ResumeAll() {
  for (const std::string& name : GroupNames()) ResumeGroupAll(name, -1);
}

void SoundComponent::SetSoundVolume(std::string_view group, float volume) {
  if (SoundGroupHelper* helper = GetGroup(group)) helper->RefreshAllVolume(volume);
}

void SoundComponent::SetSoundMute(std::string_view group, bool mute) {
  if (SoundGroupHelper* helper = GetGroup(group)) helper->RefreshAllMute(mute);
}

void SoundComponent::OnAwake() { m_AudioListener = GetObject().AddComponent<engine::AudioListener>(); }

void SoundComponent::OnEnable() {
  // The callback captures this component, so OnDisable must remove it by the stored id.
  sceneLoaded_ = GetEngine().AddSceneLoadedListener([this](const std::string&) { OnSceneLoaded(); });
}

void SoundComponent::OnDisable() {
  GetEngine().RemoveSceneLoadedListener(sceneLoaded_);
  sceneLoaded_ = 0;
}

// Counts this component's own listener too, even while it is switched off. Alone, the count is 1
// and it is enabled; with a scene's listener it is 2 and it is disabled; once a later scene loads
// without one, it is enabled again.
void SoundComponent::OnSceneLoaded() {
  // A scene that brings its own listener hears through it; two listeners
  // would each hear everything.
  int listeners = 0;
  for (engine::Object* object : GetEngine().AllObjects()) {
    if (object->IsDestroying()) continue;
    for (engine::Component* component : object->Components()) {
      if (dynamic_cast<engine::AudioListener*>(component) != nullptr) ++listeners;
    }
  }
  if (engine::AudioListener* own = m_AudioListener.Get()) own->SetEnabled(listeners < 2);
}

// Builds the groups once; later calls return immediately. It resets the shared volumes, mutes and
// pitch, so saved settings have to be applied afterwards.
void SoundComponent::EnsureBuilt() {
  if (built_) return;
  built_ = true;
  // These values are static and would otherwise carry over from an earlier component in the same
  // process.
  AudioPitch = 1;
  GlobalVolume = GlobalMusicVolume = GlobalSoundsVolume = GlobalUISoundsVolume = 1;
  GlobalMute = GlobalMusicMute = GlobalSoundsMute = GlobalUISoundsMute = false;
  if (!m_InstanceRoot) {
    engine::Object* root = GetEngine().CreateObject("Sound Instances", &GetTransform());
    root->GetTransform().SetLocalScale({1, 1, 1});
    m_InstanceRoot = root;
  }
  for (const SoundGroup& group : m_SoundGroups) {
    AddSoundGroup(group.m_Name, group.m_AvoidBeingReplacedBySamePriority, group.m_Mute, group.m_Volume,
                  group.m_AgentHelperCount);
  }
  // This object outlives the scene that created it, which is why OnSceneLoaded has to weigh each
  // new scene's listeners against its own.
  GetObject().SetSurvivesSceneLoads(true);
}

bool SoundComponent::AddSoundGroup(const std::string& name, bool avoidBeingReplacedBySamePriority, bool mute,
                                   float volume, int agentCount) {
  // A group added before the component is built triggers the build, so the configured groups are
  // registered ahead of it.
  if (!m_InstanceRoot) EnsureBuilt();
  engine::Object* object =
      GetEngine().CreateObject(fmt::format("Sound Group - {}", name), &m_InstanceRoot->GetTransform());
  object->GetTransform().SetLocalScale({1, 1, 1});
  auto* helper = object->AddComponent<SoundGroupHelper>();
  // Init takes its name from the object, so the helper's own name is \"Sound Group - Music\" while
  // the registry key is plain \"Music\".
  helper->Init(volume, agentCount, avoidBeingReplacedBySamePriority, mute);
  if (m_AudioMixer) {
    // A group is routed to the mixer path of its own name, such as \"Master/Music\", then to
    // \"Master\", and to no mixer group if neither exists. This has to be settled before the
    // agents are created, because they fall back on it.
    auto matches = m_AudioMixer->FindMatchingGroups("Master/" + name);
    if (matches.empty()) matches = m_AudioMixer->FindMatchingGroups("Master");
    helper->SetAudioMixerGroup(matches.empty() ? nullptr : matches.front());
  }
  // Bounded: a damaged configuration must not build a million objects.
  const int count = std::clamp(agentCount, 0, 256);
  // A count of -3 creates no agents and a count of 1000 creates 256.
  for (int i = 0; i < count; ++i) AddSoundAgentHelper(name, *helper, i);
  auto& groups = GroupRegistry();
  if (const auto found = groups.find(name); found != groups.end() && found->second) {
    engine::Log::Error(fmt::format("Sound group '{}' is registered twice.", name));
    return true;
  }
  // Also replaces an entry whose handle is dead, so a name can be registered again after its
  // former group was destroyed.
  groups[name] = helper;
  return true;
}

bool SoundComponent::AddSoundAgentHelper(const std::string& groupName, SoundGroupHelper& group, int index) {
  engine::Object* object =
      GetEngine().CreateObject(fmt::format("Sound Agent Helper - {} - {}", groupName, index), &group.GetTransform());
  object->GetTransform().SetLocalScale({1, 1, 1});
  auto* agent = object->AddComponent<SoundAgent>();
  if (m_AudioMixer) {
    // An agent may have a mixer path of its own, such as \"Master/Music/0\"; without one it shares
    // its group's.
    const auto matches = m_AudioMixer->FindMatchingGroups(fmt::format("Master/{}/{}", groupName, index));
    agent->SetAudioMixerGroup(matches.empty() ? group.AudioMixerGroup() : matches.front());
  }
  // The order of adding is the order in which ChooseAgent looks for an idle agent.
  group.AddSoundAgentHelper(*agent);
  return true;
}

namespace {

// A field of the scene's configuration, or the fallback when it is missing
// or of another type.
template <class V>
V FieldOr(const nlohmann::json& record, const char* name, V fallback) {
  const auto found = record.find(name);
  if (found == record.end()) return fallback;
  if constexpr (std::is_same_v<V, std::string>) {
    return found->is_string() ? found->template get<std::string>() : fallback;
  } else if constexpr (std::is_same_v<V, bool>) {
    return found->is_boolean() ? found->template get<bool>() : fallback;
  } else {
    if (!found->is_number()) return fallback;
    // Read as a double and limited to a million either way before the cast, since converting an
    // out-of-range double to int is undefined. For an int field, 1e12 becomes 1000000 and 2.9
    // becomes 2.
    const double value = found->template get<double>();
    // Clamping would let a NaN through, so it is caught here.
    if (!std::isfinite(value)) return fallback;
    return static_cast<V>(std::clamp(value, -1e6, 1e6));
  }
}

}  // namespace

// Only records the configuration; EnsureBuilt creates the objects, and fields applied after it do
// not rebuild the groups. A missing list leaves the present one as it is.
void SoundComponent::ApplyFields(const nlohmann::json& fields) {
  Component::ApplyFields(fields);
  if (!fields.is_object()) return;
  if (const auto groups = fields.find("groups"); groups != fields.end() && groups->is_array()) {
    // The list is replaced as a whole, so an empty array leaves no configured groups.
    m_SoundGroups.clear();
    for (const nlohmann::json& entry : *groups) {
      if (!entry.is_object()) continue;
      if (m_SoundGroups.size() >= kMaxGroups) {
        engine::Log::Error(fmt::format("SoundComponent: more than {} sound groups; the rest are left out", kMaxGroups));
        break;
      }
      SoundGroup group;
      group.m_Name = FieldOr<std::string>(entry, "name", {});
      group.m_AvoidBeingReplacedBySamePriority = FieldOr(entry, "avoidBeingReplacedBySamePriority", false);
      group.m_Mute = FieldOr(entry, "mute", false);
      group.m_Volume = FieldOr(entry, "volume", 1.0f);
      group.m_AgentHelperCount = FieldOr(entry, "agentHelperCount", 1);
      m_SoundGroups.push_back(std::move(group));
    }
  }
  if (const auto mixer = fields.find("mixerGroups"); mixer != fields.end() && mixer->is_array()) {
    auto made = std::make_shared<engine::AudioMixer>();
    std::size_t added = 0;
    for (const nlohmann::json& path : *mixer) {
      if (added == kMaxGroups * 4) break;  // a mixer larger than any game's is a damaged scene
      // Only paths the mixer accepts count towards the limit of 64 * 4 = 256; entries that are not
      // strings are skipped.
      if (path.is_string() && made->AddGroup(path.get<std::string>())) ++added;
    }
    // The mixer is filled first and put in place afterwards, so an earlier one is replaced and not
    // added to.
    m_AudioMixer = std::move(made);
  }
}

}  // namespace Tarnwell
