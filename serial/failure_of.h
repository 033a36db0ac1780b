#pragma once
// For the serial tests: the numbered failure a call raises.

#include "textio/failure.h"

namespace mapsheet::serial {

// Runs `call`; the code of the failure it raised, or 0 when it returned.
template <typename Call>
int failure_of(Call call) {
  try {
    call();
  } catch (const textio::UntrappedFailure& f) {
    return f.code;
  }
  return 0;
}

}  // namespace mapsheet::serial
