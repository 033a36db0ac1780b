#include "plotmap/point_posting.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plotmap/wf_label.h"
#include "testing/pty_driver.h"
#include "testing/temp_dir.h"

namespace mapsheet::plotmap {
namespace {

struct RecordCase {
  const char* line;
  PointRecord expected;
};

TEST(parse_point_record, reads_each_column_run_and_gives_zero_past_the_end) {
  const RecordCase cases[] = {
      {"12345 38 30 00.000  077 15 00.000  A", {"12345", 38.5, 77.25, "A"}},
      {"04521 38 30 36.000  077 15 00.000  W  EXTRA", {"04521", 38.51, 77.25, "W"}},
      // Short: no feature code; the longitude's seconds are past the end.
      {"30405 38 35 00.000  077 15", {"30405", 38 + 35.0 / 60, 77.25, ""}},
      {"123", {"123", 0, 0, ""}},
      // Blanks inside a column are skipped; a column without digits reads as 0.
      {"11111 38 30 3 0.00  077 XX 00.000  A", {"11111", (30.0 / 60 + 30.0 / 3600) + 38, 77, "A"}},
  };
  for (const auto& c : cases) {
    const PointRecord record = parse_point_record(c.line);
    EXPECT_EQ(record.identifier, c.expected.identifier) << c.line;
    EXPECT_DOUBLE_EQ(record.latitude, c.expected.latitude) << c.line;
    EXPECT_DOUBLE_EQ(record.longitude, c.expected.longitude) << c.line;
    EXPECT_EQ(record.feature_code, c.expected.feature_code) << c.line;
  }
}

TEST(wf_label_text, drops_leading_zeros_only_and_ends_with_the_terminator) {
  const std::pair<const char*, const char*> cases[] = {
      {"12345", "LB12345\b"}, {"04521", "LB4521\b"}, {"00000", "LB\b"},
      {"10200", "LB10200\b"}, {"00A0", "LBA0\b"},    {"", "LB\b"},
  };
  for (const auto& [identifier, label] : cases) EXPECT_EQ(wf_label_text(identifier), label) << identifier;
}

// An identifier from a point-record file holding the label terminator, ESC or another control
// character must not end the label and hand the rest to the plotter as instructions.
TEST(wf_label_text, control_characters_never_end_the_label_early) {
  const std::pair<std::string, std::string> cases[] = {
      {"1\bPG;", "LB1*PG;\b"},       // BS would end the label and page out the sheet
      {"\x1b.R12", "LB*.R12\b"},     // ESC would start a device-control instruction
      {"0\x03\x7f\r9", "LB***9\b"},  // ETX, DEL and CR
      {"\x1a", "LB*\b"},
  };
  for (const auto& [identifier, label] : cases) EXPECT_EQ(wf_label_text(identifier), label);
}

// The posting part of a plot file, readable: from the first label-size line to the end mark,
// LF line ends, BS shown as <BS>.
std::string posting_part(std::string plot) {
  plot = plot.substr(0, plot.find('\x1a'));
  std::string text;
  for (std::size_t i = 0; i < plot.size(); ++i) {
    if (plot[i] == '\r' && i + 1 < plot.size() && plot[i + 1] == '\n') continue;
    if (plot[i] == '\b') {
      text += "<BS>";
      continue;
    }
    text += plot[i];
  }
  const auto start = text.find("\nSI");
  return start == std::string::npos ? text : text.substr(start + 1);
}

struct RunCase {
  const char* fixture;
  std::vector<const char*> files;
  int trapped_failures;  // key presses the run waits for
  const char* screen_message;
};

// plotmap in batch mode on a fixture of its own: the posting part of the plot file must be the
// expected one (hand-checked against the posting rules), and the trapped failures must show.
TEST(plotmap_posting, plot_files_of_the_fixtures) {
  const RunCase cases[] = {
      // WF numbers on and off, identifiers 00000 and 04521, a blank record, a record holding a
      // comma, a short record, an area record drawn as a symbol, three file sets (CHANGE
      // PARAMETERS no, then yes), and a symbol code beyond 255 after its position line.
      {"records", {"ANSWERS.TXT", "POINTS.PTS", "AREAS.SAF"}, 1, "ERROR CODE= 5 \nHIT ANY KEY TO RESTART\n"},
      // Outlines: a rightmost tie, no vertices (label at 31, 0), an "EOD" where an identifier is
      // expected, two records of one identifier, an identifier after a comma, no outline, an
      // outline cut by the end of the file; symbols instead of outlines; line types 0, -2, 9, 7, 1
      // (the single-precision pattern lengths .4 and .2 as doubles) and 13.
      {"areas", {"ANSWERS.TXT", "ALL.PTS", "ONE.PTS", "AREAS.SAF"}, 1, "ERROR CODE= 5 \nHIT ANY KEY TO RESTART\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fixture);
    testing::TempDir dir;
    const std::string fixture = std::string(PLOTMAP_TESTDATA) + "/posting/" + c.fixture + "/";
    for (const char* file : c.files) testing::write_file(dir.file(file), testing::read_file(fixture + file));
    testing::ConsoleSession session(
        testing::ProgramLaunch{{PLOTMAP_PROGRAM}, {"MAPSHEET_SOUND=none"}, dir.path()}, testing::ConsoleKind::pipes);
    session.send("Y\nANSWERS.TXT\n" + std::string(static_cast<std::size_t>(c.trapped_failures), '\n'));
    session.close_input();
    ASSERT_EQ(session.wait_exit(), c.trapped_failures > 0 ? 4 : 0) << session.screen();
    EXPECT_NE(session.screen().find(c.screen_message), std::string::npos) << session.screen();
    EXPECT_EQ(posting_part(testing::read_file(dir.file("PLOT.PLT"))), testing::read_file(fixture + "expected.txt"));
  }
}

}  // namespace
}  // namespace mapsheet::plotmap
