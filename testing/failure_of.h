#pragma once
// For tests: the numbered failure a call raises.

#include "textio/failure.h"

namespace mapsheet::testing {

// Runs `call`; the code of the untrapped failure it raised, or 0 when it returned.
template <typename Call>
int failure_of(Call call) {
  try {
    call();
  } catch (const textio::UntrappedFailure& failure) {
    return failure.code;
  }
  return 0;
}

}  // namespace mapsheet::testing

// In a GoogleTest test: expects `statement` to raise the untrapped failure `code` (0: to return).
#define EXPECT_FAILURE(statement, code) EXPECT_EQ(::mapsheet::testing::failure_of([&] { statement; }), (code))
