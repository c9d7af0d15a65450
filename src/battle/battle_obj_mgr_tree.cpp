// BattleObjMgr: the quadtrees, the blocking query and the steering query.

#include <algorithm>
#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "battle/battle_obj_mgr.h"
#include "engine/debug_draw.h"
#include "engine/engine.h"

using engine::Vector2;

namespace {

float Length(Vector2 v) { return std::sqrt(v.x * v.x + v.y * v.y); }
float Dot(Vector2 a, Vector2 b) { return a.x * b.x + a.y * b.y; }
// A vector shorter than 1e-5 becomes zero, as the engine normalises.
Vector2 Normalized(Vector2 v) {
  const float m = Length(v);
  return m > 1e-5f ? v * (1.0f / m) : Vector2{};
}

}  // namespace

std::unique_ptr<QuadTree>* BattleObjMgr::RootOf(int camp) {
  if (camp == 1) return &quadTreeRootATK;
  if (camp == 2) return &quadTreeRootDEF;
  return nullptr;
}

const QuadTree* BattleObjMgr::TreeOf(int camp) const {
  if (camp == 1) return quadTreeRootATK.get();
  if (camp == 2) return quadTreeRootDEF.get();
  return nullptr;
}

// Gives both camps a tree over the same area. An earlier tree is destroyed with its contents, so
// the units have to be inserted again.
void BattleObjMgr::InitQuadTree(float x, float y, float w, float h, int cnt) {
  for (auto* root : {&quadTreeRootATK, &quadTreeRootDEF}) {
    *root = std::make_unique<QuadTree>(x, y, w, h, 0, 1);
    (*root)->SplitMore(cnt);
  }
}

void BattleObjMgr::InsertTree(int uid, int camp, bool isMaster, float x, float y, float w, float h) {
  std::unique_ptr<QuadTree>* root = RootOf(camp);
  if (root == nullptr || !*root) return;
  // Inserting over an earlier copy would leave ghosts in leaves the unit has
  // left; removing first is what a moved unit needs.
  (*root)->RefreshObj(uid, camp, isMaster, x, y, w, h);
}

void BattleObjMgr::RemoveTreeObj(int uid, int camp) {
  std::unique_ptr<QuadTree>* root = RootOf(camp);
  if (root != nullptr && *root) (*root)->Remove(uid);
}

// Camp 0 clears both sides and an unknown camp nothing. The tree itself goes too, so InsertTree
// and RemoveTreeObj do nothing for that side until InitQuadTree runs again, and IsBlock finds the
// way free.
void BattleObjMgr::ClearTree(int camp) {
  if (camp != 0 && camp != 1 && camp != 2) return;
  for (int side : {1, 2}) {
    if (camp != 0 && camp != side) continue;
    std::unique_ptr<QuadTree>& root = *RootOf(side);
    if (root) root->Clear();
    root.reset();
  }
}

void BattleObjMgr::DrawOutline(float x, float y, float w, float h, int flag) {
  engine::Color color{0, 1, 0, 1};
  if (flag == 4) color = {1, 1, 0, 1};
  if (flag == 3) color = {1, 0, 0, 1};
  if (flag == 2) color = {0, 0, 1, 1};
  engine::DebugDraw& draw = GetEngine().GetDebugDraw();
  const engine::Vector3 corners[4] = {{x, kOutlineHeight, y},
                                      {x + w, kOutlineHeight, y},
                                      {x + w, kOutlineHeight, y + h},
                                      {x, kOutlineHeight, y + h}};
  for (int i = 0; i < 4; ++i) draw.DrawLine(corners[i], corners[(i + 1) % 4], color, kOutlineSeconds);
}

namespace {

// A number field of a script table; anything else reads as 0.
float NumberField(const nlohmann::json& table, const char* key) {
  if (!table.is_object()) return 0;
  const auto found = table.find(key);
  return found != table.end() && found->is_number() ? found->get<float>() : 0.0f;
}

}  // namespace

void BattleObjMgr::OnDrawQuadTree(const nlohmann::json& quadTreeTable, int flag) {
  if (!quadTreeTable.is_array()) return;  // an empty script table reads as an object: nothing to draw
  for (const nlohmann::json& rect : quadTreeTable) {
    DrawOutline(NumberField(rect, "x"), NumberField(rect, "y"), NumberField(rect, "w"), NumberField(rect, "h"), flag);
  }
}

void BattleObjMgr::DrawTree(const QuadTree& tree, engine::Color color) {
  engine::DebugDraw& draw = GetEngine().GetDebugDraw();
  for (const QuadTree* node : tree.GetAllNodes()) {
    const float x = node->GetBoundsX(), y = node->GetBoundsY();
    const float w = node->GetBoundsW(), h = node->GetBoundsH();
    const engine::Vector3 corners[4] = {{x, kOutlineHeight, y},
                                        {x + w, kOutlineHeight, y},
                                        {x + w, kOutlineHeight, y + h},
                                        {x, kOutlineHeight, y + h}};
    for (int i = 0; i < 4; ++i) draw.DrawLine(corners[i], corners[(i + 1) % 4], color, kOutlineSeconds);
  }
}

void BattleObjMgr::ShowTree(int camp) {
  if ((camp == 0 || camp == 1) && quadTreeRootATK) DrawTree(*quadTreeRootATK, {1, 0, 0, 1});
  if ((camp == 0 || camp == 2) && quadTreeRootDEF) DrawTree(*quadTreeRootDEF, {1, 1, 0, 1});
}

// Tests whether a step of length len from spos along dir hits a unit of tCamp. dir must be a unit
// vector or zero, because its dot product with rel is used as a distance. m_candidates points into
// the tree and is good only until the tree changes.
bool BattleObjMgr::IsBlock(Vector2 spos, Vector2 epos, float len, Vector2 dir, float radius, int uid, int tCamp) {
  const QuadTree* tree = TreeOf(tCamp);
  if (tree == nullptr) return false;
  m_candidates.clear();
  tree->RetrieveNodeObj(std::min(spos.x, epos.x), std::min(spos.y, epos.y), std::fabs(spos.x - epos.x),
                        std::fabs(spos.y - epos.y), m_candidates);
  if (m_candidates.empty()) return false;
  const float r = radius * 0.6f;
  m_examined.clear();
  for (const QuadTree::ObjectTable* table : m_candidates) {
    for (const auto& [key, info] : *table) {
      if (key == uid) continue;
      // A unit that spans several leaves turns up in several tables; it is tested once.
      if (std::find(m_examined.begin(), m_examined.end(), key) != m_examined.end()) continue;
      m_examined.push_back(key);
      const Vector2 rel{info.m_x + info.m_w * 0.5f - spos.x, info.m_y + info.m_h * 0.5f - spos.y};
      if (!(len > Length(rel) - r)) continue;  // too far (a NaN skips too)
      const float d = Dot(dir, rel);
      if (!(d >= 0 && d <= len)) continue;  // behind the start or beyond the step
      // Distance from the unit's centre to the line of the step. Example: from (0, 0) along (0, 1)
      // with len 5 and radius 1, r is 0.6; a unit of width 1 centred at (0.5, 3) gives d = 3 and
      // dist = 0.5, below 0.6 + 0.3, so it blocks.
      const float dist = Length(dir * d - rel);
      if (dist < r + info.m_w * 0.5f * 0.6f) return true;
    }
  }
  return false;
}

// Brings an angle into the range from 0 up to but not including 360. Example: -400 gives (1 + 1) *
// 360 - 400 = 320; -360 gives 360, which fmod turns into 0.
float BattleObjMgr::degNormalize(float deg) {
  if (deg < 0) deg = (std::trunc(deg / -360.0f) + 1) * 360.0f + deg;
  return std::fmod(deg, 360.0f);
}

// 0 degrees is +y and angles grow towards +x: (1, 0) gives 90, (0, -1) gives 180 and (-1, 0) gives
// 270. asin covers only half a turn, so the other half is mirrored around 180. A vector too short
// to have a direction gives 0.
float BattleObjMgr::toDegree(Vector2 v) {
  const double m = std::sqrt(static_cast<double>(v.x) * v.x + static_cast<double>(v.y) * v.y);
  if (m < 1e-6) return 0;
  float h;
  if (v.y > 0) {
    h = static_cast<float>(std::asin(v.x / m) / PER_DEGREE_RAD);
  } else {
    h = static_cast<float>(std::asin(v.x / m) / -PER_DEGREE_RAD + 180.0);
  }
  return degNormalize(h);
}

// Inverse of toDegree for unit vectors: 90 gives (1, 0).
Vector2 BattleObjMgr::fromDegreeToV(float deg) {
  d2vAxis = {std::sin(deg * PER_DEGREE_RAD), std::cos(deg * PER_DEGREE_RAD)};
  return d2vAxis;
}

float BattleObjMgr::GetMoveDegree(float curDeg, float uPosX, float uPosY, float tPosX, float tPosY, float radius,
                                  int uid, int tCamp) {
  uPos = {uPosX, uPosY};
  tPos = {tPosX, tPosY};
  logicDir = tPos - uPos;
  return SmartTick(curDeg, radius, uid, tCamp);
}

// Reads uPos, tPos and logicDir as GetMoveDegree left them, and overwrites logicDir and logicPos.
// The look-ahead is the distance to the target, at most m_maxStrategyDetect; a clear straight step
// wins at once.
float BattleObjMgr::SmartTick(float curDeg, float radius, int uid, int tCamp) {
  float a = Length(logicDir);
  logicDir = Normalized(logicDir);
  if (a > m_maxStrategyDetect) a = m_maxStrategyDetect;
  logicPos = uPos + logicDir * a;
  if (!IsBlock(uPos, logicPos, a, logicDir, radius, uid, tCamp)) return toDegree(logicDir);

  float best = std::numeric_limits<float>::max();
  float bestDeg = std::numeric_limits<float>::quiet_NaN();
  // Tries seven headings from curDeg - 90 to curDeg + 90 and keeps the free one whose end lies
  // nearest the target. One wrap is enough for curDeg within 0 to 360: 350 + 30 becomes 20.
  for (int i = -3; i <= 3; ++i) {
    float e = curDeg + 30.0f * static_cast<float>(i);
    if (e > 360) {
      e -= 360;
    } else if (e < 0) {
      e += 360;
    }
    const Vector2 d = fromDegreeToV(e);
    logicPos = uPos + d * a;
    if (IsBlock(uPos, logicPos, a, d, radius, uid, tCamp)) continue;
    const float dist = Length(logicPos - tPos);
    if (dist < best) {
      best = dist;
      bestDeg = e;
      // With m_isBreak the scan settles for the first free heading that ends closer to the target
      // than the step length, instead of the best one.
      if (dist < a && m_isBreak) break;
    }
  }
  // With all seven headings blocked the unit keeps curDeg.
  return std::isnan(bestDeg) ? curDeg : bestDeg;
}
