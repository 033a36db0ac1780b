/*
 * Runs typed lines through the splitter from one table and compares both the status and the values
 * with what is expected.
 */
#include "textio/line_split.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mapsheet::textio {
namespace {

using Status = LineSplit::Status;
constexpr ValueKind I = ValueKind::integer;
constexpr ValueKind S = ValueKind::single;
constexpr ValueKind D = ValueKind::double_;
constexpr ValueKind T = ValueKind::text;

// The values are written in the type of their kind, such as 1.0f for a single and std::int16_t for
// an integer.
struct SplitCase {
  std::string line;
  std::vector<ValueKind> kinds;
  Status status;
  std::vector<Value> values;
};

TEST(split_typed_line, takes_numbers_and_texts_by_the_typed_line_rules) {
  // Only commas separate numbers: blanks inside one are skipped, so "40 30 15" is 403015. Halves
  // round away from zero, 2.5 to 3 and -2.5 to -3. An empty line gives 0 or an empty text for one
  // kind, but two kinds still need their comma. 1E39 is beyond a single yet fits a double.
  const std::vector<SplitCase> cases = {
      {"1,2", {S, S}, Status::fits, {1.0f, 2.0f}},
      {"1 , 2", {S, S}, Status::fits, {1.0f, 2.0f}},
      {"1,2,3", {S, S}, Status::mismatch, {}},
      {"1", {S, S}, Status::mismatch, {}},
      {"1;2", {S, S}, Status::mismatch, {}},
      {"", {S}, Status::fits, {0.0f}},
      {"", {T}, Status::fits, {std::string()}},
      {"", {S, S}, Status::mismatch, {}},
      {",5", {D, D}, Status::fits, {0.0, 5.0}},
      {" 1 2.5", {S}, Status::fits, {12.5f}},
      {"2.5", {I}, Status::fits, {std::int16_t{3}}},
      {"-2.5", {I}, Status::fits, {std::int16_t{-3}}},
      {"40000", {I}, Status::overflow, {}},
      {"1,40000", {S, I}, Status::overflow, {}},
      {"1E39", {S}, Status::overflow, {}},
      {"1E39", {D}, Status::fits, {1e39}},
      {"12X", {S}, Status::mismatch, {}},
      {"ABC", {S}, Status::mismatch, {}},
      {"  ABC  ", {T}, Status::fits, {std::string("ABC")}},
      {"\tA B", {T}, Status::fits, {std::string("A B")}},
      {"\"A,B\"", {T}, Status::fits, {std::string("A,B")}},
      {"\"A,B", {T}, Status::fits, {std::string("A,B")}},
      {"\" A \" ", {T}, Status::fits, {std::string(" A ")}},
      {"\"A\"B", {T}, Status::mismatch, {}},
      {"A,B", {T}, Status::mismatch, {}},
      {"A,B", {T, T}, Status::fits, {std::string("A"), std::string("B")}},
      {"MAP1, 2.5 ,-7", {T, D, I}, Status::fits, {std::string("MAP1"), 2.5, std::int16_t{-7}}},
      {"40 30 15", {D}, Status::fits, {403015.0}},
      {"40,30,15", {D, D, D}, Status::fits, {40.0, 30.0, 15.0}},
  };
  for (const auto& c : cases) {
    LineSplit split = split_typed_line(c.line, c.kinds);
    // The line is printed in quotes so that blanks at its ends show in a failure message.
    EXPECT_EQ(split.status, c.status) << '"' << c.line << '"';
    // Checked for failing lines too: "1,40000" must not hand out the 1 it had already read.
    EXPECT_EQ(split.values, c.values) << '"' << c.line << '"';
  }
}

}  // namespace
}  // namespace mapsheet::textio
