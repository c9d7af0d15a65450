#pragma once

// A region quadtree over the battlefield's ground plane (world x, world z),
// one per side, for cheap "is this straight step blocked by a unit" tests.
// Objects are rectangles (lower-left corner, width along x, height along y)
// stored in every leaf whose quadrant they overlap. A leaf above MAX_DEPTH
// splits when its fourth object arrives; nodes never merge.

#include <array>
#include <map>
#include <memory>
#include <vector>

struct TreeObjInfo {
  int m_uid = 0;
  int m_camp = 0;
  bool m_isMaster = false;
  float m_x = 0, m_y = 0;
  float m_w = 0, m_h = 0;
};

class QuadTree {
 public:
  static constexpr int MAX_DEPTH = 4;
  static constexpr int MAX_OBJ_COUNT = 4;
  static constexpr int MIN_OBJ_COUNT = 2;

  using ObjectTable = std::map<int, TreeObjInfo>;

  // The quadrants (1 upper right, 2 upper left, 3 lower left, 4 lower right)
  // a rectangle overlaps; returned by value so that nested walks never share
  // one buffer.
  struct Quadrants {
    std::array<int, 4> keys{};
    int count = 0;
    const int* begin() const { return keys.data(); }
    const int* end() const { return keys.data() + count; }
  };

  QuadTree(float x, float y, float w, float h, int depth, int index);

  float GetBoundsX() const { return m_boundsX; }
  float GetBoundsY() const { return m_boundsY; }
  float GetBoundsW() const { return m_boundsW; }
  float GetBoundsH() const { return m_boundsH; }
  int GetDepth() const { return m_depth; }
  int GetNodeIndex() const { return m_index; }
  bool IsLeaf() const { return !m_nodes[0]; }
  // Child by quadrant key 1..4; null for a leaf.
  const QuadTree* Child(int key) const { return m_nodes[key - 1].get(); }
  const ObjectTable& Objects() const { return m_objects; }

  Quadrants GetIndex(float x, float y, float w, float h) const;
  void Split();
  void SplitMore(int cnt);
  void Insert(int uid, int camp, bool isMaster, float x, float y, float w, float h);
  void Insert(int uid, const TreeObjInfo& objInfo);
  void InsertToChild();
  // True only when the object was held in this node's own table.
  bool Remove(int id);
  // The own tables of the nodes on the query's paths, not copies; valid until
  // the tree changes. `out` is cleared first and reused by callers per frame.
  void RetrieveNodeObj(float x, float y, float w, float h, std::vector<const ObjectTable*>& out) const;
  std::vector<const ObjectTable*> RetrieveNodeObj(float x, float y, float w, float h) const;
  // The same objects merged, the first copy of each uid winning.
  ObjectTable Retrieve(float x, float y, float w, float h) const;
  int GetObjectCount() const;
  void RefreshObj(int uid, int camp, bool isMaster, float x, float y, float w, float h);
  void Clear();
  // This node, then each child's subtree in key order (pre-order).
  std::vector<const QuadTree*> GetAllNodes() const;

 private:
  void CollectNodes(std::vector<const QuadTree*>& out) const;

  float m_boundsX, m_boundsY, m_boundsW, m_boundsH;
  int m_depth;
  int m_index;
  std::array<std::unique_ptr<QuadTree>, 4> m_nodes;
  int m_count = 0;
  ObjectTable m_objects;
  // uid -> quadrant keys of the children that received it when pushed down.
  std::map<int, std::vector<int>> m_objectIndex;
};
