/*
 * Checks a quadtree that stores boxes by uid: how it splits, which leaves a box lands in, and what
 * queries, moves and removals do. The tests that insert first pre-split the root with SplitMore,
 * then look into the nodes through GetAllNodes and Child. A box that crosses a centre line is kept
 * in several leaves at once. So the number of leaves holding a uid and the number of objects
 * differ, and removing, refreshing and retrieving must cope with the copies.
 */
#include "battle/quad_tree.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Leaves holding uid, by their corner.
std::vector<const QuadTree*> LeavesHolding(const QuadTree& root, int uid) {
  std::vector<const QuadTree*> out;
  // Inner nodes are looked at too, so an object wrongly left behind on a split node would also be
  // counted.
  for (const QuadTree* node : root.GetAllNodes()) {
    if (node->Objects().contains(uid)) out.push_back(node);
  }
  return out;
}

int LeafCount(const QuadTree& root) {
  int n = 0;
  for (const QuadTree* node : root.GetAllNodes()) n += node->IsLeaf() ? 1 : 0;
  return n;
}

TEST(QuadTreeTest, PreSplitGivesFourToTheNLeavesOfEqualSize) {
  struct Case {
    int cnt;
    int leaves;
    float size;
    int depth;
  };
  // Counts 0 and 1 both give one level of four leaves. Beyond that each level halves the size: for
  // 3, 100 / 8 = 12.5 with 4 * 4 * 4 = 64 leaves.
  for (const Case& c : {Case{0, 4, 50, 1}, Case{1, 4, 50, 1}, Case{2, 16, 25, 2}, Case{3, 64, 12.5f, 3}}) {
    SCOPED_TRACE(c.cnt);
    QuadTree root(0, 0, 100, 100, 0, 1);
    root.SplitMore(c.cnt);
    EXPECT_EQ(LeafCount(root), c.leaves);
    for (const QuadTree* node : root.GetAllNodes()) {
      if (!node->IsLeaf()) continue;
      // Exact comparison is fine here, because 100 halved a few times has no rounding in a float.
      EXPECT_EQ(node->GetBoundsW(), c.size);
      EXPECT_EQ(node->GetBoundsH(), c.size);
      EXPECT_EQ(node->GetDepth(), c.depth);
    }
  }
}

TEST(QuadTreeTest, ChildrenAreNumberedCounterClockwiseFromUpperRightAndListedPreOrder) {
  QuadTree root(0, 0, 100, 100, 0, 1);
  root.Split();
  const std::vector<const QuadTree*> nodes = root.GetAllNodes();
  ASSERT_EQ(nodes.size(), 5u);
  EXPECT_EQ(nodes[0], &root);
  // These are the lower corners of children 1 to 4. The children are leaves, so in pre-order child
  // k is found at nodes[k], right after the root.
  const float corners[4][2] = {{50, 50}, {0, 50}, {0, 0}, {50, 0}};
  for (int k = 1; k <= 4; ++k) {
    EXPECT_EQ(nodes[k], root.Child(k));
    EXPECT_EQ(nodes[k]->GetNodeIndex(), k);
    EXPECT_EQ(nodes[k]->GetBoundsX(), corners[k - 1][0]);
    EXPECT_EQ(nodes[k]->GetBoundsY(), corners[k - 1][1]);
  }
}

TEST(QuadTreeTest, QuadrantsUseOnlyTheCentreLinesWithStrictComparisons) {
  QuadTree node(0, 0, 100, 100, 0, 1);
  struct Case {
    float x, y, w, h;
    std::vector<int> expected;
  };
  // The centre lines are at 50. A box is on the low side if its start is below 50 and on the high
  // side if its far edge is above 50, so 45..55 is on both and a bare 50 on neither.
  const Case cases[] = {
      {60, 60, 5, 5, {1}},
      {10, 60, 5, 5, {2}},
      {10, 10, 5, 5, {3}},
      {60, 10, 5, 5, {4}},
      {45, 45, 10, 10, {1, 2, 3, 4}},  // spans the centre
      {50, 50, 0, 0, {}},              // a point on the centre touches nothing
      {40, 60, 10, 5, {2}},            // its right edge only touches midX
      {200, 200, 1, 1, {1}},           // outside the node: still on its side of the lines
      {0, 40, 5, 0, {3}},              // a zero-height box below midY
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " " << c.w << "x" << c.h);
    const QuadTree::Quadrants q = node.GetIndex(c.x, c.y, c.w, c.h);
    EXPECT_EQ(std::vector<int>(q.begin(), q.end()), c.expected);
  }
}

TEST(QuadTreeTest, TheFourthObjectSplitsALeafAndMovesAllFourDown) {
  QuadTree root(0, 0, 100, 100, 0, 1);
  root.SplitMore(0);
  const QuadTree* leaf = root.Child(3);  // 0..50 x 0..50
  // The boxes start at x = 5, 10 and 15, all in the lower left quarter of the leaf, so they stay
  // together when it splits. Three is the most this leaf keeps.
  for (int uid = 1; uid <= 3; ++uid) root.Insert(uid, 1, false, 5.0f * uid, 5, 1, 1);
  EXPECT_TRUE(leaf->IsLeaf());
  EXPECT_EQ(leaf->Objects().size(), 3u);

  root.Insert(4, 1, false, 40, 40, 1, 1);
  ASSERT_FALSE(leaf->IsLeaf());
  // A split leaf hands its objects down and keeps none itself.
  EXPECT_TRUE(leaf->Objects().empty());
  EXPECT_EQ(leaf->Child(1)->GetBoundsW(), 25);
  EXPECT_EQ(leaf->Child(3)->Objects().size(), 3u);
  // The box at 40 lies in the leaf's upper right quarter, 25..50 on both axes.
  EXPECT_TRUE(leaf->Child(1)->Objects().contains(4));
  EXPECT_EQ(root.GetObjectCount(), 4);
}

TEST(QuadTreeTest, ALeafAtTheDeepestLevelKeepsEverything) {
  QuadTree root(0, 0, 16, 16, 0, 1);
  // Four halvings take 16 down to 1.
  root.SplitMore(4);  // leaves at depth 4, 1 x 1
  for (int uid = 1; uid <= 10; ++uid) root.Insert(uid, 2, false, 0.1f, 0.1f, 0.1f, 0.1f);
  const std::vector<const QuadTree*> holders = LeavesHolding(root, 5);
  ASSERT_EQ(holders.size(), 1u);
  EXPECT_EQ(holders[0]->GetDepth(), QuadTree::MAX_DEPTH);
  EXPECT_TRUE(holders[0]->IsLeaf());
  // Ten is far above the three a higher leaf keeps, but at MAX_DEPTH there is no further split, so
  // the leaf just grows.
  EXPECT_EQ(holders[0]->Objects().size(), 10u);
}

TEST(QuadTreeTest, AnObjectAcrossTheCentreIsInEveryQuadrantAndRemovedFromAll) {
  QuadTree root(0, 0, 100, 100, 0, 1);
  root.SplitMore(0);
  root.Insert(9, 1, true, 45, 45, 10, 10);
  EXPECT_EQ(LeavesHolding(root, 9).size(), 4u);
  EXPECT_EQ(root.Child(2)->Objects().at(9).m_isMaster, true);

  // The result tells whether the root's own table held the uid. It is false here although four
  // copies are removed below, so it does not say whether anything was deleted.
  EXPECT_FALSE(root.Remove(9)) << "the root held it only through its children";
  EXPECT_TRUE(LeavesHolding(root, 9).empty());
  EXPECT_EQ(root.GetObjectCount(), 0);
  EXPECT_FALSE(root.Remove(9)) << "removing an absent id does nothing";
}

TEST(QuadTreeTest, RefreshMovesAnObjectWithoutLeavingACopyBehind) {
  QuadTree root(0, 0, 100, 100, 0, 1);
  root.SplitMore(0);
  root.Insert(3, 1, false, 10, 10, 2, 2);
  root.RefreshObj(3, 1, false, 70, 70, 2, 2);
  const std::vector<const QuadTree*> holders = LeavesHolding(root, 3);
  // One holder means the copy in the lower left leaf was removed before or while the new one was
  // put in.
  ASSERT_EQ(holders.size(), 1u);
  EXPECT_EQ(holders[0], root.Child(1));
  EXPECT_EQ(root.GetObjectCount(), 1);
}

TEST(QuadTreeTest, RetrieveWalksTheQueryPathsAndKeepsTheFirstCopy) {
  QuadTree root(0, 0, 100, 100, 0, 1);
  root.SplitMore(0);
  root.Insert(1, 1, false, 10, 10, 1, 1);    // lower left
  root.Insert(2, 1, false, 60, 60, 1, 1);    // upper right
  root.Insert(3, 1, false, 45, 45, 10, 10);  // everywhere

  // The query covers 5..15 and touches a single quadrant, so a single leaf's table comes back.
  EXPECT_EQ(root.RetrieveNodeObj(5, 5, 10, 10).size(), 1u);
  const QuadTree::ObjectTable lowerLeft = root.Retrieve(5, 5, 10, 10);
  EXPECT_EQ(lowerLeft.size(), 2u);
  EXPECT_TRUE(lowerLeft.contains(1) && lowerLeft.contains(3));
  // Candidates are not tested against the query: a far object in a visited leaf comes too.
  EXPECT_EQ(root.Retrieve(0, 0, 100, 100).size(), 3u);
  // The box across the centre is in four tables, yet Retrieve above lists it once, because it
  // merges the tables by uid.
  EXPECT_EQ(root.RetrieveNodeObj(0, 0, 100, 100).size(), 4u) << "one table per leaf";
}

TEST(QuadTreeTest, ClearDropsObjectsAndChildren) {
  QuadTree root(0, 0, 100, 100, 0, 1);
  root.SplitMore(2);
  root.Insert(1, 1, false, 10, 10, 1, 1);
  root.Clear();
  EXPECT_TRUE(root.IsLeaf());
  EXPECT_EQ(root.GetObjectCount(), 0);
  // The levels made by SplitMore go as well, so a tree that is to be used again with them must be
  // pre-split again.
  EXPECT_EQ(root.GetAllNodes().size(), 1u);
}

}  // namespace
