#include "textio/failure.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace mapsheet::textio {
namespace {

namespace fc = failure_codes;

class FailureTest : public ::testing::Test {
 protected:
  void SetUp() override { reset_failure_state(); }
  void TearDown() override { reset_failure_state(); }
};

TEST(failure_message, table_has_every_code_and_a_fallback) {
  struct Case {
    int code;
    const char* message;
  };
  const Case cases[] = {
      {5, "Illegal function call"}, {6, "Overflow"},        {7, "Out of memory"},
      {11, "Division by zero"},     {14, "Out of string space"}, {19, "No RESUME"},
      {24, "Device Timeout"},       {25, "Device Fault"},    {27, "Out of Paper"},
      {52, "Bad file number"},      {53, "File not found"},  {54, "Bad file mode"},
      {55, "File already open"},    {57, "Device I/O Error"}, {61, "Disk full"},
      {62, "Input past end"},       {64, "Bad file name"},   {67, "Too many files"},
      {68, "Device Unavailable"},   {69, "Communication buffer overflow"},
      {70, "Disk Write Protect"},   {71, "Disk not Ready"},  {72, "Disk Media Error"},
      {0, "Unprintable error"},     {1, "Unprintable error"}, {255, "Unprintable error"},
  };
  for (const auto& c : cases) EXPECT_EQ(failure_message(c.code), c.message) << c.code;
}

// Functions of different shapes that raise a failure, to see how the report names them.
void check_the_scale() { raise_failure(failure_codes::overflow); }
std::pair<int, int> scale_pair_from(const std::string&) {
  raise_failure(failure_codes::overflow);
  return {};
}
struct SheetCheck {
  static int corner_count() {
    raise_failure(failure_codes::overflow);
    return 0;
  }
};

TEST_F(FailureTest, untrapped_without_an_armed_trap_names_the_failing_function) {
  // Only the function's own name: no return type, no namespaces or class, no parameters.
  struct Case {
    void (*call)();
    const char* where;
  };
  const Case cases[] = {
      {[] { check_the_scale(); }, "check_the_scale"},
      {[] { scale_pair_from("1:24000"); }, "scale_pair_from"},
      {[] { SheetCheck::corner_count(); }, "corner_count"},
  };
  for (const Case& c : cases) {
    try {
      c.call();
      ADD_FAILURE() << c.where << " returned";
    } catch (const UntrappedFailure& f) {
      EXPECT_EQ(f.code, fc::overflow);
      EXPECT_EQ(f.where, c.where);
    }
  }
}

TEST_F(FailureTest, failure_step_names_the_place) {
  FailureStep step("ENTER MAP SCALE");
  try {
    raise_failure(fc::division_by_zero);
  } catch (const UntrappedFailure& f) {
    EXPECT_EQ(f.where, "ENTER MAP SCALE");
  }
}

TEST_F(FailureTest, armed_trap_takes_the_failure_and_enters_handling) {
  arm_trap(3);
  try {
    raise_failure(fc::file_not_found);
    FAIL();
  } catch (const TrappedFailure& f) {
    EXPECT_EQ(f.trap, 3);
    EXPECT_TRUE(handling_failure());
    EXPECT_EQ(failure_code(), fc::file_not_found);
    resume_at();
  }
  EXPECT_FALSE(handling_failure());
  EXPECT_TRUE(trap_armed()) << "the trap stays armed after resume_at";
  EXPECT_THROW(raise_failure(fc::input_past_end), TrappedFailure);
}

TEST_F(FailureTest, failure_while_handling_is_untrapped) {
  arm_trap(1);
  try {
    raise_failure(fc::file_not_found);
  } catch (const TrappedFailure&) {
    EXPECT_THROW(raise_failure(fc::device_timeout), UntrappedFailure);
  }
}

TEST_F(FailureTest, disarm_while_handling_reports_the_handled_failure) {
  arm_trap(1);
  try {
    raise_failure(fc::disk_full);
  } catch (const TrappedFailure&) {
    try {
      disarm_trap();
      FAIL();
    } catch (const UntrappedFailure& f) {
      EXPECT_EQ(f.code, fc::disk_full);
    }
  }
}

TEST_F(FailureTest, handler_without_resume_is_untrapped_no_resume) {
  arm_trap(1);
  try {
    raise_failure(fc::device_timeout);
  } catch (const TrappedFailure&) {
    try {
      finish_without_resume();
    } catch (const UntrappedFailure& f) {
      EXPECT_EQ(f.code, fc::no_resume);
    }
  }
}

TEST_F(FailureTest, disarmed_trap_takes_nothing_and_arming_replaces) {
  arm_trap(1);
  arm_trap(2);
  try {
    raise_failure(fc::overflow);
  } catch (const TrappedFailure& f) {
    EXPECT_EQ(f.trap, 2);
    resume_at();
  }
  disarm_trap();
  EXPECT_FALSE(trap_armed());
  EXPECT_THROW(raise_failure(fc::overflow), UntrappedFailure);
}

}  // namespace
}  // namespace mapsheet::textio
