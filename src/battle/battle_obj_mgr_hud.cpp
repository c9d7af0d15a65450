// BattleObjMgr: the HUD over units. Floating texts are fetched from named
// pools the first time and later from the manager's own idle lists, one list
// per pool name for every kind, so a text is only ever reused with the look
// it was made with and goes back to the pool it came from. HP bars are one
// per unit, each remembering its own pool and bind point.

#include <algorithm>
#include <climits>
#include <string>

#include "battle/battle_obj_mgr.h"
#include "battle/hp_render.h"
#include "battle/hud_text_render.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/object.h"
#include "resources/object_pool_manager.h"

using engine::Object;
using engine::Transform;

namespace {

// The pool settings a HUD item asks for: no resident instances, the default
// check interval, layers left as the item sets them.
constexpr int kHudPoolInitSize = 0;
constexpr float kHudPoolCheckTime = 10;

constexpr int kHurtTexts = 0, kStateTexts = 1, kSkillNames = 2, kTextKinds = 3;

}  // namespace

struct BattleObjMgr::HudState {
  struct ShownText {
    engine::Handle<Object> object;
    std::string poolName;
    double due;  // scaled game time
  };
  struct Due {
    int kind;
    std::int64_t id;
  };
  struct Texts {
    std::map<std::string, std::vector<engine::Handle<Object>>> idle;  // by pool name
    std::map<std::int64_t, ShownText> shown;                          // by display id
    int counter = 0;
  };
  struct HpBar {
    std::string poolName;
    std::string bind;
    std::uint64_t token = 0;  // of the request still loading, 0 once arrived
    engine::Handle<HpRender> render;
  };
  Texts texts[kTextKinds];
  // Every shown text by the scaled game time it is retired at.
  std::multimap<double, Due> retireQueue;
  // Raised by ClearAllUI: a text requested before it goes back to its pool.
  std::uint64_t textGeneration = 0;
  std::map<int, HpBar> bars;
  std::uint64_t nextToken = 1;
};

BattleObjMgr::HudState& BattleObjMgr::Hud() {
  if (!m_hud) m_hud = std::make_shared<HudState>();
  return *m_hud;
}

// ---- texts ----

namespace {

// Shows the text through its own component, or says that it has none.
template <class Render, class... Args>
std::function<bool(Object&)> ShowWith(Args... args) {
  return [=](Object& go) {
    auto* render = go.GetComponent<Render>();
    if (render != nullptr) render->ShowRender(args...);
    return render != nullptr;
  };
}

}  // namespace

void BattleObjMgr::CreateBattleHurtText(int uid, const std::string& resName, const std::string& resPath,
                                        const std::string& bind, float scale, float duration, int type, int isCrit,
                                        const std::string& sValue, float posX, float posY, float posZ) {
  ShowHudText(kHurtTexts, resName, resPath, {uid, bind, scale, duration, {posX, posY, posZ}},
              ShowWith<HurtTextRender>(resName, type, isCrit, sValue));
}

void BattleObjMgr::CreateBattleStateText(int uid, const std::string& resName, const std::string& resPath,
                                         const std::string& bind, float scale, float duration,
                                         const std::string& sValue, float posX, float posY, float posZ) {
  ShowHudText(kStateTexts, resName, resPath, {uid, bind, scale, duration, {posX, posY, posZ}},
              ShowWith<StateTextRender>(resName, sValue));
}

void BattleObjMgr::CreateBattleSkillName(int uid, const std::string& resName, const std::string& resPath,
                                         const std::string& bind, float scale, float duration,
                                         const std::string& sValue, int iType, const std::string& sIconPath, float posX,
                                         float posY, float posZ) {
  ShowHudText(kSkillNames, resName, resPath, {uid, bind, scale, duration, {posX, posY, posZ}},
              ShowWith<SkillNameRender>(resName, sValue, iType, sIconPath));
}

void BattleObjMgr::ShowHudText(int kind, const std::string& resName, const std::string& resPath,
                               const HudTextPlace& place, HudTextFill fill) {
  HudState::Texts& texts = Hud().texts[kind];
  std::vector<engine::Handle<Object>>& idle = texts.idle[resName];
  // The last retired first; a text destroyed while idle (its pool went) is no text.
  while (!idle.empty()) {
    Object* go = idle.back().Get();
    idle.pop_back();
    if (go == nullptr) continue;
    PlaceHudText(kind, resName, *go, place, fill);
    return;
  }
  Tarnwell::ObjectPoolManager* pools = PoolManager();
  if (pools == nullptr) {
    engine::Log::Warning("===-BattleObjMgr: no ObjectPoolManager for the text " + resName);
    return;
  }
  engine::Handle<BattleObjMgr> self(this);
  engine::Handle<Tarnwell::ObjectPoolManager> poolsHandle(pools);
  const std::uint64_t generation = Hud().textGeneration;
  pools->GetObjectAsync(
      [self, poolsHandle, generation, kind, resName, place, fill = std::move(fill)](Object* go) {
        if (go == nullptr) return;  // the pool could not make one: no text, no id
        BattleObjMgr* mgr = self.Get();
        if (mgr != nullptr && !mgr->IsDestroying() && mgr->Hud().textGeneration == generation) {
          mgr->PlaceHudText(kind, resName, *go, place, fill);
        } else if (poolsHandle) {
          poolsHandle->Release(resName, go);  // asked for before the texts were cleared
        }
      },
      resName, resPath, kHudPoolInitSize, kHudPoolCheckTime, false);
}

void BattleObjMgr::PlaceHudText(int kind, const std::string& resName, Object& go, const HudTextPlace& place,
                                const HudTextFill& fill) {
  if (!go.ActiveSelf()) go.SetActive(true);
  Transform& at = go.GetTransform();
  // Without the render or its bind point the text stays where it was.
  if (GetUnitRenderTra(place.uid) != nullptr) {
    if (Transform* bind = GetUnitRenderBind(place.uid, place.bind)) at.SetPosition(bind->Position() + place.offset);
  }
  if (Transform* camera = m_cameraRoot.Get()) at.SetRotation(camera->Rotation());
  at.SetLocalScale(engine::Vector3::All(place.scale));
  if (!fill(go)) {
    engine::Log::Warning("===-BattleObjMgr: the text from pool " + resName + " has no text component");
    ReleaseUI(resName, &go);
    return;
  }
  HudState::Texts& texts = Hud().texts[kind];
  // Ids run 1 ... largest int and wrap; one still on screen is never reused.
  std::int64_t id = 0;
  for (std::size_t tries = 0; tries <= texts.shown.size(); ++tries) {
    if (texts.counter == INT_MAX) texts.counter = 0;
    id = ++texts.counter;
    if (texts.shown.count(id) == 0) break;
  }
  const double due = GetEngine().GetTime().GetTimeExact() + place.duration;
  texts.shown[id] = {&go, resName, due};
  Hud().retireQueue.emplace(due, HudState::Due{kind, id});
}

void BattleObjMgr::RetireDueHudTexts() {
  if (!m_hud) return;
  HudState& hud = *m_hud;
  const double now = GetEngine().GetTime().GetTimeExact();
  while (!hud.retireQueue.empty() && hud.retireQueue.begin()->first <= now) {
    const auto [due, which] = *hud.retireQueue.begin();
    hud.retireQueue.erase(hud.retireQueue.begin());
    HudState::Texts& texts = hud.texts[which.kind];
    const auto shown = texts.shown.find(which.id);
    if (shown == texts.shown.end() || shown->second.due != due) continue;
    engine::Handle<Object> go = shown->second.object;
    std::vector<engine::Handle<Object>>& idle = texts.idle[shown->second.poolName];
    texts.shown.erase(shown);
    if (!go) continue;
    go->SetActive(false);
    idle.push_back(go);
  }
}

void BattleObjMgr::ReleaseUI(const std::string& poolName, Object* go) {
  if (go == nullptr) return;
  go->SetActive(false);
  if (Tarnwell::ObjectPoolManager* pools = PoolManager()) pools->Release(poolName, go);
}

void BattleObjMgr::ClearAllUI() {
  if (!m_hud) return;
  HudState& hud = *m_hud;
  ++hud.textGeneration;
  // Only the texts' own retirements: other timers of the battle run on.
  hud.retireQueue.clear();
  for (HudState::Texts& texts : hud.texts) {
    for (auto& [poolName, idle] : texts.idle) {
      for (const engine::Handle<Object>& go : idle) ReleaseUI(poolName, go.Get());
    }
    for (auto& [id, shown] : texts.shown) ReleaseUI(shown.poolName, shown.object.Get());
    texts.idle.clear();
    texts.shown.clear();
    texts.counter = 0;
  }
}

std::size_t BattleObjMgr::HudTextsOnScreen() const {
  if (!m_hud) return 0;
  std::size_t n = 0;
  for (const HudState::Texts& texts : m_hud->texts) n += texts.shown.size();
  return n;
}

Object* BattleObjMgr::ShownHudText(HudTextKind kind, std::int64_t id) const {
  if (!m_hud) return nullptr;
  const HudState::Texts& texts = m_hud->texts[static_cast<int>(kind)];
  const auto shown = texts.shown.find(id);
  return shown == texts.shown.end() ? nullptr : shown->second.object.Get();
}

std::size_t BattleObjMgr::IdleHudTexts(HudTextKind kind, const std::string& poolName) const {
  if (!m_hud) return 0;
  const HudState::Texts& texts = m_hud->texts[static_cast<int>(kind)];
  const auto idle = texts.idle.find(poolName);
  return idle == texts.idle.end() ? 0 : idle->second.size();
}

// ---- HP bars ----

void BattleObjMgr::CreateBattleHpUI(int uid, const std::string& resName, const std::string& resPath,
                                    const std::string& bind, float scale, int campType, float curHp, float maxHp,
                                    float curMp, float maxMp, float shield, int uType, int uAngerRcovery) {
  HudState& hud = Hud();
  if (const auto known = hud.bars.find(uid); known != hud.bars.end()) {
    // One bar per unit, also while its request is loading.
    if (known->second.token != 0 || known->second.render) return;
    hud.bars.erase(known);  // its object was destroyed elsewhere: that is no bar
  }
  Tarnwell::ObjectPoolManager* pools = PoolManager();
  if (pools == nullptr) {
    engine::Log::Warning("===-BattleObjMgr: no ObjectPoolManager for the HP bar of unit " + std::to_string(uid));
    return;
  }
  const std::uint64_t token = hud.nextToken++;
  hud.bars[uid] = {resName, bind, token, nullptr};
  const HpBarInit init{resName, scale, campType, curHp, maxHp, curMp, maxMp, shield, uType, uAngerRcovery};
  engine::Handle<BattleObjMgr> self(this);
  engine::Handle<Tarnwell::ObjectPoolManager> poolsHandle(pools);
  pools->GetObjectAsync(
      [self, poolsHandle, uid, token, init](Object* go) {
        BattleObjMgr* mgr = self.Get();
        if (mgr != nullptr && !mgr->IsDestroying()) {
          mgr->OnHpBarArrived(uid, token, go, init);
        } else if (go != nullptr && poolsHandle) {
          poolsHandle->Release(init.poolName, go);
        }
      },
      resName, resPath, kHudPoolInitSize, kHudPoolCheckTime, false);
}

void BattleObjMgr::OnHpBarArrived(int uid, std::uint64_t token, Object* go, const HpBarInit& init) {
  HudState& hud = Hud();
  const auto record = hud.bars.find(uid);
  const bool wanted = record != hud.bars.end() && record->second.token == token;
  if (go == nullptr) {
    if (wanted) hud.bars.erase(record);  // nothing came: a later request may try again
    return;
  }
  auto* bar = go->GetComponent<HpRender>();
  if (!wanted || bar == nullptr) {
    // Destroyed before it came, or not a bar: back to the pool it came from.
    if (wanted) {
      engine::Log::Warning("===-BattleObjMgr: the HP bar from pool " + init.poolName + " has no HpRender");
      hud.bars.erase(record);
    }
    ReleaseUI(init.poolName, go);
    return;
  }
  go->SetActive(false);
  record->second.token = 0;
  record->second.render = bar;
  AttachHpBar(uid, *bar, record->second.bind);
  bar->GetTransform().SetLocalScale(engine::Vector3::All(init.scale));
  bar->InitRender(init.campType, init.curHp, init.maxHp, init.curMp, init.maxMp, init.shield, init.uType,
                  init.uAngerRcovery, m_cameraRoot.Get());
}

void BattleObjMgr::AttachHpBar(int uid, HpRender& bar, const std::string& bind) {
  Transform& at = bar.GetTransform();
  if (GetUnitRenderTra(uid) != nullptr) {
    // Tried once with the render present: a missing bind point is not looked for again.
    if (Transform* point = GetUnitRenderBind(uid, bind)) at.SetParent(point, true);
    bar.CheckParent = true;
  }
  at.SetLocalPosition({});
  if (Transform* camera = m_cameraRoot.Get()) at.SetRotation(camera->Rotation());
}

HpRender* BattleObjMgr::GetBattleHpRender(int uid) const {
  if (!m_hud) return nullptr;
  const auto record = m_hud->bars.find(uid);
  return record == m_hud->bars.end() ? nullptr : record->second.render.Get();
}

Transform* BattleObjMgr::GetBattleHpUI(int uid) const {
  HpRender* bar = GetBattleHpRender(uid);
  return bar == nullptr ? nullptr : &bar->GetTransform();
}

void BattleObjMgr::ShowBattleHp(int uid, float duration, float curHp, float maxHp, float curMp, float maxMp,
                                float shield, bool bHpEase) {
  HpRender* bar = GetBattleHpRender(uid);
  if (bar == nullptr) return;
  if (!bar->CheckParent && GetUnitRenderTra(uid) != nullptr) AttachHpBar(uid, *bar, m_hud->bars[uid].bind);
  bar->ShowRender(duration, curHp, maxHp, curMp, maxMp, shield, bHpEase);
}

void BattleObjMgr::HideBattleHp(int uid) {
  if (HpRender* bar = GetBattleHpRender(uid)) bar->HideRender();
}

void BattleObjMgr::DestroyBattleUI(int uid) {
  if (!m_hud) return;
  const auto record = m_hud->bars.find(uid);
  if (record == m_hud->bars.end()) return;
  // A request still loading goes with the record: its bar returns on arrival.
  const std::string poolName = record->second.poolName;
  HpRender* bar = record->second.render.Get();
  m_hud->bars.erase(record);
  if (bar == nullptr) return;
  bar->Clear();
  ReleaseUI(poolName, &bar->GetObject());
}

void BattleObjMgr::DetachHpBar(int uid) {
  HpRender* bar = GetBattleHpRender(uid);
  Transform* render = GetUnitRenderTra(uid);
  if (bar == nullptr || render == nullptr || !bar->GetTransform().IsChildOf(*render)) return;
  bar->GetTransform().SetParent(nullptr, true);
  bar->HideRender();
  bar->CheckParent = false;  // attached again by the next show on a new render
}

// ---- skill bars ----

template <class Bar>
void BattleObjMgr::RequestSkillBar(HpRender& hp, int& tag, const std::string& resName, const std::string& resPath,
                                   std::function<void(HpRender&, Bar&)> init) {
  Tarnwell::ObjectPoolManager* pools = PoolManager();
  if (pools == nullptr) return;
  tag = HpRender::kFetching;
  engine::Handle<HpRender> owner(&hp);
  engine::Handle<Tarnwell::ObjectPoolManager> poolsHandle(pools);
  const std::uint64_t generation = hp.Generation();
  const bool first = &tag == &hp.BarRender1CreatTag;
  pools->GetObjectAsync(
      [owner, poolsHandle, generation, first, resName, init = std::move(init)](Object* go) {
        if (go == nullptr) return;  // the slot stays fetching: later calls are dropped
        HpRender* hp = owner.Get();
        // A bar cleared (or gone) since it asked does not take a late skill bar.
        Bar* bar = go->GetComponent<Bar>();
        int* tag = hp == nullptr ? nullptr : first ? &hp->BarRender1CreatTag : &hp->BarRender2CreatTag;
        if (hp == nullptr || hp->Generation() != generation || *tag != HpRender::kFetching || bar == nullptr) {
          if (poolsHandle) poolsHandle->Release(resName, go);
          return;
        }
        init(*hp, *bar);
        bar->PoolName = resName;
        *tag = HpRender::kReady;
      },
      resName, resPath, kHudPoolInitSize, kHudPoolCheckTime, false);
}

namespace {

void Hang(Transform& at) {
  at.SetLocalPosition({});
  at.SetLocalRotation(engine::Quaternion::Identity());
  at.SetLocalScale(engine::Vector3::One());
}

}  // namespace

void BattleObjMgr::ShowBattleSkillBar(int uid, const std::string& resName, const std::string& resPath, int cur, int max,
                                      int showType, int gridNum) {
  HpRender* hp = GetBattleHpRender(uid);
  if (hp == nullptr) return;
  if (hp->BarRender1CreatTag == HpRender::kNone) {
    const int battleId = m_battleId;
    RequestSkillBar<SkillBarRender>(*hp, hp->BarRender1CreatTag, resName, resPath,
                                    [=](HpRender& owner, SkillBarRender& bar) {
                                      owner.SetBar1Parent(&bar);
                                      Hang(bar.GetTransform());
                                      bar.InitRender(battleId, uid, showType, gridNum, cur, max);
                                    });
  } else if (hp->BarRender1CreatTag == HpRender::kReady) {
    if (SkillBarRender* bar = hp->BarRender1()) bar->RefreshRender(static_cast<float>(cur), static_cast<float>(max));
  }
}

void BattleObjMgr::ShowBattleSkillBar2(int uid, const std::string& resName, const std::string& resPath, int num) {
  HpRender* hp = GetBattleHpRender(uid);
  if (hp == nullptr) return;
  if (hp->BarRender2CreatTag == HpRender::kNone) {
    const int battleId = m_battleId;
    RequestSkillBar<SkillBar1Render>(*hp, hp->BarRender2CreatTag, resName, resPath,
                                     [=](HpRender& owner, SkillBar1Render& bar) {
                                       owner.SetBar2Parent(&bar);
                                       Hang(bar.GetTransform());
                                       bar.InitRender(battleId, uid, num);
                                     });
  } else if (hp->BarRender2CreatTag == HpRender::kReady) {
    if (SkillBar1Render* bar = hp->BarRender2()) bar->RefreshRender(num);
  }
}

void BattleObjMgr::HideBattleSkillBar(int uid, int hideType, float hideTime) {
  HpRender* hp = GetBattleHpRender(uid);
  if (SkillBarRender* bar = hp == nullptr ? nullptr : hp->BarRender1()) bar->HideRender(hideType, hideTime);
}

void BattleObjMgr::HideBattleSkillBar2(int uid) {
  HpRender* hp = GetBattleHpRender(uid);
  if (SkillBar1Render* bar = hp == nullptr ? nullptr : hp->BarRender2()) bar->HideRender();
}
