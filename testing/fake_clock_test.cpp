/*
 * Walks one recording clock through a pause, an advance, a past deadline and a woken pause,
 * checking the time after each, then checks that recording is off by default.
 */
#include "testing/fake_clock.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>

namespace mapsheet::testing {
namespace {

using std::chrono::milliseconds;

TEST(fake_clock, moves_only_when_told_or_paused_and_a_readable_wake_stops_a_pause) {
  FakeClock clock(WaitRecord::on);
  EXPECT_EQ(clock.now_ms(), 0);
  clock.pause(250, -1);
  EXPECT_EQ(clock.now_ms(), 250);
  clock.advance(milliseconds(50));
  clock.pause_until(milliseconds(100), -1);  // already past: nothing moves
  EXPECT_EQ(clock.now_ms(), 300);
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  ASSERT_EQ(::write(ends[1], "x", 1), 1);
  clock.pause(1000, ends[0]);
  EXPECT_EQ(clock.now_ms(), 300) << "a wake already readable ends the pause at once";
  ::close(ends[0]);
  ::close(ends[1]);
  // Deadlines are recorded even when the clock stays put: the pause of 1000 begun at 300 is kept
  // as 1300.
  EXPECT_EQ(clock.waits(), (std::vector<serial::ClockTime>{milliseconds(250), milliseconds(100), milliseconds(1300)}));
  FakeClock unrecorded;
  unrecorded.pause(10, -1);
  EXPECT_TRUE(unrecorded.waits().empty());
}

}  // namespace
}  // namespace mapsheet::testing
