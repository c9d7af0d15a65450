// The effect components: arcs, lightning, beams, time switching, warning
// actions and the scripts' particle helpers.

#include "battle/effect_components.h"

#include <cmath>
#include <string>

#include "engine/engine.h"
#include "engine/field_values.h"
#include "engine/time.h"
#include "tween/material_tweens.h"
#include "tween/transform_tweens.h"

using engine::Vector2;
using engine::Vector3;

namespace {

constexpr const char* kMainTex = "_MainTex";

// Only a time scale of exactly 0 counts as frozen; in slow motion the arcs keep updating.
bool GameIsFrozen(const engine::Component& component) { return component.GetEngine().GetTime().TimeScale() == 0; }

// The first line renderer of the object, the default of both arcs.
engine::Handle<engine::LineRenderer> OwnLine(engine::Component& component) {
  return engine::Handle<engine::LineRenderer>(component.GetObject().GetComponent<engine::LineRenderer>());
}

void ShowPoints(const engine::Handle<engine::LineRenderer>& line, const std::vector<Vector3>& points) {
  // The handle is resolved at each call, so an object without a line, or one whose line is gone,
  // is simply skipped.
  if (engine::LineRenderer* renderer = line.Get()) renderer->SetPositions(points);
}

template <class T>
std::vector<engine::Handle<T>> HandlesBelow(const engine::Object& object) {
  std::vector<engine::Handle<T>> found;
  for (T* component : object.GetComponentsInChildren<T>(true)) found.emplace_back(component);
  return found;
}

// Scrolls one axis of a texture offset; past +-1 for longer than `delay`
// both the offset and its time past the limit go back to 0.
void ScrollAxis(float& offset, float& timePast, float speed, float delay, float dt) {
  // An axis at speed 0 keeps its offset and timer. For speed 2, frames of 0.25 s and a delay of
  // 0.3 s, the offset goes 0.5, 1, 1.5; only the third frame is past the limit and counts 0.25 s.
  // The fourth brings the count to 0.5 s, and both values return to 0.
  if (speed == 0) return;
  offset += dt * speed;
  // Checked once a frame: a loop here would never end on a frame of 0 s.
  if (std::fabs(offset) > 1) {
    timePast += dt;
    if (timePast > delay) {
      offset = 0;
      timePast = 0;
    }
  }
}

}  // namespace

// Samples the quadratic Bezier at t = 1/n, 2/n and so on up to 1, so the last point is p2 and p0
// itself is not in the list. For n = 4 the first point weighs p0, p1 and p2 by 0.5625, 0.375 and
// 0.0625. An n below 1 gives an empty list.
std::vector<Vector3> ArcPoints(Vector3 p0, Vector3 p1, Vector3 p2, int n) {
  std::vector<Vector3> points;
  if (n < 1) return points;
  points.reserve(static_cast<std::size_t>(n));
  for (int i = 1; i <= n; ++i) {
    const float t = static_cast<float>(i) / static_cast<float>(n);
    const float u = 1 - t;
    points.push_back(p0 * (u * u) + p1 * (2 * u * t) + p2 * (t * t));
  }
  return points;
}

// ---- BeizerLine ----

int BeizerLine::PointCount(int detail) {
  // The upper limit bounds the points computed per frame. A detail below 2 becomes 1, for which
  // ArcPoints gives just the end position.
  const int limited = detail > kMaxDetail ? kMaxDetail : detail;
  return limited < 2 ? 1 : limited;
}

void BeizerLine::ApplyFields(const nlohmann::json& fields) {
  Component::ApplyFields(fields);
  const engine::FieldValues values(*this, fields);
  values.Read("_detail", _detail);
  values.Read("_StartPos", _StartPos);
  values.Read("_EndPos", _EndPos);
  values.Read("_hight", _hight);
  values.Read("offsetXSpeed", offsetXSpeed);
  values.Read("offsetYSpeed", offsetYSpeed);
  values.Read("loopDelay", loopDelay);
}

void BeizerLine::OnAwake() {
  // A line renderer assigned beforehand is kept; the object's own one is only the fallback.
  if (!_lineRender) _lineRender = OwnLine(*this);
}

void BeizerLine::ClearLine() {
  _linePosList.clear();
  ShowPoints(_lineRender, _linePosList);
}

void BeizerLine::OnUpdate() {
  // While frozen, the last arc stays on screen and the scroll timers stand still.
  if (GameIsFrozen(*this)) return;
  Step(GetEngine().GetTime().DeltaTime());
}

void BeizerLine::Step(float dt) {
  // The limited value is written back to the field, so a detail out of range does not survive the
  // first step.
  _detail = PointCount(_detail);
  // _hight is the control point's own y, not a rise added to the ends. With both ends at y = 0 and
  // _hight 4, the arc peaks at 2.
  const Vector3 control{(_StartPos.x + _EndPos.x) / 2, _hight, (_StartPos.z + _EndPos.z) / 2};
  _linePosList = ArcPoints(_StartPos, control, _EndPos, _detail);
  ShowPoints(_lineRender, _linePosList);
  ScrollTexture(dt);
}

void BeizerLine::ScrollTexture(float dt) {
  engine::LineRenderer* line = _lineRender.Get();
  // Returning before the offsets advance means scrolling resumes where it stopped once a line with
  // a material is present.
  if (line == nullptr || line->Materials().empty()) return;
  ScrollAxis(meshOffsetVec.x, curMaxOffsetXTime, offsetXSpeed, loopDelay, dt);
  ScrollAxis(meshOffsetVec.y, curMaxOffsetYTime, offsetYSpeed, loopDelay, dt);
  line->GetMaterial().SetTextureOffset(kMainTex, {meshOffsetVec.x, meshOffsetVec.y});
}

// ---- UVChainLightning ----

void UVChainLightning::ApplyFields(const nlohmann::json& fields) {
  Component::ApplyFields(fields);
  const engine::FieldValues values(*this, fields);
  values.Read("mStartPos", mStartPos);
  values.Read("mEndPos", mEndPos);
  values.Read("yOffset_Start", yOffset_Start);
  values.Read("yOffset_End", yOffset_End);
  values.Read("mOffsetStartPos", mOffsetStartPos);
  values.Read("mOffsetEndPos", mOffsetEndPos);
}

void UVChainLightning::OnAwake() {
  if (!_lineRender) _lineRender = OwnLine(*this);
}

void UVChainLightning::Reset() {
  // Letting go of both transforms keeps a reused effect from following the previous pair; the ends
  // then come from mStartPos and mEndPos until new ones are set.
  target = nullptr;
  start = nullptr;
  _linePosList.clear();
  ShowPoints(_lineRender, _linePosList);
}

void UVChainLightning::OnUpdate() {
  if (!GameIsFrozen(*this)) Step();
}

void UVChainLightning::Step() {
  const Vector3 up = Vector3{0, 1, 0};
  // Each end is chosen on its own: a set transform is followed every frame with its height and
  // offset added, while the fixed position is used exactly as it stands. One end can therefore
  // follow a unit while the other stays put.
  const Vector3 end = target ? target->Position() + up * yOffset_End + mOffsetEndPos : mEndPos;
  const Vector3 begin = start ? start->Position() + up * yOffset_Start + mOffsetStartPos : mStartPos;
  // The control point stands above the middle at the sum of both heights.
  const Vector3 control{(end.x + begin.x) / 2, end.y + begin.y + kArcHeight, (end.z + begin.z) / 2};
  _linePosList = ArcPoints(begin, control, end, kPoints);
  ShowPoints(_lineRender, _linePosList);
}

// ---- ParticleLine ----

void ParticleLine::OnAwake() {
  if (LineRenderers.empty()) LineRenderers = HandlesBelow<engine::LineRenderer>(GetObject());
}

void ParticleLine::StartLine(engine::Transform* lineTarget) {
  // The parent is taken at this moment, so the effect must already hang under the attacker.
  // Without a parent, Attack is empty and UpdateLine draws nothing.
  Attack = GetTransform().Parent();
  Target = lineTarget;
  isLine = true;
}

void ParticleLine::EndLine() {
  isLine = false;
  Attack = nullptr;
  Target = nullptr;
}

void ParticleLine::UpdateLine() {
  // If either end is missing, the lines are left with the points they last had.
  if (!isLine || !Attack || !Target) return;
  const Vector3 from = Target->Position();
  const Vector3 to = Attack->Position();
  for (const engine::Handle<engine::LineRenderer>& handle : LineRenderers) {
    engine::LineRenderer* line = handle.Get();
    if (line == nullptr) continue;
    // Both points must exist before they are set by index; the count is written only when it
    // differs.
    if (line->PositionCount() != 2) line->SetPositionCount(2);
    line->SetPosition(0, from);
    line->SetPosition(1, to);
  }
}

// ---- ParticleTimeController ----

void ParticleTimeController::ApplyFields(const nlohmann::json& fields) {
  Component::ApplyFields(fields);
  const engine::FieldValues values(*this, fields);
  values.Read("p_SimulationSpeed", p_SimulationSpeed);
  values.Read("p_UseUnscaledTime", p_UseUnscaledTime);
  // The loaded pair is remembered so that OnDisable can tell whether the effect was switched
  // since.
  m_initSpeed = p_SimulationSpeed;
  m_initUnScaled = p_UseUnscaledTime;
}

void ParticleTimeController::OnAwake() {
  if (ParticleSystems.empty()) ParticleSystems = HandlesBelow<engine::ParticleSystem>(GetObject());
  if (Animators.empty()) Animators = HandlesBelow<engine::Animator>(GetObject());
}

void ParticleTimeController::SetParticleSpeedAndScaled(bool isUnscale, float speed) {
  // Repeating the present pair costs nothing, which holds only as long as the two fields match
  // what the systems really run at. Any new code that changes the systems must change the fields
  // too.
  if (isUnscale == p_UseUnscaledTime && speed == p_SimulationSpeed) return;
  p_UseUnscaledTime = isUnscale;
  p_SimulationSpeed = speed;
  Apply();
}

void ParticleTimeController::ResetParticle() {
  // The remembered pair follows what the systems now run at; otherwise a
  // pooled effect reset here would refuse the next switch to the pair it
  // had before.
  p_UseUnscaledTime = false;
  p_SimulationSpeed = 1;
  Apply();
}

void ParticleTimeController::Apply() {
  for (const engine::Handle<engine::ParticleSystem>& handle : ParticleSystems) {
    if (engine::ParticleSystem* particles = handle.Get()) {
      particles->useUnscaledTime = p_UseUnscaledTime;
      particles->simulationSpeed = p_SimulationSpeed;
    }
  }
  // Animators get the same switch as the particles, so both parts of an effect stay in step.
  for (const engine::Handle<engine::Animator>& handle : Animators) {
    if (engine::Animator* animator = handle.Get()) {
      animator->SetUpdateMode(p_UseUnscaledTime ? engine::AnimatorUpdateMode::UnscaledTime
                                                : engine::AnimatorUpdateMode::Normal);
      animator->SetSpeed(p_SimulationSpeed);
    }
  }
}

void ParticleTimeController::OnDisable() {
  // An effect still at its loaded pair is left untouched; the others go to scaled time at speed 1.
  if (p_UseUnscaledTime != m_initUnScaled || p_SimulationSpeed != m_initSpeed) ResetParticle();
}

// ---- ParticleSwitch ----

void ParticleSwitch::ApplyFields(const nlohmann::json& fields) {
  Component::ApplyFields(fields);
  const engine::FieldValues values(*this, fields);
  const nlohmann::json* list = values.Raw("ParticleSwitchDatas");
  // Without a list in the data, the present entries stay. A value that is not a list is reported
  // and also changes nothing, because the clearing comes after both checks.
  if (list == nullptr) return;
  if (!list->is_array()) {
    values.Problem("ParticleSwitchDatas", "is not a list");
    return;
  }
  ParticleSwitchDatas.clear();
  for (const nlohmann::json& entry : *list) {
    const engine::FieldValues data(*this, entry);
    ParticleSwitchData read;
    data.Read("Key", read.Key);
    read.Target = data.Reference("Target");
    ParticleSwitchDatas.push_back(read);
  }
}

// Works as a selector: with keys 1, 2 and 2, key 2 turns the first target off and the other two
// on, and a key found nowhere turns all of them off. Where one target is listed twice, the later
// entry decides.
void ParticleSwitch::SwitchTarget(int key) {
  for (const ParticleSwitchData& data : ParticleSwitchDatas) {
    if (engine::Object* target = data.Target.Get()) target->SetActive(data.Key == key);
  }
}

// ---- ParticleGuide ----

namespace {
constexpr const char* kIceKeyword = "_ENABLEDICE_ON";
constexpr engine::Color kIceColor{1, 0, 0, 1};
constexpr engine::Color kMaskColor{0, 0.85f, 0, 1};
constexpr engine::Color kShadowColor{0, 0, 0, 0.79f};
constexpr float kClipOpen = 10;
constexpr float kClipShut = -10;

// A colour tween followed by one back to white.
void ColorThenWhite(const std::shared_ptr<engine::Material>& material, const std::string& property,
                    engine::Color color) {
  // The callback holds the material weakly, so waiting for the first tween does not keep it alive;
  // if it is gone by then, the second tween is not started.
  std::weak_ptr<engine::Material> weak = material;
  tween::ColorTo(material, property, color, ParticleGuide::kColorSeconds).OnComplete([weak, property] {
    if (std::shared_ptr<engine::Material> alive = weak.lock()) {
      tween::ColorTo(alive, property, engine::Color::White(), ParticleGuide::kBackSeconds);
    }
  });
}
}  // namespace

// Play, PlayClip and OnDisable work on this list alone, so it has to be filled before they can
// have an effect. The list shares ownership of the materials, and collecting again replaces it.
void ParticleGuide::CollectMaterials() {
  materials_.clear();
  for (engine::SkinnedMeshRenderer* renderer : GetObject().GetComponentsInChildren<engine::SkinnedMeshRenderer>(true)) {
    for (const std::shared_ptr<engine::Material>& material : renderer->Materials()) materials_.push_back(material);
  }
}

void ParticleGuide::Play() {
  // Set so that OnDisable undoes the ice look; the clip has its own flag, as either can be played
  // without the other.
  playedIce_ = true;
  for (const std::shared_ptr<engine::Material>& material : materials_) {
    material->EnableKeyword(kIceKeyword);
    material->SetFloat("_EnabledIce", 1);
    ColorThenWhite(material, "_IceColor", kIceColor);
    ColorThenWhite(material, "_MaskColor", kMaskColor);
  }
}

void ParticleGuide::PlayClip() {
  playedClip_ = true;
  for (const std::shared_ptr<engine::Material>& material : materials_) {
    tween::FloatTo(material, "_Clip", kClipShut, kClipSeconds);
  }
}

// Stops tweens of one kind on the collected materials, whatever property they drive, and leaves
// the other kind running. That lets the ice and clip resets stay independent.
void ParticleGuide::KillTweens(int kind) {
  for (const std::shared_ptr<engine::Material>& material : materials_) {
    tween::Manager::Default().KillKind(tween::TargetOf(*material), kind);
  }
}

void ParticleGuide::OnDisable() {
  if (playedIce_) {
    // Stopped before the colours are cleared, since a running colour tween would paint over them
    // again.
    KillTweens(tween::Kind(tween::MaterialTweenKind::Color));
    for (const std::shared_ptr<engine::Material>& material : materials_) {
      material->DisableKeyword(kIceKeyword);
      material->SetFloat("_EnabledIce", 0);
      material->SetColor("_IceColor", engine::Color::Clear());
      material->SetColor("_MaskColor", engine::Color::Clear());
    }
  }
  if (playedClip_) {
    // A clip tween still running would write over the reset next frame.
    KillTweens(tween::Kind(tween::MaterialTweenKind::Float));
    for (const std::shared_ptr<engine::Material>& material : materials_) {
      material->SetFloat("_Clip", kClipOpen);
      material->SetColor("_ShadowColor", kShadowColor);
    }
  }
  playedIce_ = false;
  playedClip_ = false;
}

// ---- WarnningEffectAC ----

namespace Tarnwell {

void WarnningEffectAC::ApplyFields(const nlohmann::json& fields) {
  Component::ApplyFields(fields);
  const engine::FieldValues values(*this, fields);
  // Read as an int bounded to 0 to 3 and starting from the present type, then cast, because the
  // enum is stored as a number.
  int type = static_cast<int>(mEffectActionsType);
  values.Read("mEffectActionsType", type, 0, 3);
  mEffectActionsType = static_cast<EffectActionsType>(type);
  values.Read("mFromV3", mFromV3);
  values.Read("mToV3", mToV3);
  values.Read("mFromV2", mFromV2);
  values.Read("mToV2", mToV2);
  values.Read("mActionTime", mActionTime);
}

void WarnningEffectAC::OnAwake() { mMeshRenderers = HandlesBelow<engine::MeshRenderer>(GetObject()); }

void WarnningEffectAC::SetTextureOffset(Vector2 offset) {
  for (const engine::Handle<engine::MeshRenderer>& handle : mMeshRenderers) {
    engine::MeshRenderer* renderer = handle.Get();
    if (renderer == nullptr) continue;
    for (const std::shared_ptr<engine::Material>& material : renderer->Materials()) {
      material->SetTextureOffset(kMainTex, offset);
    }
  }
}

void WarnningEffectAC::PlayAction(float seconds) {
  // Shown again within its time, the warning starts over instead of two
  // tweens fighting over one value.
  action_.Kill();
  // The caller's duration replaces the one loaded from the data.
  mActionTime = seconds;
  engine::Transform& transform = GetTransform();
  switch (mEffectActionsType) {
    case EffectActionsType::EScaleTo: action_ = tween::ScaleFromTo(transform, mFromV3, mToV3, mActionTime); break;
    case EffectActionsType::EMoveTo:
      action_ = tween::MoveFromTo(transform, mFromV3, mToV3, mActionTime, tween::Space::Local);
      break;
    case EffectActionsType::ETextureOffsetTo: {
      // With nothing to scroll no tween is made, and the previous one has already been stopped.
      if (mMeshRenderers.empty()) return;
      // The tween belongs to the manager and can outlast this component, so it captures a handle
      // instead of this. The setter checks it before each write, and the alive check lets the
      // manager drop the tween.
      engine::Handle<WarnningEffectAC> self(this);
      action_ = tween::Manager::Default()
                    .FromTo<Vector2>(mFromV2, mToV2, mActionTime,
                                     [self](const Vector2& offset) {
                                       if (WarnningEffectAC* alive = self.Get()) alive->SetTextureOffset(offset);
                                     })
                    .SetTarget(tween::TargetOf(this))
                    .SetAliveCheck([self] { return static_cast<bool>(self); });
      break;
    }
    case EffectActionsType::ENone: break;
  }
  // Linear makes the warning advance evenly with time: an offset going from 0 to 1 over 2 s stands
  // at 0.5 after 1 s.
  action_.SetEase(tween::Ease::Linear);
}

}  // namespace Tarnwell

// The strings are the names the classes are registered under, so renaming a class must leave them
// alone. WarnningEffectAC goes by its bare name, without its namespace.
void RegisterEffectComponents() {
  engine::ComponentClasses::Register<BeizerLine>("BeizerLine");
  engine::ComponentClasses::Register<UVChainLightning>("UVChainLightning");
  engine::ComponentClasses::Register<ParticleLine>("ParticleLine");
  engine::ComponentClasses::Register<ParticleTimeController>("ParticleTimeController");
  engine::ComponentClasses::Register<ParticleSwitch>("ParticleSwitch");
  engine::ComponentClasses::Register<ParticleGuide>("ParticleGuide");
  engine::ComponentClasses::Register<Tarnwell::WarnningEffectAC>("WarnningEffectAC");
}
