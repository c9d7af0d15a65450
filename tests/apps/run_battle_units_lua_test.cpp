// Battle units as the scripts of a running client (`tarnwell run`'s
// start-up) build them: roots placed and turned, renders from named pools
// whose templates load through the asset package, bind points, animators,
// a request withdrawn while loading, and the two camps' models where a
// camera sees them; effects from named pools on those units and the
// components their templates carry; the HUD the scripts hang over a unit.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <map>
#include <sstream>
#include <string>

#include "framework/app_const.h"
#include "resources/object_pool_manager.h"
#include "startup/app_facade.h"
#include "support/files.h"
#include "support/log_recorder.h"
#include "support/shipped_runtime.h"

namespace {

using testsupport::ShippedRuntime;

// A unit model: a coloured box with a head, a weapon that animates on its
// own and an animator of its own.
std::string UnitModel(const std::string& name, const std::string& color) {
  // The same animator goes on the model's root and on its "Weapon" child. With equal states and
  // parameters on both, a script can tell from the values alone which of the two a call has
  // reached.
  const std::string animator = R"({"class": "Animator", "fields": {
    "layers": [{"name": "Base", "default": "Idle", "states": [
      {"name": "Idle", "length": 1, "loop": true}, {"name": "Attack", "length": 1}]}],
    "parameters": [{"name": "state", "type": "int"}, {"name": "blend", "type": "float"}]}})";
  // Both arguments are pasted in as they are: the name must need no JSON escaping, and the colour
  // must itself be JSON, such as "[1, 0, 0]".
  return R"({"name": ")" + name + R"(", "components": [)" + animator +
         R"(, {"class": "MeshRenderer", "fields": {"proxy": "box", "size": [1, 1, 1], "materials": [{"color": )" +
         color + R"(}]}}], "children": [
    {"name": "Body", "children": [{"name": "Head"}]},
    {"name": "Weapon", "components": [)" +
         animator + R"(]}]})";
}

// Installs the demo content with these templates (name -> JSON, packed as
// Assets/ResSource/Effects/<name>.prefab, as content would ship them) and
// runs the script until it sets Result.done; the problem, or empty.
std::string RunUntilDone(ShippedRuntime& client, const std::map<std::string, std::string>& templates,
                         const char* script, int maxFrames, const testsupport::LogRecorder& log) {
  namespace fs = std::filesystem;
  // The content is copied below the client's own root first, so that templates can be added
  // without changing the demo in the source tree.
  const fs::path source = client.Root() / "source";
  fs::copy(ShippedRuntime::DemoContent(), source, fs::copy_options::recursive);
  for (const auto& [name, text] : templates) {
    // An ofstream creates no folders and reports nothing here, so the copied content must already
    // have the Effects folder. The temporary closes at the end of the statement, so the file is
    // complete before the bundles are made.
    std::ofstream(source / "package" / "Assets/ResSource/Effects" / (name + ".prefab")) << text;
  }
  // Has to come after the templates are written: the client gets them from the bundles made here,
  // not from the source folder.
  if (std::string problem = client.InstallBuiltInBundles(source); !problem.empty()) return problem;
  client.WriteScript("Main.lua.txt", script);
  // The scripts are started only if the client itself has started.
  if (!client.Start() || !client.StartScripts()) return "the scripts did not start";
  // Stepping ends when the script sets Result.done or when maxFrames have passed. Until the script
  // has created the value, Global gives nothing, which counts as false.
  client.StepUntil([&] { return client.Global<bool>("Result.done").value_or(false); }, maxFrames);
  // The flag is asked again because stepping may also have ended by running out of frames. The
  // empty string stands for success.
  if (client.Global<bool>("Result.done").value_or(false)) return {};
  return log.Errors().empty() ? "not done, no error logged" : log.Errors().front().message;
}

// Nothing of these pools is still handed out.
void ExpectAllBackInTheirPools(std::initializer_list<const char*> names) {
  auto* pools = AppFacade::Instance().GetManager<Tarnwell::ObjectPoolManager>(Tarnwell::ManagerName::ObjectPool);
  // Ends only this helper, but keeps the loop below from using a null manager.
  ASSERT_NE(pools, nullptr);
  for (const char* name : names) {
    SCOPED_TRACE(name);
    // A pool that was never made fails here, so a misspelt name cannot pass as a pool with nothing
    // handed out.
    ASSERT_NE(pools->GetPool(name), nullptr);
    EXPECT_EQ(pools->GetPool(name)->GetPoolAciveSize(), 0);
  }
}

// Main makes its requests and notes what is visible while the models are still loading. LateUpdate
// then returns early each frame until the renders of units 1 and 2 are there and unit 3, whose
// request was withdrawn, has none. After that the whole check runs within a single frame.
// Result.done has to be set last, because the test stops stepping and reads the results once it
// sees it.
constexpr const char* kScript = R"lua(
Result = {}
local red = "Assets/ResSource/Effects/Red.prefab"
local blue = "Assets/ResSource/Effects/Blue.prefab"
local function Probe(texture, x, y)
  local c = texture:GetPixel(x, y)
  return string.format("%.1f,%.1f,%.1f", c.r, c.g, c.b)
end

function Main()
  mgr = Object.Create("Battle", nil):AddComponent("BattleObjMgr")
  local units = Object.Create("Units", nil)
  mgr:SetRoot(units.Transform, nil)
  mgr:InitBattle(71)
  mgr:Enable()
  local root, tr = mgr:CreateAndGetUnitGO(1, 1, -2, 0, 0, 90, 1, 0)
  Result.root = root.Object.Name .. "," .. tr.Object.Name .. "," .. tr.Parent.Object.Name
  Result.facing = string.format("%.2f", tr.Forward.x)
  mgr:CreateAndGetUnitGO(2, 2, 0, 0, 0, 0, 1, 0)
  mgr:SetUnitPosAndDeg(2, 2, 2, 0, 0, 270)
  mgr:CreateUnitRender(1, 1, "red", red, -2, 0, 0, 0, 1, 0)
  mgr:CreateUnitRender(2, 2, "blue", blue, 2, 0, 0, 0, 1, 0)
  Result.loading = mgr:GetUnitRenderTra(1) == nil
  Result.earlyBind = mgr:GetUnitRenderBind(1, "Body/Head") == nil
  -- A third unit whose render is withdrawn before its pool is ready.
  mgr:CreateAndGetUnitGONormalize(3, 1)
  mgr:CreateUnitRenderNormalize(3, 1, "red", red, 2)
  mgr:DestroyUnitRender(3, 1)
  mgr:AddUnitPauseCtrl(1)
  mgr:SetCameraRoot(units.Transform)
  mgr:SetTransformPro(units.Transform, Vector3(0, 0, 0), Vector3(1, 1, 1))
  -- These two do nothing, whatever they are given.
  mgr:GOTESTFUNC({hit = function() end, mgr})
  mgr:PlayAniAndStatusUnitRender(1, 1, "Idle", 1, 0, 1)
  mgr:OnDrawQuadTree({{x = 0, y = 0, w = 1, h = 1}, {w = 2}}, 4)
end

function LateUpdate()
  if Result.done or mgr:GetUnitRenderTra(1) == nil or mgr:GetUnitRenderTra(2) == nil
     or mgr:GetUnitRenderTra(3) ~= nil then
    return
  end
  local render = mgr:GetUnitRenderTra(1)
  Result.render = render.Object.Name .. "," .. render.Parent.Object.Name
  Result.bind = mgr:GetUnitRenderBind(1, "Body/Head").Object.Name
  Result.missing = mgr:GetUnitRenderBind(1, "Tail") == nil
  Result.sub = tostring(mgr:CreateUnitSubAnimator(1, "Weapon")) .. "," .. tostring(mgr:CreateUnitSubAnimator(1, "Weapon"))
  mgr:PlayAniUnitRender(1, 1, "Attack", -1, 0, "Weapon")
  mgr:SetAniStatusUnitRender(1, 1, 3, 0)
  mgr:SetAniParameterStatusUR(1, 1, "blend", 0.5)
  mgr:SetTimeScale(0.5)
  mgr:SetUnitUpdateModel(1, 2)
  local main = render.Object:GetComponent("Animator")
  local weapon = render:Find("Weapon").Object:GetComponent("Animator")
  Result.main = main:GetInteger("state") .. "," .. main:GetFloat("blend") .. "," .. main.speed .. "," .. main.updateMode
  Result.weapon = tostring(weapon:GetCurrentAnimatorStateInfo(0):IsName("Attack"))
  mgr:SetURAniPropertAll(1, 1, "Attack", 0, 0, 4, 2)
  mgr:SetURSubAniPropertAll(1, 1, "", -1, 0, 6, -1)
  Result.combined = main:GetInteger("state") .. "," .. main.speed .. "," .. weapon:GetInteger("state")
  mgr:PlayAniAction(1, 1, "Idle", -1, 0)
  mgr:PauseAniAction(1, 1)
  Result.paused = tostring(main.Enabled)

  -- An orthographic camera looking along +Z sees both camps' boxes.
  local eye = Object.Create("Eye", nil)
  eye.Transform.Position = Vector3(0, 0, -10)
  local camera = eye:AddComponent("Camera")
  camera.orthographic = true
  camera.orthographicSize = 5
  camera.backgroundColor = Color(0, 0, 0)
  local texture = RenderTexture.New(64, 64)
  camera.targetTexture = texture
  camera:Render()
  -- 6.4 pixels per unit: x = -2 at column 19, x = 2 at column 45.
  Result.pixels = Probe(texture, 19, 32) .. "|" .. Probe(texture, 45, 32) .. "|" .. Probe(texture, 32, 32)
  mgr:SetUnitPos(2, 2, 0, 0, 0)
  camera:Render()
  Result.moved = Probe(texture, 45, 32) .. "|" .. Probe(texture, 32, 32)

  mgr:DestroyUnitRender(1, 1)
  mgr:DestroyUnit(2, 2)
  Result.after = tostring(mgr:GetUnitRenderTra(1) == nil) .. "," .. tostring(mgr:GetUnitRenderTra(2) == nil)
  Result.done = true
end
)lua";

TEST(RunBattleUnitsLua, ScriptsBuildUnitsFromPoolsAndSeeBothCampsWhereTheyPlacedThem) {
  testsupport::LogRecorder log;
  ShippedRuntime client;
  // The models ship in the demo's resource bundle, as content would.
  ASSERT_EQ(RunUntilDone(client, {{"Red", UnitModel("Red", "[1, 0, 0]")}, {"Blue", UnitModel("Blue", "[0, 0, 1]")}},
                         kScript, 600, log),
            "");
  // A result the script never set reads as "?", so it shows up as a plain mismatch in the check
  // that names it.
  const auto said = [&](const std::string& key) { return client.Global<std::string>("Result." + key).value_or("?"); };
  // The object and the transform returned are both the unit's root, named after its id, and it
  // hangs below the transform given to SetRoot.
  EXPECT_EQ(said("root"), "1,1,Units");
  // The unit was created with a turn of 90 degrees, which points its forward axis along +x.
  EXPECT_EQ(said("facing"), "1.00");
  // Asked in the same frame as the request: the model comes through the asset package, so there is
  // no render yet, and looking for a bind point on it gives nil instead of failing.
  EXPECT_TRUE(client.Global<bool>("Result.loading").value_or(false));
  EXPECT_TRUE(client.Global<bool>("Result.earlyBind").value_or(false));
  // The render keeps its template's name and becomes a child of the unit's root "1".
  EXPECT_EQ(said("render"), "Red,1");
  EXPECT_EQ(said("bind"), "Head");
  EXPECT_TRUE(client.Global<bool>("Result.missing").value_or(false));
  // The first call registers the "Weapon" animator, and asking again for the same one answers
  // false.
  EXPECT_EQ(said("sub"), "true,false");
  // State 3 comes from SetAniStatusUnitRender, blend 0.5 from SetAniParameterStatusUR, speed 0.5
  // from SetTimeScale and update mode 2 from SetUnitUpdateModel.
  EXPECT_EQ(said("main"), "3,0.5,0.5,2");
  // "Weapon" as the last argument of PlayAniUnitRender sends "Attack" to the child's animator.
  EXPECT_EQ(said("weapon"), "true");
  // The main animator takes state 4 and speed 2, which replaces the 0.5 from before. The later
  // call for sub-animators sets the weapon's state to 6 and leaves the main one at 4.
  EXPECT_EQ(said("combined"), "4,2,6");
  // Pausing shows on the animator as the component being disabled.
  EXPECT_EQ(said("paused"), "false");
  // At 6.4 pixels per unit, with x = 0 at column 32, the red box covers columns 16 to 22 and the
  // blue one 41 to 48, so the probes at 19 and 45 fall well inside. The middle shows the black
  // background. Unit 2 was created at x = 0 and then moved, so blue on the right also proves the
  // move.
  EXPECT_EQ(said("pixels"), "1.0,0.0,0.0|0.0,0.0,1.0|0.0,0.0,0.0");
  // With unit 2 back at x = 0 the probe at column 45 finds background and the middle one finds
  // blue: the render follows its unit's root.
  EXPECT_EQ(said("moved"), "0.0,0.0,0.0|0.0,0.0,1.0");
  // Unit 1 lost only its render and unit 2 was destroyed as a whole, yet neither has a render
  // afterwards.
  EXPECT_EQ(said("after"), "true,true");

  // Every render went back to its pool: the withdrawn one on arrival, the
  // others when the scripts let go of them.
  ExpectAllBackInTheirPools({"red", "blue"});
  EXPECT_TRUE(log.Errors().empty()) << log.Errors().front().message;
}

// Effect templates of the test's content: particles under a time switch, a
// beam, the arcs, a warning, a material sequence and a switch.
constexpr const char* kEffectTemplates[][2] = {
    {"Spark", R"({"name": "Spark", "components": [{"class": "ParticleTimeController"}],
      "children": [{"name": "Dots", "components": [{"class": "ParticleSystem"}]}]})"},
    {"Beam", R"({"name": "Beam", "components": [{"class": "ParticleLine"}],
      "children": [{"name": "Ray", "components": [{"class": "LineRenderer"}]}]})"},
    {"Arc", R"({"name": "Arc", "components": [{"class": "LineRenderer", "fields": {"materials": [{}]}},
      {"class": "BeizerLine", "fields": {"_detail": 0, "_EndPos": [4, 0, 0], "offsetXSpeed": 2}}]})"},
    {"Lightning", R"({"name": "Lightning", "components": [{"class": "LineRenderer"},
      {"class": "UVChainLightning", "fields": {"mEndPos": [6, 0, 0], "yOffset_End": 1}}]})"},
    {"Warning", R"({"name": "Warning", "components": [{"class": "WarnningEffectAC",
      "fields": {"mEffectActionsType": 1, "mFromV3": [0, 0, 0], "mToV3": [3, 3, 3]}}]})"},
    {"Guide", R"({"name": "Guide", "components": [{"class": "ParticleGuide"}],
      "children": [{"name": "Skin", "components": [{"class": "SkinnedMeshRenderer", "fields": {"materials": [{}]}}]}]})"},
    {"Switch", R"({"name": "Switch", "components": [{"class": "ParticleSwitch", "fields": {"ParticleSwitchDatas": [
      {"Key": 1, "Target": {"ref": "Switch/Fire"}}, {"Key": 2, "Target": {"ref": "Switch/Ice"}}]}}],
      "children": [{"name": "Fire"}, {"name": "Ice"}]})"},
};

// Three phases, each waiting for what the one before has started. Phase 0 waits for both bodies
// and then requests all effects. Phase 1 waits until they have loaded, counted as children: five
// on body 1, its head and four effects, although the last skill effect is requested twice, and two
// on body 2. Phase 2 waits until 1.2 s after the requests, so that the effect of 0.5 s and the
// timed components have run out. Counts stored in Result subtract 1 for the head.
constexpr const char* kEffectsScript = R"lua(
Result = {}
local RES = "Assets/ResSource/Effects/"
local phase, started = 0, 0
local arc, lightning, warning, guide, switch
local function Made(name) return ResourceMgrEx.Instance:Instantiate(RES .. name .. ".prefab") end
local function Body(uid) return mgr:GetUnitRenderBind(uid, "Body") end
-- The first effect below the unit's body that carries the class.
local function Below(uid, class)
  local body = Body(uid)
  for i = 0, body.ChildCount - 1 do
    local found = body:GetChild(i).Object:GetComponent(class)
    if found then return found end
  end
end
local function At(v) return string.format("%.1f,%.1f,%.1f", v.x, v.y, v.z) end

function Main()
  mgr = Object.Create("Battle", nil):AddComponent("BattleObjMgr")
  mgr:SetRoot(Object.Create("Units", nil).Transform, Object.Create("Effects", nil).Transform)
  mgr:InitBattle(72)
  mgr:Enable()
  for uid, x in pairs({[1] = -2, [2] = 2}) do
    mgr:CreateAndGetUnitGO(uid, uid, x, 0, 0, 0, 1, 0)
    mgr:CreateUnitRender(uid, uid, "red", RES .. "Red.prefab", x, 0, 0, 0, 1, 0)
    mgr:AddUnitPauseCtrl(uid)
  end
  arc = Made("Arc"):GetComponent("BeizerLine")
  lightning = Made("Lightning"):GetComponent("UVChainLightning")
  warning = Made("Warning")
  guide = Made("Guide"):GetComponent("ParticleGuide")
  switch = Made("Switch")
end

function LateUpdate()
  if phase == 0 and Body(1) and Body(2) then
    phase, started = 1, Time.Time
    mgr:PlayEffectOnUnit(1, "spark", RES .. "Spark.prefab", -1, 1, "Body", true, false, 1, 0)
    mgr:UseLineEffect(2, 1, "beam", RES .. "Beam.prefab", "", "Body", 2, "Body")
    mgr:UseBuffEffect(3, 1, "spark", RES .. "Spark.prefab", "", "Body", true, 1, 30)
    mgr:UseSkillEffectBind(4, 1, "spark", RES .. "Spark.prefab", 1, "Body", true, false, 0, 1)
    mgr:UseSkillEffectBind(4, 1, "spark", RES .. "Spark.prefab", 1, "Body", true, false, 0, 1)
    mgr:PlayEffectOnUnit(5, "spark", RES .. "Spark.prefab", 0.5, 2, "Body", true, false, 1, 0)
    local carrier = mgr:CreateSummonOnPos(9, 1, 0, 1, 0)
    mgr:PlayEffectOnSummon(6, 9, 1, "spark", RES .. "Spark.prefab", -1, true, false, 1)
    Result.summonCarrier = carrier
    guide:Play1()
    switch:GetComponent("ParticleSwitch"):SwitchTarget(2)
    Result.switch = tostring(switch.Transform:Find("Fire").Object.ActiveSelf) .. ","
                    .. tostring(switch.Transform:Find("Ice").Object.ActiveSelf)
    lightning.start = Body(1)
    lightning.target = Body(2)
  -- Each body holds its head, then the effects bound to it.
  elseif phase == 1 and Body(1).ChildCount == 5 and Body(2).ChildCount == 2 then
    phase = 2
    Result.arrived = string.format("%.2f", Time.Time - started)
    local ray = Below(1, "ParticleLine").Object.Transform:Find("Ray").Object:GetComponent("LineRenderer")
    Result.beam = At(ray:GetPosition(0)) .. "|" .. At(ray:GetPosition(1))
    mgr:SetUnitEffectUnscale(1, true)
    Result.unscaled = tostring(Below(1, "ParticleTimeController").p_UseUnscaledTime)
    mgr:SetUnitEffectNormal(1)
    mgr:StopAllSkillEffect(1)
    Result.afterStopAll = Body(1).ChildCount - 1  -- the beam and the buff stay
    Result.summonEffect = Result.summonCarrier.ChildCount
    local points = lightning._linePosList
    Result.lightning = #points .. "|" .. At(points[#points])
    Result.arcPoints = arc._lineRender.positionCount
    arc._detail = 500
  elseif phase == 2 and Time.Time - started > 1.2 then
    phase = 3
    Result.timed = Body(2).ChildCount - 1  -- its 0.5 s were up
    Result.arcMany = arc._lineRender.positionCount .. "," .. arc._detail
    Result.scrolled = tostring(arc.meshOffsetVec.x ~= 0 or arc.curMaxOffsetXTime > 0)
    Result.warning = string.format("%.1f", warning.Transform.LocalScale.x)
    Result.clip = tostring(guide.Object.Transform:Find("Skin").Object:GetComponent("SkinnedMeshRenderer").material:GetFloat("_Clip") < 0)
    lightning.Object:SetActive(false)
    lightning.Object:SetActive(true)
    Result.lightningEnds = tostring(lightning.start == nil) .. "," .. tostring(lightning.target == nil) .. "," .. #lightning._linePosList
    mgr:StopSkillEffect(1, 2, true)
    mgr:ClearAllEffect()
    Result.cleared = Body(1).ChildCount - 1
    Result.done = true
  end
end
)lua";

TEST(RunBattleUnitsLua, ScriptsPlayPooledEffectsOnUnitsAndDriveTheEffectComponents) {
  testsupport::LogRecorder log;
  ShippedRuntime client;
  // The unit model is needed as well: the effects hang on the "Body" of units rendered from it.
  std::map<std::string, std::string> templates{{"Red", UnitModel("Red", "[1, 0, 0]")}};
  for (const auto& [name, text] : kEffectTemplates) templates[name] = text;
  // The frame limit has to cover the loading of the pools and then 1.2 s of the client's time.
  ASSERT_EQ(RunUntilDone(client, templates, kEffectsScript, 900, log), "");
  const auto said = [&](const std::string& key) { return client.Global<std::string>("Result." + key).value_or("?"); };
  // SwitchTarget(2) selects the entry with Key 2: "Ice" becomes active and "Fire" inactive.
  EXPECT_EQ(said("switch"), "false,true");
  // The beam runs from the target's body (point 0) to the source's.
  EXPECT_EQ(said("beam"), "2.0,0.0,0.0|-2.0,0.0,0.0");
  EXPECT_EQ(said("unscaled"), "true");
  // Of the four effects on body 1, StopAllSkillEffect takes away two.
  EXPECT_EQ(said("afterStopAll"), "2");
  EXPECT_EQ(said("summonEffect"), "0") << "duration -1 on a summon ends on the next frame";
  // The last of the 100 points is unit 2's body at (2, 0, 0), raised by the template's yOffset_End
  // of 1. The target set by the script thus wins over the template's mEndPos at x = 6.
  EXPECT_EQ(said("lightning"), "100|2.0,1.0,0.0");
  // The template's _detail is 0, which still gives a line of one point.
  EXPECT_EQ(said("arcPoints"), "1");
  // Only the head is left on body 2: the effect of 0.5 s has gone by itself.
  EXPECT_EQ(said("timed"), "0");
  // The script sets _detail to 500, and both the line and the field itself come back as 100, so
  // the setting has an upper limit of 100.
  EXPECT_EQ(said("arcMany"), "100,100");
  EXPECT_EQ(said("scrolled"), "true");
  // The warning grows from mFromV3, 0, to mToV3, 3, and has reached its full size after 1.2 s.
  EXPECT_EQ(said("warning"), "3.0");
  EXPECT_EQ(said("clip"), "true");
  // Switching the object off and on again drops both ends and the points, so a reused lightning
  // starts without its former units.
  EXPECT_EQ(said("lightningEnds"), "true,true,0");
  // The buff, which would have lasted 30, goes too: ClearAllEffect ends what has not yet run out.
  EXPECT_EQ(said("cleared"), "0");
  // "red" is not in the list because the script keeps both units' renders to the end, so that pool
  // still has objects handed out.
  ExpectAllBackInTheirPools({"spark", "beam"});
  EXPECT_TRUE(log.Errors().empty()) << log.Errors().front().message;
}

// Frames are counted only from the moment when both the bar and the unit's render are there, so
// slow loading does not shift the steps. The first such frame shows the bar and requests the texts
// and skill bars. The sixtieth takes everything down, which gives their pools the frames between
// to load.
constexpr const char* kHudScript = R"lua(
Result = {}
local res = "Assets/ResSource/Effects/"
local frame = 0

function Main()
  mgr = Object.Create("Battle", nil):AddComponent("BattleObjMgr")
  mgr:SetRoot(Object.Create("Units", nil).Transform, nil)
  mgr:InitBattle(74)
  mgr:Enable()
  mgr:AddUnitPauseCtrl(1)
  mgr:CreateAndGetUnitGO(1, 1, 3, 0, 0, 0, 1, 0)
  mgr:CreateUnitRenderNormalize(1, 1, "unit", res .. "Unit.prefab", 1)
  mgr:CreateBattleHpUI(1, "hp", res .. "HpBar.prefab", "Head", 0.02, 1, 80, 100, -1, 0, 30, 0, 0)
  -- Asked again while loading: still one bar.
  mgr:CreateBattleHpUI(1, "hp", res .. "HpBar.prefab", "Head", 0.02, 1, 80, 100, -1, 0, 30, 0, 0)
  Result.early = mgr:GetBattleHpUI(1) == nil
end

function LateUpdate()
  if Result.done or not mgr:GetBattleHpUI(1) or not mgr:GetUnitRenderTra(1) then return end
  frame = frame + 1
  if frame == 1 then
    local bar = mgr:GetBattleHpUI(1)
    Result.hidden = not bar.Object.ActiveSelf
    mgr:ShowBattleHp(1, 0, 60, 100, 0, 0, 0, true)
    Result.hung = bar.Parent.Object.Name
    Result.shown = bar.Object.ActiveSelf
    mgr:CreateBattleHurtText(1, "hurt", res .. "HurtText.prefab", "Head", 0.02, 0.5, 0, 1, "42", 0, 0.5, 0)
    mgr:CreateBattleStateText(1, "state", res .. "StateText.prefab", "Head", 0.02, 0.5, "Stunned", 0, 1, 0)
    mgr:CreateBattleSkillName(1, "skill", res .. "SkillName.prefab", "Head", 0.02, 0.5, "Fireball", 0, "", 0, 1.5, 0)
    mgr:ShowBattleSkillBar(1, "skillbar", res .. "SkillBar.prefab", 1, 2, 0, 4)
    mgr:HideBattleSkillBar(1, 1, 3)
    mgr:ShowBattleSkillBar2(1, "pips", res .. "SkillBar1.prefab", 3)
  elseif frame == 60 then
    mgr:HideBattleSkillBar2(1)
    mgr:HideBattleHp(1)
    Result.hiddenAgain = not mgr:GetBattleHpUI(1).Object.ActiveSelf
    mgr:ClearAllUI()
    mgr:DestroyBattleUI(1)
    Result.gone = mgr:GetBattleHpUI(1) == nil
    Result.done = true
  end
end
)lua";

using testsupport::ReadFile;

// Uses the battle content's own HUD templates and UI package, merged into a copy of the demo. All
// files must be in place before InstallBuiltInBundles, since the client sees only what was
// bundled.
TEST(RunBattleUnitsLua, ScriptsHangBarsAndTextsOverAUnitAndHandThemBack) {
  testsupport::LogRecorder log;
  ShippedRuntime client;
  namespace fs = std::filesystem;
  // The demo's content with the battle's HUD templates and UI package.
  const fs::path source = client.Root() / "source";
  fs::copy(ShippedRuntime::DemoContent(), source, fs::copy_options::recursive);
  const fs::path battle = fs::path(TARNWELL_CONTENT_DIR) / "battle" / "package" / "Assets/ResSource";
  const fs::path into = source / "package" / "Assets/ResSource";
  for (const char* prefab : {"HpBar", "HurtText", "StateText", "SkillName", "SkillBar", "SkillBar1"}) {
    const std::string file = std::string(prefab) + ".prefab";
    // copy_file throws if the target already exists, so the demo must not have an effect template
    // of the same name.
    fs::copy_file(battle / "Battle" / file, into / "Effects" / file);
  }
  // The unit needs nothing but a "Head", the bind point named by the bar and the texts.
  std::ofstream(into / "Effects/Unit.prefab")
      << R"({"name": "Unit", "children": [{"name": "Head", "position": [0, 2, 0]}]})";
  fs::copy(battle / "VELL/BattleHud", into / "VELL/BattleHud", fs::copy_options::recursive);
  // The new entry goes right behind the opening bracket of the list and ends in a comma, so the
  // catalogue must already hold at least one entry to remain valid JSON.
  std::string catalogue = ReadFile(into / "VELL/VellPackageData.json");
  catalogue.insert(
      catalogue.find('[') + 1,
      R"({"pkgId": "zd01", "pkgName": "资源_战斗", "publishName": "BattleHud", "relations": [], "refCount": 0},)");
  // Opening the stream empties the file, so the catalogue has to be read in full before this line.
  std::ofstream(into / "VELL/VellPackageData.json") << catalogue;
  ASSERT_EQ(client.InstallBuiltInBundles(source), "");
  client.WriteScript("Main.lua.txt", kHudScript);
  ASSERT_TRUE(client.Start());
  ASSERT_TRUE(client.StartScripts());
  client.StepUntil([&] { return client.Global<bool>("Result.done").value_or(false); }, 600);
  // Fails when the frames ran out first, and shows the first logged error, if there is one, as a
  // hint to why.
  ASSERT_TRUE(client.Global<bool>("Result.done").value_or(false))
      << (log.Errors().empty() ? "no error logged" : log.Errors().front().message);
  // A result that was never set counts as false, so a step the script did not reach fails its
  // check.
  const auto yes = [&](const std::string& key) { return client.Global<bool>("Result." + key).value_or(false); };
  // The bar is not there yet in the frame that requests it.
  EXPECT_TRUE(yes("early"));
  // The bar arrives inactive, and only ShowBattleHp makes it visible.
  EXPECT_TRUE(yes("hidden"));
  // Read after ShowBattleHp: the bar is then a child of the unit's bind point and so moves with
  // it.
  EXPECT_EQ(client.Global<std::string>("Result.hung").value_or("?"), "Head");
  EXPECT_TRUE(yes("shown"));
  // HideBattleHp keeps the bar: GetBattleHpUI still returns it, only inactive. It is gone after
  // ClearAllUI and DestroyBattleUI.
  EXPECT_TRUE(yes("hiddenAgain"));
  EXPECT_TRUE(yes("gone"));

  // One of each was made, and every one went back to its pool.
  auto* pools = AppFacade::Instance().GetManager<Tarnwell::ObjectPoolManager>(Tarnwell::ManagerName::ObjectPool);
  ASSERT_NE(pools, nullptr);
  // The pool "unit" is left out because the script never gives the unit's render back.
  for (const char* name : {"hp", "hurt", "state", "skill", "skillbar", "pips"}) {
    SCOPED_TRACE(name);
    ASSERT_NE(pools->GetPool(name), nullptr);
    // For "hp" this is the proof that the second request, made while the first was loading, did
    // not make a second bar. For the others it shows that they did load before the script took
    // them down.
    EXPECT_EQ(pools->GetPool(name)->GetPoolCurAllSize(), 1);
    // Zero handed out together with one made means that the object went back and was not simply
    // destroyed or lost.
    EXPECT_EQ(pools->GetPool(name)->GetPoolAciveSize(), 0);
  }
  EXPECT_TRUE(log.Errors().empty()) << log.Errors().front().message;
}

}  // namespace
