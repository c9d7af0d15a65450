// BattleObjMgr: unit roots, and the bind points summons start from and aim at.

#include <string>

#include "battle/battle_obj_mgr.h"
#include "engine/engine.h"

engine::Transform* BattleObjMgr::CreateAndGetUnitGO(int uid, int /*camp*/, float initPosx, float initPosY,
                                                    float initPosZ, float initDeg, float initScale, int initLayer) {
  engine::Handle<engine::Transform>& known = m_unitTraDic[uid];
  if (!known) known = &GetEngine().CreateObject(std::to_string(uid))->GetTransform();
  engine::Transform& root = *known;
  if (engine::Transform* parent = m_unitRoot.Get()) root.SetParent(parent, true);
  root.SetPosition({initPosx, initPosY, initPosZ});
  root.SetEulerAngles({0, initDeg, 0});
  root.SetLocalScale({initScale, initScale, initScale});
  root.GetObject().SetLayer(initLayer);
  return &root;
}

void BattleObjMgr::DestroyUnit(int uid, int /*camp*/) {
  auto known = m_unitTraDic.find(uid);
  if (known == m_unitTraDic.end()) return;
  if (engine::Transform* root = known->second.Get()) root->GetObject().Destroy();
  m_unitTraDic.erase(known);
}

engine::Transform* BattleObjMgr::GetUnitRenderTra(int uid) const {
  auto known = m_unitRenderTraDic.find(uid);
  return known == m_unitRenderTraDic.end() ? nullptr : known->second.Get();
}

engine::Transform* BattleObjMgr::GetUnitBind(int uid, const std::string& bindStr, engine::Transform* unitTra) {
  auto& cache = m_unitRenderBindTraDic[uid];
  auto cached = cache.find(bindStr);
  if (cached != cache.end()) return cached->second.Get();
  if (unitTra == nullptr) return nullptr;
  engine::Transform* found = unitTra->Find(bindStr);
  cache.emplace(bindStr, found);
  return found;
}
