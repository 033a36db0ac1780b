// Reading a sheet's files into its three layers: a digitized sheet, a plotmap file set, and damaged
// files, whose problems name the file and the line while every sound feature is still read.

#include "gis/sheet_layers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "records/printed_area.h"
#include "records/record_line.h"
#include "testing/failure_of.h"
#include "testing/temp_dir.h"
#include "testing/text_bytes.h"
#include "textio/failure.h"

namespace mapsheet::gis {
namespace {

using testing::closed_text;
using testing::TempDir;
using testing::write_file;

constexpr Ellipsoid clarke_1866{6378206.4, 1 / 294.978698213898};

std::string outline_line(double latitude, double longitude) {
  return records::format_record_line(records::blank_identifier, latitude, longitude) + "\n";
}

// A spring (one point), a stream (a line of three points) and a pond (an area: centre, then a ring
// of four points closed on its first), as digitize writes them.
struct DigitizedSheet {
  TempDir dir;
  SheetPaths paths{dir.file("S.PNT"), dir.file("S.SAF"), dir.file("S.DEF")};
  DigitizedSheet() {
    write_file(paths.point_file, closed_text(records::format_record_line("30001", 38.58, 77.30) + "\n" +
                                             records::format_record_line("30002", 38.55, 77.33) + "\n" +
                                             records::format_record_line("30003", 38.53, 77.28) + "\n"));
    write_file(paths.outline_file,
               closed_text("30001\n" + outline_line(38.575, 77.295) + outline_line(38.575, 77.305) +
                           outline_line(38.585, 77.305) + outline_line(38.585, 77.295) + outline_line(38.575, 77.295) +
                           "EOD\n30002\n" + outline_line(38.56, 77.34) + outline_line(38.57, 77.35) + "EOD\n"));
    write_file(paths.corner_file, closed_text(" 38.625  77.375 \n 38.5  77.375 \n 38.5  77.25 \n 38.625  77.25 \n"));
  }
};

TEST(read_sheet, gives_a_digitized_sheet_as_points_lines_and_areas) {
  const DigitizedSheet sheet;
  const SheetLayers layers = read_sheet(sheet.paths, PointLayout::record_line, clarke_1866);
  EXPECT_TRUE(layers.problems.empty());
  ASSERT_EQ(layers.points.size(), 3u);
  EXPECT_EQ(layers.points[0].identifier, "30001");
  EXPECT_EQ(layers.points[0].code, "A");  // has an outline
  EXPECT_EQ(layers.points[2].code, "");
  // Positions as the record lines hold them: to the thousandth of a second, truncated.
  EXPECT_NEAR(layers.points[1].position.latitude, 38.55, 1.0 / 3600000);
  EXPECT_NEAR(layers.points[1].position.longitude, 77.33, 1.0 / 3600000);

  ASSERT_EQ(layers.lines.size(), 1u);
  EXPECT_EQ(layers.lines[0].identifier, "30002");
  // The outline alone: the stream's centre is its point record, not a vertex of its line.
  const SheetFeature& stream = layers.lines[0];
  ASSERT_EQ(stream.vertices.size(), 2u);
  EXPECT_NEAR(stream.vertices[0].latitude, 38.56, 1.0 / 3600000);
  EXPECT_NEAR(stream.vertices[0].longitude, 77.34, 1.0 / 3600000);
  EXPECT_NEAR(stream.vertices[1].latitude, 38.57, 1.0 / 3600000);

  ASSERT_EQ(layers.areas.size(), 1u);
  const SheetFeature& pond = layers.areas[0];
  EXPECT_EQ(pond.identifier, "30001");
  ASSERT_EQ(pond.vertices.size(), 5u);  // the centre is no corner of it
  // 0.01 degrees of latitude by 0.01 of longitude at 38.58 N: 1.110 km by 0.870 km, 0.373 square miles on the
  // ellipsoid, and the printed area (a grid area, two decimals) agrees to its last digit.
  EXPECT_NEAR(pond.geodesic_area, 0.3735, 0.001);
  ASSERT_TRUE(pond.printed_area.has_value());
  EXPECT_NEAR(*pond.printed_area, pond.geodesic_area, 0.011);
}

// The printed area is the one digitize prints with the corner file's corners; corners digitize
// refuses when it reloads them leave it empty, with a warning, rather than taken as they read.
TEST(read_sheet, leaves_the_printed_area_empty_when_digitize_refuses_the_corner_file) {
  const struct {
    const char* what;
    std::string corners;
    std::string problem;  // empty: the corners are taken
  } cases[] = {
      {"sound corners", " 38.625  77.375 \n 38.5  77.375 \n 38.5  77.25 \n 38.625  77.25 \n", ""},
      {"a number past any sheet", " 1e308  77.375 \n 38.5  77.375 \n 38.5  77.25 \n 38.625  77.25 \n",
       "S.DEF: NORTHWEST CORNER REFUSED: LATITUDE MUST BE 0 TO 90 DEGREES NORTH"},
      // Read as the programs read number text: no digits, a zero.
      {"nan", " 38.625  nan \n 38.5  77.375 \n 38.5  77.25 \n 38.625  77.25 \n",
       "S.DEF: SOUTHWEST CORNER REFUSED: MORE THAN 6 DEGREES FROM THE NORTHWEST CORNER"},
      {"corners out of order", " 38.5  77.375 \n 38.625  77.375 \n 38.5  77.25 \n 38.625  77.25 \n",
       "S.DEF: SOUTHWEST CORNER REFUSED: IT MUST LIE SOUTH OF THE NORTHWEST CORNER"},
      {"three corners", " 38.625  77.375 \n 38.5  77.375 \n 38.5  77.25 \n", "S.DEF: fewer than four corner lines"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const DigitizedSheet sheet;
    write_file(sheet.paths.corner_file, closed_text(c.corners));
    const SheetLayers layers = read_sheet(sheet.paths, PointLayout::record_line, clarke_1866);
    ASSERT_EQ(layers.areas.size(), 1u);
    EXPECT_GT(layers.areas[0].geodesic_area, 0);
    if (c.problem.empty()) {
      EXPECT_TRUE(layers.problems.empty());
      EXPECT_TRUE(layers.areas[0].printed_area.has_value());
      continue;
    }
    ASSERT_EQ(layers.problems.size(), 1u);
    EXPECT_TRUE(problem_text(layers.problems[0]).starts_with(c.problem)) << problem_text(layers.problems[0]);
    EXPECT_FALSE(layers.areas[0].printed_area.has_value());
  }
}

TEST(read_sheet, reads_a_plotmap_file_set_by_its_area_records) {
  TempDir dir;
  const SheetPaths paths{dir.file("P.PTS"), dir.file("P.SAF"), ""};
  write_file(paths.point_file, closed_text("20001 38 35 39.613  077 16 29.011  T\n"
                                           "20002 38 32 32.972  077 18 23.354  A\n"
                                           "20003 38 35 39.567  077 15 40.139\n"));
  // 20003 has an outline but no "A": plotmap traces none for it, nor does the driver.
  write_file(paths.outline_file, closed_text("20003\n" + outline_line(38.5, 77.25) + outline_line(38.51, 77.25) +
                                             "EOD\n20002\n" + outline_line(38.5, 77.3) + outline_line(38.51, 77.3) +
                                             outline_line(38.51, 77.31) + outline_line(38.5, 77.3) + "EOD\n"));
  const SheetLayers layers = read_sheet(paths, PointLayout::point_record, clarke_1866);
  EXPECT_TRUE(layers.problems.empty());
  ASSERT_EQ(layers.points.size(), 3u);
  EXPECT_EQ(layers.points[0].code, "T");
  EXPECT_EQ(layers.points[2].code, "");
  EXPECT_DOUBLE_EQ(layers.points[0].position.latitude, (35.0 / 60 + 39.613 / 3600) + 38);
  EXPECT_TRUE(layers.lines.empty());
  ASSERT_EQ(layers.areas.size(), 1u);
  EXPECT_EQ(layers.areas[0].identifier, "20002");
  EXPECT_EQ(layers.areas[0].vertices.size(), 4u);
}

TEST(read_sheet, tells_each_damaged_line_by_file_and_line_and_reads_the_rest) {
  const struct {
    const char* what;
    std::string points, outlines;
    std::vector<std::string> problems;
    std::size_t points_read, outlines_read;
  } cases[] = {
      {"short point record", "3000138 34 47.825N077 18 11.121W\n3000238 32\n", "",
       {"S.PNT, line 2: short line (10 characters), not a record line; left out"}, 1, 0},
      {"non-digit", "3000138 34 4X.825N077 18 11.121W\n", "",
       {"S.PNT, line 1: column 13 of the field holds 'X', not a digit; left out"}, 0, 0},
      {"outline without its identifier line", "3000138 34 47.825N077 18 11.121W\n",
       outline_line(38.5, 77.3) + outline_line(38.6, 77.3) + "EOD\n",
       {"S.SAF, line 1: the outline of 38 30 has no point record in its place",
        "S.SAF, line 1: an outline line where an identifier line was expected; its outline is left out"},
       1, 0},
      {"damaged outline line", "3000138 34 47.825N077 18 11.121W\n",
       "30001\n" + outline_line(38.5, 77.3) + "     38 30 00.000N077 1\nEOD\n",
       {"S.SAF, line 3: short line (18 characters), not a record line; the outline of 30001 is left out"}, 1, 0},
      {"no EOD", "3000138 34 47.825N077 18 11.121W\n", "30001\n" + outline_line(38.5, 77.3),
       {"S.SAF, line 1: the outline of 30001 has no \"EOD\"; left out"}, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const SheetPaths paths{dir.file("S.PNT"), dir.file("S.SAF"), ""};
    write_file(paths.point_file, closed_text(c.points));
    write_file(paths.outline_file, closed_text(c.outlines));
    const SheetLayers layers = read_sheet(paths, PointLayout::record_line, clarke_1866);
    std::vector<std::string> problems;
    for (const FileProblem& problem : layers.problems) problems.push_back(problem_text(problem));
    EXPECT_EQ(problems, c.problems);
    EXPECT_EQ(layers.points.size(), c.points_read);
    EXPECT_EQ(layers.lines.size() + layers.areas.size(), c.outlines_read);
  }
}

TEST(read_sheet, a_missing_outline_file_is_a_problem_and_a_missing_point_file_a_failure) {
  TempDir dir;
  write_file(dir.file("S.PNT"), closed_text("3000138 34 47.825N077 18 11.121W\n"));
  const SheetLayers layers =
      read_sheet({dir.file("S.PNT"), dir.file("S.SAF"), ""}, PointLayout::record_line, clarke_1866);
  ASSERT_EQ(layers.problems.size(), 1u);
  EXPECT_EQ(problem_text(layers.problems[0]), "S.SAF: no such outline file; the sheet has no lines or areas");
  EXPECT_EQ(layers.points.size(), 1u);
  EXPECT_EQ(testing::failure_of([&] {
              read_sheet({dir.file("NONE.PNT"), dir.file("NONE.SAF"), ""}, PointLayout::record_line, clarke_1866);
            }),
            textio::failure_codes::file_not_found);
}

}  // namespace
}  // namespace mapsheet::gis
