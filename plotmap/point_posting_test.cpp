#include "plotmap/point_posting.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/pty_driver.h"
#include "testing/temp_dir.h"
#include "testing/text_bytes.h"

namespace mapsheet::plotmap {
namespace {

// The posting part of a plot file, readable: from the first label-size line to the end mark,
// LF line ends, BS shown as <BS>.
std::string posting_part(std::string plot) {
  plot = testing::text_of(plot);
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

// The text of a file the system wrote (up to its end mark) with every CR dropped.
std::string lf_only(const std::string& bytes) {
  std::string text = testing::text_of(bytes);
  std::erase(text, '\r');
  return text;
}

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
  // Each fixture as it stands (CR LF lines, an end mark) and as a Unix editor leaves it (LF alone,
  // no end mark): both give the same plot file.
  for (const bool unix_text : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.fixture) + (unix_text ? " with LF line ends" : ""));
      testing::TempDir dir;
      const std::string fixture = std::string(PLOTMAP_TESTDATA) + "/posting/" + c.fixture + "/";
      for (const char* file : c.files) {
        const std::string bytes = testing::read_file(fixture + file);
        testing::write_file(dir.file(file), unix_text ? lf_only(bytes) : bytes);
      }
      testing::ConsoleSession session(testing::ProgramLaunch{{PLOTMAP_PROGRAM}, {"MAPSHEET_SOUND=none"}, dir.path()},
                                      testing::ConsoleKind::pipes);
      session.send("Y\nANSWERS.TXT\n" + std::string(static_cast<std::size_t>(c.trapped_failures), '\n'));
      session.close_input();
      ASSERT_EQ(session.wait_exit(), c.trapped_failures > 0 ? 4 : 0) << session.screen();
      EXPECT_NE(session.screen().find(c.screen_message), std::string::npos) << session.screen();
      EXPECT_EQ(posting_part(testing::read_file(dir.file("PLOT.PLT"))), testing::read_file(fixture + "expected.txt"));
    }
  }
}

}  // namespace
}  // namespace mapsheet::plotmap
