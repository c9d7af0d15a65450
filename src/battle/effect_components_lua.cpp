// The effect components as the scripts reach them.

#include <string>

#include "battle/battle_lua.h"
#include "battle/effect_components.h"
#include "engine/transform.h"
#include "lua/binding.h"

namespace {

using engine::Handle;
using engine::Transform;

// Binds the two arc components. The fields are bound as member pointers, so a script writes
// straight into the object with no setter to check the value; Step and ApplyFields are not offered
// to scripts.
void RegisterArcLua(lua::State& state) {
  lua::ClassBuilder<BeizerLine>(state, "BeizerLine")
      .Inherits<engine::Component>()
      .Field("_detail", &BeizerLine::_detail)
      .Field("_StartPos", &BeizerLine::_StartPos)
      .Field("_EndPos", &BeizerLine::_EndPos)
      .Field("_hight", &BeizerLine::_hight)
      .Field("_lineRender", &BeizerLine::_lineRender)
      .Field("_linePosList", &BeizerLine::_linePosList)
      .Field("meshOffsetVec", &BeizerLine::meshOffsetVec)
      .Field("offsetXSpeed", &BeizerLine::offsetXSpeed)
      .Field("offsetYSpeed", &BeizerLine::offsetYSpeed)
      .Field("loopDelay", &BeizerLine::loopDelay)
      .Field("curMaxOffsetXTime", &BeizerLine::curMaxOffsetXTime)
      .Field("curMaxOffsetYTime", &BeizerLine::curMaxOffsetYTime);
  // Enabling or disabling the component forgets target and start, so a script has to set them
  // after it shows the effect, not before.
  lua::ClassBuilder<UVChainLightning>(state, "UVChainLightning")
      .Inherits<engine::Component>()
      .Field("target", &UVChainLightning::target)
      .Field("start", &UVChainLightning::start)
      .Field("mStartPos", &UVChainLightning::mStartPos)
      .Field("mEndPos", &UVChainLightning::mEndPos)
      .Field("yOffset_Start", &UVChainLightning::yOffset_Start)
      .Field("yOffset_End", &UVChainLightning::yOffset_End)
      .Field("mOffsetStartPos", &UVChainLightning::mOffsetStartPos)
      .Field("mOffsetEndPos", &UVChainLightning::mOffsetEndPos)
      .Field("_lineRender", &UVChainLightning::_lineRender)
      .Field("_linePosList", &UVChainLightning::_linePosList);
}

void RegisterParticleLua(lua::State& state) {
  // StartLine goes through a lambda because scripts hold a handle while the method takes a raw
  // pointer; the handle is resolved at the moment of the call.
  lua::ClassBuilder<ParticleLine>(state, "ParticleLine")
      .Inherits<engine::Component>()
      .Field("LineRenderers", &ParticleLine::LineRenderers)
      .Field("Attack", &ParticleLine::Attack)
      .Field("Target", &ParticleLine::Target)
      .Field("isLine", &ParticleLine::isLine)
      .Method("StartLine", [](ParticleLine& line, Handle<Transform> target) { line.StartLine(target.Get()); })
      .Method("EndLine", &ParticleLine::EndLine);
  // Writing p_SimulationSpeed or p_UseUnscaledTime only stores the value;
  // SetParticleSpeedAndScaled and ResetParticle are the calls that act on the effect.
  lua::ClassBuilder<ParticleTimeController>(state, "ParticleTimeController")
      .Inherits<engine::Component>()
      .Field("ParticleSystems", &ParticleTimeController::ParticleSystems)
      .Field("Animators", &ParticleTimeController::Animators)
      .Field("p_SimulationSpeed", &ParticleTimeController::p_SimulationSpeed)
      .Field("p_UseUnscaledTime", &ParticleTimeController::p_UseUnscaledTime)
      .Method("SetParticleSpeedAndScaled", &ParticleTimeController::SetParticleSpeedAndScaled)
      .Method("ResetParticle", &ParticleTimeController::ResetParticle);
  // Scripts can only pick a key; the table of keys and targets is not bound.
  lua::ClassBuilder<ParticleSwitch>(state, "ParticleSwitch")
      .Inherits<engine::Component>()
      .Method("SwitchTarget", &ParticleSwitch::SwitchTarget);
  // Play1 and Play2 both run the same PlayClip, so either gives the same result.
  lua::ClassBuilder<ParticleGuide>(state, "ParticleGuide")
      .Inherits<engine::Component>()
      .Method("Play", &ParticleGuide::Play)
      .Method("Play1", &ParticleGuide::Play1)
      .Method("Play2", &ParticleGuide::Play2);
  // Registered without its namespace, so scripts say WarnningEffectAC. The action type is a
  // Property that passes a plain int, since the member is an enum class.
  lua::ClassBuilder<Tarnwell::WarnningEffectAC>(state, "WarnningEffectAC")
      .Inherits<engine::Component>()
      .Field("mFromV3", &Tarnwell::WarnningEffectAC::mFromV3)
      .Field("mToV3", &Tarnwell::WarnningEffectAC::mToV3)
      .Field("mFromV2", &Tarnwell::WarnningEffectAC::mFromV2)
      .Field("mToV2", &Tarnwell::WarnningEffectAC::mToV2)
      .Field("mActionTime", &Tarnwell::WarnningEffectAC::mActionTime)
      .Property(
          "mEffectActionsType",
          [](const Tarnwell::WarnningEffectAC& w) { return static_cast<int>(w.mEffectActionsType); },
          [](Tarnwell::WarnningEffectAC& w, int type) {
            // Numbers outside 0 to 3 are ignored: after 2, writing 7 leaves EMoveTo in place, so a
            // script cannot store a value the enum has no name for.
            if (type >= 0 && type <= 3) w.mEffectActionsType = static_cast<Tarnwell::EffectActionsType>(type);
          })
      .Method("PlayAction", &Tarnwell::WarnningEffectAC::PlayAction);
}

}  // namespace

// Both halves go into the same state, and neither refers to a class the other binds.
void RegisterEffectComponentsLua(lua::State& state) {
  RegisterArcLua(state);
  RegisterParticleLua(state);
}
