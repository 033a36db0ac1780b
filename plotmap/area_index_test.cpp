#include "plotmap/area_index.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "plotmap/area_posting.h"
#include "plotmap/point_posting.h"
#include "records/outline_file.h"
#include "testing/record_file_cases.h"
#include "testing/temp_dir.h"
#include "textio/channels.h"
#include "textio/failure.h"

namespace mapsheet::plotmap {
namespace {

std::string crlf_lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\r\n";
  return text;
}

struct FindCase {
  const char* name;
  std::vector<std::string> lines;
  const char* identifier;
  std::optional<std::string> first_field;  // the outline's first field, or no outline found
};


TEST(area_index, finds_what_reading_from_the_start_would_find) {
  const FindCase cases[] = {
      {"first", {"10001", "A1", "EOD", "10002", "B1", "EOD"}, "10001", "A1"},
      {"later", {"10001", "A1", "EOD", "10002", "B1", "EOD"}, "10002", "B1"},
      {"repeated identifier: the first outline", {"10001", "A1", "EOD", "10001", "A2", "EOD"}, "10001", "A1"},
      {"EOD where an identifier stands hides the next outline", {"10001", "EOD", "EOD", "10002", "B1", "EOD"},
       "10002", std::nullopt},
      {"a comma splits a line into two fields", {"10001,A1", "EOD,10002", "B1", "EOD"}, "10002", "B1"},
      {"an identifier before a comma", {"10001", "EOD", "10002,B1", "EOD"}, "10002", "B1"},
      {"only the first five characters count", {"10002XYZ", "B1", "EOD"}, "10002", "B1"},
      {"leading blanks dropped", {"   10002", "   B1", "EOD"}, "10002", "B1"},
      {"a blank line is a field", {"", "10002", "B1", "EOD", "10002", "B2"}, "10002", "B2"},
      {"a quoted field runs over the line end", {"\"10001", "EOD\"", "X", "EOD", "10002", "B1"}, "10002", "B1"},
      {"EODX ends an outline too", {"10001", "A1", "EODX", "10002", "B1"}, "10002", "B1"},
      {"eod does not", {"10001", "A1", "eod", "10002", "B1", "EOD"}, "10002", std::nullopt},
      {"missing", {"10001", "A1", "EOD"}, "99999", std::nullopt},
      {"a shorter identifier is one of its own", {"10001", "A1", "EOD", "1000", "B1", "EOD"}, "1000", "B1"},
      {"nor does it find the longer one", {"1000", "B1", "EOD"}, "10001", std::nullopt},
      {"characters beyond ASCII", {"\xe9\xff" "01", "C1", "EOD", "10001", "A1", "EOD"}, "\xe9\xff" "01", "C1"},
      {"outline cut by the end: found, then the end", {"10001", "A1", "EOD", "10002"}, "10002", std::nullopt},
      {"a quoted identifier read up to the end mark: nothing after the mark counts", {"\"10002", "B1"}, "10002",
       std::nullopt},
      {"NUL bytes are skipped", {std::string("100\0" "02", 6), "B1", "EOD"}, "10002", "B1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    testing::write_file(dir.file("AREAS.SAF"), crlf_lines(c.lines) + "\x1a" + "10002\r\nJUNK\r\n");
    textio::reset_failure_state();
    testing::ScopedChdir in_dir(dir.path());
    textio::open_channel(area_record_channel, "AREAS.SAF", textio::OpenMode::read);
    const AreaIndex index = build_area_index(area_record_channel);
    const auto position = find_outline(index, c.identifier);
    std::optional<std::string> first;
    if (position) {
      textio::seek_channel(area_record_channel, *position);
      try {
        first = std::get<std::string>(textio::read_fields(area_record_channel, {textio::ValueKind::text})[0]);
      } catch (const textio::UntrappedFailure& failure) {
        EXPECT_EQ(failure.code, textio::failure_codes::input_past_end);
      }
    }
    textio::close_channel(area_record_channel);
    EXPECT_EQ(first, c.first_field);
  }
}

// --- The index against the search that reads the area-record file from its start for every area.

PlotGeometry test_geometry() {
  PlotArea area;
  area.minimum_latitude = 38 + 29.0 / 60;
  area.maximum_latitude = 38 + 36.0 / 60;
  area.minimum_longitude = 77 + 13.0 / 60;
  area.maximum_longitude = 77 + 20.0 / 60;
  area.x_scale = area.y_scale = 24000;
  area.tick_interval = 1;
  PlotGeometry geometry = compute_geometry(area);
  set_plot_offsets(geometry, OutputKind::plot_file);
  return geometry;
}

// The reference the index is held to: reads the area-record file from its start (sought, as the
// file stays open for the file set) up to the identifier line for every area; the end of the file first is 62 under the area-record trap.
std::string read_area_line() {
  textio::arm_trap(area_record_trap);
  return std::get<std::string>(textio::read_one_field(area_record_channel, textio::ValueKind::text));
}

bool rescan_to_outline(AreaPostingState&, std::string_view identifier) {
  textio::seek_channel(area_record_channel, 0);
  for (;;) {
    if (records::is_identifier_line(read_area_line(), identifier)) return true;
    while (!records::is_end_of_data(read_area_line())) {
    }
  }
}

// Posts one file set the way the dialogue does (the record traps' failures end it) and returns
// the plot file with the code of the failure that ended it.
std::string post_in(const std::string& directory, OutlineLocator locate, const PostingSettings& settings) {
  testing::ScopedChdir in_dir(directory);
  textio::reset_failure_state();
  const PlotOutput output = open_plot_file("POSTED.PLT");
  textio::open_channel(point_record_channel, settings.point_file, textio::OpenMode::read);
  int ended_by = 0;
  try {
    textio::arm_trap(point_record_trap);
    post_point_records(settings, test_geometry(), output, locate);
  } catch (const textio::TrappedFailure& failure) {
    ended_by = failure.code;
    textio::resume_at();
  }
  textio::disarm_trap();
  textio::close_channel(point_record_channel);
  textio::close_channel(area_record_channel);
  textio::close_channel(output.channel);
  return testing::read_file(directory + "/POSTED.PLT") + "\nended by " +
         std::to_string(ended_by);
}

void expect_same_posting(const std::string& directory, const PostingSettings& settings) {
  EXPECT_EQ(post_in(directory, seek_outline, settings), post_in(directory, rescan_to_outline, settings));
}

PostingSettings settings_for(const char* points, const char* areas, bool outlines, bool wf, std::int16_t line_type) {
  PostingSettings settings;
  settings.symbol_size = 40;
  settings.point_file = points;
  settings.area_file = areas;
  settings.outlines_wanted = outlines;
  settings.identifier_labels_wanted = wf;
  settings.pen = 1;
  settings.line_type_code = line_type;
  settings.symbol_code = 4;
  return settings;
}

// The one table of line and byte endings: each sound outline is found through the index and traced
// up to its "EOD", with its vertices.
TEST(area_search, finds_and_traces_every_outline_whatever_the_line_and_byte_endings) {
  for (const testing::RecordFileCase& c : testing::record_file_cases()) {
    SCOPED_TRACE(c.what);
    testing::TempDir dir;
    testing::write_file(dir.file("AREAS.SAF"), c.outline_file);
    testing::ScopedChdir in_dir(dir.path());
    textio::reset_failure_state();
    const PlotOutput output = open_plot_file("TRACED.PLT");
    AreaPostingState state;
    for (const std::string& identifier : c.outlines)
      post_area(state, settings_for("", "AREAS.SAF", true, false, 0), test_geometry(), output, identifier);
    textio::close_channel(area_record_channel);
    textio::close_channel(output.channel);
    // Each outline traced: "VS3;CV1,500;", a line for each vertex, "VS15;CV 0;".
    std::vector<std::size_t> vertices;
    std::size_t from = 0;
    const std::string plot = testing::read_file(dir.file("TRACED.PLT"));
    while ((from = plot.find("VS3;CV1,500;", from)) != std::string::npos) {
      const std::size_t to = plot.find("VS15;CV 0;", from);
      ASSERT_NE(to, std::string::npos);
      std::size_t count = 0;
      for (std::size_t at = plot.find("PA ", from); at < to; at = plot.find("PA ", at + 1)) ++count;
      vertices.push_back(count);
      from = to;
    }
    EXPECT_EQ(vertices, c.outline_vertices);
  }
}

TEST(area_search, index_and_rescan_give_the_same_plot_file_on_every_fixture) {
  const struct {
    const char* fixture;
    const char* points;
    const char* areas;
  } file_sets[] = {{"areas", "ALL.PTS", "AREAS.SAF"}, {"areas", "ONE.PTS", "AREAS.SAF"},
                   {"records", "POINTS.PTS", "AREAS.SAF"}};
  for (const auto& set : file_sets) {
    testing::TempDir dir;
    const std::string fixture = std::string(PLOTMAP_TESTDATA) + "/posting/" + set.fixture + "/";
    for (const char* file : {set.points, set.areas})
      testing::write_file(dir.file(file), testing::read_file(fixture + file));
    for (bool outlines : {true, false})
      for (bool wf : {true, false})
        for (std::int16_t line_type : {0, 3, -2, 9, 13}) {
          SCOPED_TRACE(::testing::Message() << set.fixture << " " << set.points << " outlines " << outlines
                                            << " wf " << wf << " line type " << line_type);
          expect_same_posting(dir.path(), settings_for(set.points, set.areas, outlines, wf, line_type));
        }
  }
}

// Area-record files of every awkward kind, drawn at random from a fixed seed.
std::string random_area_file(std::mt19937& random) {
  static const std::vector<std::string> pieces = {
      "10001", "10002", "10003", "10004", "EOD", "EOD", "EOD", "", "   ", "EODX", "eod", "1000",
      "10001,     38 30 00.000N077 15 00.000W", "EOD,10002", "     38 31 00.000N077 14 00.000W,EOD",
      "\"10003", "\"EOD\"", "   10004", "\t10001", std::string("10\0" "002", 6), "10003XYZ",
      "     38 30 00.000N077 15 00.000W", "     38 31 00.000N077 14 00.000W", "     38 32 30.000N077 16 00.000W",
      "     38 33 00.000N077 18 00.000W", "     38 34 00.000N077 19 30.000W", "     38 35"};
  std::string text;
  const int lines = std::uniform_int_distribution<int>(0, 40)(random);
  for (int i = 0; i < lines; ++i) {
    const auto& piece = pieces[std::uniform_int_distribution<std::size_t>(0, pieces.size() - 1)(random)];
    // Mostly CR LF, sometimes a bare CR or LF.
    const int end = std::uniform_int_distribution<int>(0, 9)(random);
    text += piece + (end == 0 ? "\r" : end == 1 ? "\n" : "\r\n");
  }
  if (random() % 2) text += "\x1a" "10001\r\n     38 30 00.000N077 15 00.000W\r\nEOD\r\n";
  return text;
}

TEST(area_search, index_and_rescan_give_the_same_plot_file_on_random_area_files) {
  std::mt19937 random(20240611);
  testing::TempDir dir;
  testing::write_file(dir.file("POINTS.PTS"), crlf_lines({
                                                  "10001 38 30 30.000  077 14 30.000  A",
                                                  "10002 38 31 00.000  077 15 00.000  A",
                                                  "10003 38 33 00.000  077 16 00.000  A",
                                                  "20001 38 32 00.000  077 15 00.000  W",
                                                  "10001 38 30 30.000  077 14 30.000  A",
                                                  "10004 38 34 00.000  077 17 00.000  A",
                                                  "10002 38 31 00.000  077 15 00.000  A",
                                                  "99999 38 33 00.000  077 14 00.000  A",
                                              }));
  for (int round = 0; round < 500; ++round) {
    const std::string areas = random_area_file(random);
    testing::write_file(dir.file("AREAS.SAF"), areas);
    SCOPED_TRACE(::testing::Message() << "round " << round << " area file:\n" << areas);
    expect_same_posting(dir.path(), settings_for("POINTS.PTS", "AREAS.SAF", true, round % 2 == 0, 3));
  }
}

}  // namespace
}  // namespace mapsheet::plotmap
