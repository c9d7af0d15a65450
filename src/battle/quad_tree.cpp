/*
 * Sorts rectangles by uid into nested quarters of an area so that a query visits only the quarters
 * it touches. Insert stores a unit in a leaf, and a leaf that fills up splits and hands its units
 * down, with a copy for each quarter they overlap. Each inner node remembers those quarters in
 * m_objectIndex, and Remove follows that record. Query results point into the nodes' own tables,
 * so they hold only until the tree changes.
 */
#include "battle/quad_tree.h"

#include <algorithm>

QuadTree::QuadTree(float x, float y, float w, float h, int depth, int index)
    : m_boundsX(x), m_boundsY(y), m_boundsW(w), m_boundsH(h), m_depth(depth), m_index(index) {}

QuadTree::Quadrants QuadTree::GetIndex(float x, float y, float w, float h) const {
  // Only the centre lines matter: the rectangle is not clipped to the node,
  // and a rectangle that only touches a line does not reach beyond it.
  const float midX = m_boundsX + m_boundsW * 0.5f;
  const float midY = m_boundsY + m_boundsH * 0.5f;
  Quadrants q;
  // Keys start at the +x +y quarter and go round through -x +y and -x -y to +x -y. Split must
  // create the children in the same order, since key k means m_nodes[k - 1].
  if (x + w > midX && y + h > midY) q.keys[q.count++] = 1;
  if (x < midX && y + h > midY) q.keys[q.count++] = 2;
  if (x < midX && y < midY) q.keys[q.count++] = 3;
  if (x + w > midX && y < midY) q.keys[q.count++] = 4;
  return q;
}

void QuadTree::Split() {
  const float hw = m_boundsW * 0.5f;
  const float hh = m_boundsH * 0.5f;
  const int d = m_depth + 1;
  m_nodes[0] = std::make_unique<QuadTree>(m_boundsX + hw, m_boundsY + hh, hw, hh, d, 1);
  m_nodes[1] = std::make_unique<QuadTree>(m_boundsX, m_boundsY + hh, hw, hh, d, 2);
  m_nodes[2] = std::make_unique<QuadTree>(m_boundsX, m_boundsY, hw, hh, d, 3);
  m_nodes[3] = std::make_unique<QuadTree>(m_boundsX + hw, m_boundsY, hw, hh, d, 4);
}

void QuadTree::SplitMore(int cnt) {
  Split();
  if (cnt - 1 > 0) {
    for (auto& child : m_nodes) child->SplitMore(cnt - 1);
  }
}

void QuadTree::Insert(int uid, int camp, bool isMaster, float x, float y, float w, float h) {
  Insert(uid, TreeObjInfo{uid, camp, isMaster, x, y, w, h});
}

void QuadTree::Insert(int uid, const TreeObjInfo& objInfo) {
  // Counted only when the uid is new here, so that overwriting an entry does not bring a split
  // nearer.
  if (!m_objects.contains(uid)) ++m_count;
  m_objects[uid] = objInfo;
  if (IsLeaf()) {
    // At MAX_DEPTH a leaf just keeps growing, which stops units crowded in one place from
    // splitting it without end.
    if (m_count < MAX_OBJ_COUNT || m_depth >= MAX_DEPTH) return;
    Split();
  }
  InsertToChild();
}

void QuadTree::InsertToChild() {
  for (const auto& [uid, info] : m_objects) {
    std::vector<int>& keys = m_objectIndex[uid];
    for (int k : GetIndex(info.m_x, info.m_y, info.m_w, info.m_h)) {
      keys.push_back(k);
      m_nodes[k - 1]->Insert(uid, info);
    }
  }
  m_objects.clear();
  m_count = 0;
}

// True only when this node itself held the unit. An inner node answers false even though its
// children have removed theirs. The recorded keys are used instead of the position, so a unit that
// has moved is still found.
bool QuadTree::Remove(int id) {
  auto listed = m_objectIndex.find(id);
  if (listed != m_objectIndex.end()) {
    for (int k : listed->second) {
      if (m_nodes[k - 1]) m_nodes[k - 1]->Remove(id);
    }
    m_objectIndex.erase(listed);
    return false;
  }
  if (m_objects.erase(id) != 0) {
    m_count = std::max(0, m_count - 1);
    return true;
  }
  return false;
}

void QuadTree::RetrieveNodeObj(float x, float y, float w, float h, std::vector<const ObjectTable*>& out) const {
  if (!m_objects.empty()) out.push_back(&m_objects);
  if (IsLeaf()) return;
  for (int k : GetIndex(x, y, w, h)) m_nodes[k - 1]->RetrieveNodeObj(x, y, w, h, out);
}

std::vector<const QuadTree::ObjectTable*> QuadTree::RetrieveNodeObj(float x, float y, float w, float h) const {
  std::vector<const ObjectTable*> out;
  RetrieveNodeObj(x, y, w, h, out);
  return out;
}

QuadTree::ObjectTable QuadTree::Retrieve(float x, float y, float w, float h) const {
  ObjectTable merged;
  // A unit copied into several leaves is merged into one entry.
  for (const ObjectTable* table : RetrieveNodeObj(x, y, w, h)) {
    for (const auto& [uid, info] : *table) merged.try_emplace(uid, info);
  }
  return merged;
}

// Counts stored copies, so a unit lying across two leaves counts twice.
int QuadTree::GetObjectCount() const {
  int count = m_count;
  if (!IsLeaf()) {
    for (const auto& child : m_nodes) count += child->GetObjectCount();
  }
  return count;
}

void QuadTree::RefreshObj(int uid, int camp, bool isMaster, float x, float y, float w, float h) {
  // Has to come first, because InsertToChild only adds keys and would leave the copies in quarters
  // the unit has left.
  Remove(uid);
  Insert(uid, camp, isMaster, x, y, w, h);
}

void QuadTree::Clear() {
  m_objects.clear();
  m_objectIndex.clear();
  m_count = 0;
  for (auto& child : m_nodes) {
    if (child) child->Clear();
  }
  for (auto& child : m_nodes) child.reset();
}

void QuadTree::CollectNodes(std::vector<const QuadTree*>& out) const {
  out.push_back(this);
  if (IsLeaf()) return;
  for (const auto& child : m_nodes) child->CollectNodes(out);
}

std::vector<const QuadTree*> QuadTree::GetAllNodes() const {
  std::vector<const QuadTree*> out;
  CollectNodes(out);
  return out;
}
