// A chain kept as runs reads, iterates and cuts back as the list of its
// clusters does.
#include "platform/pc/drives/fat/cluster_chain.h"

#include <gtest/gtest.h>

#include <vector>

namespace vorla_test::fat {
namespace {

using pc::fat::ClusterChain;

void ExpectSame(const ClusterChain& chain, const std::vector<uint32_t>& list) {
  ASSERT_EQ(chain.size(), list.size());
  EXPECT_EQ(chain.empty(), list.empty());
  for (size_t i = 0; i < list.size(); ++i) EXPECT_EQ(chain[i], list[i]) << i;
  EXPECT_EQ(std::vector<uint32_t>(chain.begin(), chain.end()), list);
  if (!list.empty()) {
    EXPECT_EQ(chain.back(), list.back());
  }
}

TEST(ClusterChain, RunsStandForTheListThroughGrowthAndCuts) {
  // Neighbours join a run; a step back, a gap or a repeat starts a new one.
  const std::vector<uint32_t> list = {7, 8, 9, 3, 4, 20, 19, 19, 100, 101, 102, 103, 5};
  ClusterChain chain;
  std::vector<uint32_t> model;
  for (const uint32_t cluster : list) {
    chain.push_back(cluster);
    model.push_back(cluster);
    ExpectSame(chain, model);
  }
  EXPECT_EQ(chain.Runs().size(), 7u);
  // Cut inside a run, at a run's start, then grown again: a cluster that
  // follows the new last one joins its run.
  for (const size_t keep : {size_t{10}, size_t{8}, size_t{4}, size_t{1}, size_t{0}}) {
    ClusterChain cut = chain;
    std::vector<uint32_t> cutModel(model.begin(), model.begin() + static_cast<long>(keep));
    cut.resize(keep);
    ExpectSame(cut, cutModel);
    const uint32_t next = keep == 0 ? 50 : cutModel.back() + 1;
    cut.push_back(next);
    cutModel.push_back(next);
    ExpectSame(cut, cutModel);
    EXPECT_EQ(cut.Runs().back().first + cut.Runs().back().count - 1, next);
  }
  chain.clear();
  ExpectSame(chain, {});
}

}  // namespace
}  // namespace vorla_test::fat
