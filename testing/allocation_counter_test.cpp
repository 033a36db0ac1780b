#include "testing/allocation_counter.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace mapsheet::testing {
namespace {

// A counter that stays at zero would let every "allocates nothing" check pass: each plain form
// must reach it once linked in.
TEST(allocation_count, counts_every_plain_form_of_new) {
  const long before = allocation_count();
  auto single = std::make_unique<int>(1);
  auto array = std::make_unique<int[]>(8);
  std::unique_ptr<int> nothrow(new (std::nothrow) int(2));
  std::vector<std::string> grown(3, std::string(100, 'x'));
  EXPECT_GE(allocation_count() - before, 6);
  const long after = allocation_count();
  EXPECT_EQ(allocation_count() - after, 0);
}

}  // namespace
}  // namespace mapsheet::testing
