// The corner file: reading the four corners back (the corner line itself: records/corner_line_test).

#include "digitize/corner_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "digitize/record_files.h"
#include "records/corner_line.h"
#include "testing/failure_of.h"
#include "testing/temp_dir.h"
#include "testing/text_bytes.h"
#include "textio/channels.h"

namespace mapsheet::digitize {
namespace {

using testing::closed_text;
using testing::crlf;
using testing::failure_of;
using testing::read_file;
using testing::ScopedChdir;
using testing::TempDir;
using testing::write_file;

// Every test gets its own directory and works inside it, so the bare name "map1.DEF" never meets a
// file of another test.
class CornerFile : public ::testing::Test {
 protected:
  // Runs after a failed assertion too, so a channel left open cannot disturb the next test.
  void TearDown() override { textio::close_all_channels(); }

  // Writes with the record layer's own corner line writer, so the round trip covers writer and
  // reader together.
  void write_corners(const ControlCorners& corners) {
    textio::open_channel(corner_file_channel, "map1.DEF", textio::OpenMode::write);
    for (const geodesy::GeoPoint& corner : corners)
      records::write_corner_line(corner_file_channel, corner.latitude, corner.longitude);
    textio::close_channel(corner_file_channel);
  }

  TempDir dir;
  // Must stay below dir: members are built in order, so dir.path() is ready here, and destroyed in
  // reverse, so this goes before the directory does.
  ScopedChdir in_dir{dir.path()};
};

TEST_F(CornerFile, four_corners_read_back_as_they_were_written) {
  // Thirds have no finite decimal form, and the negative latitude shows that reading applies no
  // range check.
  const ControlCorners written{{{38.88986111111111, 77.03534722222222},
                                {1.0 / 3, 2.0 / 3},
                                {40.0, 105.125},
                                {-12.345678901234, 179.99999999999}}};
  write_corners(written);
  const ControlCorners read = read_corner_file(corner_file_channel, "map1.DEF");
  for (int i = 0; i < corner_count; ++i) {
    // The number text carries 16 significant digits.
    EXPECT_NEAR(read[i].latitude, written[i].latitude, std::fabs(written[i].latitude) * 1e-15) << i;
    // The tolerance scales with the value: about 1.8e-13 near 180, but only 3.3e-16 for a third.
    EXPECT_NEAR(read[i].longitude, written[i].longitude, std::fabs(written[i].longitude) * 1e-15) << i;
  }
  EXPECT_FALSE(textio::channel_is_open(corner_file_channel));
}

TEST_F(CornerFile, a_missing_or_short_file_fails_and_leaves_the_channel_closed) {
  struct Case {
    const char* what;
    bool exists;
    std::string bytes;
    int failure;
  };
  // The last case holds four lines, but the end mark ends the input after the second, so the two
  // behind it do not count.
  const Case cases[] = {
      {"missing", false, "", textio::failure_codes::file_not_found},
      {"empty", true, "", textio::failure_codes::input_past_end},
      {"three lines", true, closed_text(" 1  2 \n 3  4 \n 5  6 \n"), textio::failure_codes::input_past_end},
      {"end mark after two lines", true, crlf(" 1  2 \n 3  4 \n") + "\x1a 5  6 \r\n 7  8 \r\n",
       textio::failure_codes::input_past_end},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // All cases share one file name, so the missing case has to remove it and the others overwrite
    // what the case before left.
    if (c.exists) write_file(dir.file("map1.DEF"), c.bytes);
    else std::remove(dir.file("map1.DEF").c_str());
    EXPECT_EQ(failure_of([] { read_corner_file(corner_file_channel, "map1.DEF"); }), c.failure);
    EXPECT_FALSE(textio::channel_is_open(corner_file_channel));
  }
}

TEST_F(CornerFile, a_file_written_by_hand_with_commas_reads_too) {
  write_file(dir.file("map1.DEF"), crlf("40.125,105.125\n40,105.125\n40 105\n40.125 105\n"));
  const ControlCorners read = read_corner_file(corner_file_channel, "map1.DEF");
  // One value is checked from each of the four lines, covering comma and blank separators.
  EXPECT_DOUBLE_EQ(read[northwest].latitude, 40.125);
  EXPECT_DOUBLE_EQ(read[southwest].longitude, 105.125);
  EXPECT_DOUBLE_EQ(read[southeast].longitude, 105);
  EXPECT_DOUBLE_EQ(read[northeast].latitude, 40.125);
}

}  // namespace
}  // namespace mapsheet::digitize
