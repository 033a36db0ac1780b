#pragma once
// Helpers of the digitize tests: the code of a failure a call raises.

#include <functional>

#include "textio/failure.h"

namespace mapsheet::digitize::test_files {

// The code of the untrapped failure `call` raises, or 0 when it raises none.
inline int failure_of(const std::function<void()>& call) {
  try {
    call();
  } catch (const textio::UntrappedFailure& failure) {
    return failure.code;
  }
  return 0;
}

}  // namespace mapsheet::digitize::test_files
