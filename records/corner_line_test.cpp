// The corner line: two double items, as written and read back.

#include "records/corner_line.h"

#include <gtest/gtest.h>

#include "testing/temp_dir.h"
#include "testing/text_bytes.h"
#include "textio/channels.h"

namespace mapsheet::records {
namespace {

using testing::closed_text;
using testing::read_file;
using testing::ScopedChdir;
using testing::TempDir;

constexpr int channel = 4;

TEST(corner_line, is_two_double_items_and_reads_back) {
  TempDir dir;
  ScopedChdir in_dir{dir.path()};
  const geodesy::GeoPoint corners[] = {{38.5, 77.25}, {-11.5, 0}, {1.5e-20, 12345678901234567.0}, {11.25, -0.0625}};
  textio::open_channel(channel, "map1.DEF", textio::OpenMode::write);
  for (const geodesy::GeoPoint& corner : corners) write_corner_line(channel, corner.latitude, corner.longitude);
  textio::close_channel(channel);
  EXPECT_EQ(read_file(dir.file("map1.DEF")),
            closed_text(" 38.5  77.25 \n-11.5  0 \n 1.5D-20  1.234567890123457D+16 \n 11.25 -.0625 \n"));
  textio::open_channel(channel, "map1.DEF", textio::OpenMode::read);
  for (const geodesy::GeoPoint& corner : corners) {
    const geodesy::GeoPoint read = read_corner_line(channel);
    EXPECT_DOUBLE_EQ(read.latitude, corner.latitude);
    EXPECT_NEAR(read.longitude, corner.longitude, 1e-15 * std::abs(corner.longitude));
  }
  textio::close_all_channels();
}

}  // namespace
}  // namespace mapsheet::records
