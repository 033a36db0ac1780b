// The label of a feature's identifier: the plotter's label instruction with its terminator.

#include "plotmap/identifier_label.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace mapsheet::plotmap {
namespace {

TEST(identifier_label_text, drops_leading_zeros_only_and_ends_with_the_terminator) {
  const std::pair<const char*, const char*> cases[] = {
      {"12345", "LB12345\b"}, {"04521", "LB4521\b"}, {"00000", "LB\b"},
      {"10200", "LB10200\b"}, {"00A0", "LBA0\b"},    {"", "LB\b"},
  };
  for (const auto& [identifier, label] : cases) EXPECT_EQ(identifier_label_text(identifier), label) << identifier;
}

// An identifier from a point-record file holding the label terminator, ESC or another control
// character must not end the label and hand the rest to the plotter as instructions.
TEST(identifier_label_text, control_characters_never_end_the_label_early) {
  const std::pair<std::string, std::string> cases[] = {
      {"1\bPG;", "LB1*PG;\b"},       // BS would end the label and page out the sheet
      {"\x1b.R12", "LB*.R12\b"},     // ESC would start a device-control instruction
      {"0\x03\x7f\r9", "LB***9\b"},  // ETX, DEL and CR
      {"\x1a", "LB*\b"},
  };
  for (const auto& [identifier, label] : cases) EXPECT_EQ(identifier_label_text(identifier), label);
}

}  // namespace
}  // namespace mapsheet::plotmap
