// plotmap input from features: which records and outlines the features give, what the layout
// cannot hold, and a file set written whole or not at all.

#include "gis/sheet_writer.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cmath>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "records/dms.h"
#include "testing/failure_of.h"
#include "testing/temp_dir.h"
#include "testing/text_bytes.h"
#include "textio/failure.h"

namespace mapsheet::gis {
namespace {

using testing::closed_text;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// A position exactly as a record line's fields give it back.
Position at(double lat_d, double lat_m, double lat_s, double lon_d, double lon_m, double lon_s) {
  return {records::dms_to_degrees(lat_d, lat_m, lat_s), records::dms_to_degrees(lon_d, lon_m, lon_s)};
}

TEST(SheetWriter, gives_each_outline_the_record_of_its_point_or_one_of_its_own) {
  SheetWriter writer;
  const Position stream_start = at(38, 32, 55.423, 77, 20, 9.375);
  writer.add_point("30001", "A", at(38, 34, 47.825, 77, 18, 11.121));
  writer.add_point("30002", "A", stream_start);
  writer.add_point("30003", "", at(38, 31, 43.242, 77, 16, 58.042));
  writer.add_point("10001", "W", at(38, 36, 19.51, 77, 19, 20.808));
  // A stream that begins at its point record's position: that vertex is the line's as much as any
  // other, and stays in its outline.
  writer.add_outline({"30002", {stream_start, at(38, 32, 0, 77, 21, 0), at(38, 31, 0, 77, 22, 0)}, stream_start});
  const Position a = at(38, 34, 0, 77, 18, 0), b = at(38, 35, 0, 77, 18, 0), c = at(38, 35, 0, 77, 19, 0);
  writer.add_outline({"30001", {a, b, c, a}, a});
  // A parcel from elsewhere: no point feature, so an "A" record of its own at its position.
  writer.add_outline({"20002", {a, c, b, a}, at(38, 34, 40, 77, 18, 40)});
  // A road from elsewhere: its record at its first vertex, and every vertex in its outline, since
  // plotmap traces the outline alone.
  writer.add_outline({"20003", {b, c, a}, b});
  const SheetWriter::Lines lines = writer.lines();
  EXPECT_EQ(lines.point_records, (std::vector<std::string>{
                                     "30001 38 34 47.825  077 18 11.121  A",
                                     "30002 38 32 55.423  077 20 09.375  A",
                                     "30003 38 31 43.242  077 16 58.042",
                                     "10001 38 36 19.510  077 19 20.808  W",
                                     "20002 38 34 40.000  077 18 40.000  A",
                                     "20003 38 35 00.000  077 18 00.000  A",
                                 }));
  // Outlines in the order of their records, each with every vertex.
  EXPECT_EQ(lines.outline_lines, (std::vector<std::string>{
                                     "30001",
                                     "     38 34 00.000N077 18 00.000W",
                                     "     38 35 00.000N077 18 00.000W",
                                     "     38 35 00.000N077 19 00.000W",
                                     "     38 34 00.000N077 18 00.000W",
                                     "EOD",
                                     "30002",
                                     "     38 32 55.423N077 20 09.375W",
                                     "     38 32 00.000N077 21 00.000W",
                                     "     38 31 00.000N077 22 00.000W",
                                     "EOD",
                                     "20002",
                                     "     38 34 00.000N077 18 00.000W",
                                     "     38 35 00.000N077 19 00.000W",
                                     "     38 35 00.000N077 18 00.000W",
                                     "     38 34 00.000N077 18 00.000W",
                                     "EOD",
                                     "20003",
                                     "     38 35 00.000N077 18 00.000W",
                                     "     38 35 00.000N077 19 00.000W",
                                     "     38 34 00.000N077 18 00.000W",
                                     "EOD",
                                 }));
}

TEST(SheetWriter, tells_what_the_layout_cannot_hold) {
  EXPECT_EQ(position_problem({38.5, 77.25}), "");
  EXPECT_EQ(position_problem({0, 0}), "");
  EXPECT_NE(position_problem({-0.5, 77}).find("south of the equator"), std::string::npos);
  EXPECT_NE(position_problem({38.5, -2}).find("east of Greenwich"), std::string::npos);
  EXPECT_NE(position_problem({90.5, 77}).find("beyond 90"), std::string::npos);
  EXPECT_NE(position_problem({38, 180.5}).find("beyond 180"), std::string::npos);
  EXPECT_NE(position_problem({NAN, 77}), "");
  EXPECT_EQ(identifier_problem("30001"), "");
  EXPECT_EQ(identifier_problem("7"), "");
  EXPECT_EQ(identifier_problem("E0D"), "");
  // "EOD" ends an outline wherever it stands in the outline file, so no identifier may begin so.
  for (const char* bad : {"", "123456", " 1234", "12,45", "1\"345", "12\r45", "EOD", "EOD12"})
    EXPECT_NE(identifier_problem(bad), "") << bad;
  EXPECT_EQ(code_problem("A"), "");
  EXPECT_EQ(code_problem(""), "");
  EXPECT_NE(code_problem("AB"), "");
  EXPECT_NE(code_problem(","), "");
}

// A point-record file written beside a digitized sheet's own outline file must find there each
// outline as plotmap finds it: the first of its identifier, with the same vertices.
TEST(SheetWriter, finds_its_outlines_only_where_plotmap_would_trace_them) {
  const Position a = at(38, 34, 0, 77, 18, 0), b = at(38, 35, 0, 77, 18, 0), c = at(38, 35, 0, 77, 19, 0);
  SheetWriter writer;
  writer.add_point("30001", "A", a);
  writer.add_outline({"30001", {a, b, c, a}, a});
  const struct {
    const char* what;
    std::vector<OutlineEntry> file;
    bool found;
  } cases[] = {
      {"the same outline", {{"30001", {a, b, c, a}, 1}}, true},
      {"after another feature's", {{"30002", {b, c}, 1}, {"30001", {a, b, c, a}, 4}}, true},
      {"no outline of its identifier", {{"30002", {a, b, c, a}, 1}}, false},
      {"a vertex elsewhere", {{"30001", {a, b, b, a}, 1}}, false},
      {"behind an earlier outline of its identifier", {{"30001", {a, b}, 1}, {"30001", {a, b, c, a}, 5}}, false},
      {"the same to the layout's digits", {{"30001", {{a.latitude + 1e-10, a.longitude}, b, c, a}, 1}}, true},
  };
  for (const auto& c : cases) EXPECT_EQ(writer.outlines_found_in(c.file), c.found) << c.what;
}

class SheetWriterFiles : public ::testing::Test {
 protected:
  SheetWriterFiles() {
    writer.add_point("30001", "A", at(38, 34, 47.825, 77, 18, 11.121));
    const Position a = at(38, 34, 0, 77, 18, 0), b = at(38, 35, 0, 77, 18, 0), c = at(38, 35, 0, 77, 19, 0);
    for (int i = 0; i < 200; ++i) writer.add_outline({"30001", {a, b, c, a}, a});
  }
  TempDir dir;
  SheetWriter writer;
};

TEST_F(SheetWriterFiles, writes_text_files_as_the_programs_do) {
  writer.write(dir.file("OUT.PTS"), dir.file("OUT.SAF"));
  const SheetWriter::Lines lines = writer.lines();
  std::string points, outlines;
  for (const std::string& line : lines.point_records) points += line + "\n";
  for (const std::string& line : lines.outline_lines) outlines += line + "\n";
  EXPECT_EQ(read_file(dir.file("OUT.PTS")), closed_text(points));
  EXPECT_EQ(read_file(dir.file("OUT.SAF")), closed_text(outlines));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);  // no temporary left
}

TEST_F(SheetWriterFiles, a_full_disk_leaves_the_old_files_and_nothing_else) {
  write_file(dir.file("OUT.PTS"), "old points");
  write_file(dir.file("OUT.SAF"), "old outlines");
  // A file may grow to 4 KB only: the outline file (200 outlines) cannot be written whole.
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit old_limit{};
  getrlimit(RLIMIT_FSIZE, &old_limit);
  rlimit small = old_limit;
  small.rlim_cur = 4096;
  setrlimit(RLIMIT_FSIZE, &small);
  const int failure = testing::failure_of([&] { writer.write(dir.file("OUT.PTS"), dir.file("OUT.SAF")); });
  setrlimit(RLIMIT_FSIZE, &old_limit);
  std::signal(SIGXFSZ, old_handler);
  EXPECT_NE(failure, 0);
  EXPECT_EQ(read_file(dir.file("OUT.PTS")), "old points");
  EXPECT_EQ(read_file(dir.file("OUT.SAF")), "old outlines");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);
}

TEST_F(SheetWriterFiles, a_folder_it_cannot_write_in_leaves_nothing) {
  EXPECT_NE(testing::failure_of([&] { writer.write(dir.file("NO/OUT.PTS"), dir.file("NO/OUT.SAF")); }), 0);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 0);
}

}  // namespace
}  // namespace mapsheet::gis
