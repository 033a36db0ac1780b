#include "digitize/capture.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <deque>

#include "digitize/record_files.h"
#include "digitize/test_speaker.h"
#include "digitize/tones.h"
#include "testing/temp_dir.h"
#include "textio/break_watch.h"
#include "textio/channels.h"
#include "textio/device.h"
#include "textio/number_text.h"

namespace mapsheet::digitize {
namespace {

// Reports handed out in order, as the tablet would send them.
struct ScriptedTablet {
  std::deque<TabletReport> reports;
  int read = 0;
  ReportSource source() {
    return [this] {
      EXPECT_FALSE(reports.empty()) << "read past the scripted reports";
      if (reports.empty()) return TabletReport{};
      TabletReport next = reports.front();
      reports.pop_front();
      ++read;
      return next;
    };
  }
};

TEST(key_value, only_digits_count_and_every_other_key_is_a_point_on_the_line) {
  // Keys that could start a number's prefix, sign, point or exponent are no numbers on their own.
  const std::pair<const char*, int> cases[] = {{"0", 0}, {"1", 1}, {"2", 2}, {"3", 3}, {"9", 9}, {"A", 0},
                                               {"*", 0}, {"", 0},  {" ", 0}, {"\n", 0}, {"&", 0}, {"-", 0},
                                               {"+", 0}, {".", 0}, {"E", 0}, {"D", 0}, {"%", 0}, {"#", 0}};
  for (const auto& [key, value] : cases) EXPECT_EQ(key_value(key), value) << '"' << key << '"';
}

TEST(is_stop_identifier, compares_by_character_codes_against_90000) {
  const std::pair<const char*, bool> cases[] = {
      {"90001", true},  {"91234", true},  {"99999", true},  {"9A000", true}, {"90000", false},
      {"89999", false}, {"09999", false}, {"     ", false}, {"9000 ", false}, {"\xff" "0000", true},
  };
  for (const auto& [id, stops] : cases) EXPECT_EQ(is_stop_identifier(id), stops) << '"' << id << '"';
}

TEST(read_identifier, each_key_replaces_its_character_and_an_empty_report_keeps_it) {
  std::string identifier(5, ' ');
  ScriptedTablet tablet;
  tablet.reports = {{"1"}, {""}, {"3"}, {"4"}, {"5"}};
  read_identifier(identifier, tablet.source());
  EXPECT_EQ(identifier, "1 345");
  // The next feature overwrites every position, except where its report is empty.
  tablet.reports = {{"9"}, {"8"}, {"7"}, {""}, {"6"}};
  read_identifier(identifier, tablet.source());
  EXPECT_EQ(identifier, "98746");
  EXPECT_EQ(tablet.read, 10);
}

TEST(read_identifier, control_keys_and_quotes_never_reach_the_record_files) {
  // A line feed from a tablet sending CR LF, an end mark or NUL from line noise; a quote, which
  // plotmap's field reader would take as the start of a quoted field running on into the next
  // outline.
  std::string identifier(5, ' ');
  ScriptedTablet tablet;
  tablet.reports = {{"\n"}, {"\x1a"}, {std::string(1, '\0')}, {"\r"}, {"7"}};
  read_identifier(identifier, tablet.source());
  EXPECT_EQ(identifier, "****7");
  tablet.reports = {{"1"}, {"\""}, {"2"}, {"3"}, {"4"}};
  tablet.read = 0;
  read_identifier(identifier, tablet.source());
  EXPECT_EQ(identifier, "1*234");
  EXPECT_FALSE(is_stop_identifier("9\n000")) << "raw";
  EXPECT_FALSE(is_stop_identifier(std::string("9") + identifier_character('\n') + "000")) << "stand-in";
  EXPECT_EQ(identifier_character(' '), ' ');
  EXPECT_EQ(identifier_character('\x7f'), '\x7f');
}

TabletReport point(const char* key, double x, double y) { return {key, x, y}; }

TEST(digitize_feature, keys_decide_where_the_feature_ends_and_how_it_closes) {
  struct Case {
    const char* what;
    std::vector<TabletReport> reports;
    std::size_t points;
    std::int16_t ending_key;
  };
  const Case cases[] = {
      {"single point", {point("1", 5, 5)}, 1, key_end_feature},
      {"line of one outline point", {point("0", 5, 5), point("1", 6, 6)}, 2, key_end_feature},
      {"triangle", {point("0", 5, 5), point("0", 6, 5), point("0", 6, 6), point("2", 5, 6)}, 5, key_close_area},
      {"area of one outline point", {point("0", 5, 5), point("2", 6, 6)}, 3, key_close_area},
      {"other keys go on", {point("7", 5, 5), point("X", 6, 5), point("", 7, 5), point("1", 8, 5)}, 4, key_end_feature},
      {"key 2 on the centre point is a single point", {point("2", 5, 5)}, 1, key_end_feature},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedTablet tablet;
    tablet.reports.assign(c.reports.begin(), c.reports.end());
    const Feature feature = digitize_feature(tablet.source(), {1, 2});
    EXPECT_TRUE(tablet.reports.empty());
    ASSERT_EQ(feature.points.size(), c.points);
    EXPECT_EQ(feature.ending_key, c.ending_key);
    for (std::size_t i = 0; i < c.reports.size() && i < feature.points.size(); ++i) {
      EXPECT_EQ(feature.points[i].dx, c.reports[i].x - 1);
      EXPECT_EQ(feature.points[i].dy, c.reports[i].y - 2);
    }
    if (c.ending_key == key_close_area) {
      EXPECT_EQ(feature.points.back().dx, feature.points[1].dx);
      EXPECT_EQ(feature.points.back().dy, feature.points[1].dy);
    }
  }
}

TEST(digitize_feature, keeps_every_point_of_a_feature_longer_than_500) {
  ScriptedTablet tablet;
  for (int i = 0; i < 1200; ++i) tablet.reports.push_back(point("0", i, 2 * i));
  tablet.reports.push_back(point("2", -1, -1));
  const Feature feature = digitize_feature(tablet.source(), {0, 0});
  ASSERT_EQ(feature.points.size(), 1202u);
  EXPECT_EQ(feature.points[1199].dx, 1199);
  EXPECT_EQ(feature.points[1200].dx, -1);
  EXPECT_EQ(feature.points[1201].dx, 1);  // the closing point repeats point 2
}

// The example sheet of the registration tests, laid square on the tablet.
MapRegistration example_registration() {
  const ControlCorners corners{{{40.125, 105.125}, {40.0, 105.125}, {40.0, 105.0}, {40.125, 105.0}}};
  return fit_registration(corners, {{{1, 11}, {1, 1}, {9, 1}, {9, 11}}});
}

TEST(convert_feature, writes_the_centre_as_point_record_and_the_rest_as_outline) {
  const MapRegistration r = example_registration();
  struct Case {
    const char* what;
    std::vector<TabletOffset> offsets;
    std::int16_t ending_key;
    std::size_t outline_records;
    bool area;
  };
  const Case cases[] = {
      {"single point", {{0, 0}}, key_end_feature, 0, false},
      {"line of one outline point", {{0, 0}, {4, 5}}, key_end_feature, 1, false},
      {"triangle", {{4, 5}, {1, 1}, {7, 1}, {1, 9}, {1, 1}}, key_close_area, 4, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Feature feature{c.offsets, c.ending_key};
    const FeatureRecords records = convert_feature("12345", feature, r);
    EXPECT_EQ(records.point_record.size(), 32u);
    EXPECT_EQ(records.point_record.substr(0, 5), "12345");
    ASSERT_EQ(records.outline_records.size(), c.outline_records);
    for (const std::string& line : records.outline_records) EXPECT_EQ(line.substr(0, 5), "     ");
    EXPECT_EQ(records.printed_area.has_value(), c.area);
    // The points keep their tablet offsets; the grid positions come from tablet_to_grid, in order.
    const std::vector<geodesy::GridPoint> grid = feature_grid_points(feature, r);
    ASSERT_EQ(grid.size(), c.offsets.size());
    const geodesy::GridPoint last = tablet_to_grid(r, c.offsets.back().dx, c.offsets.back().dy);
    EXPECT_EQ(grid.back().northing, last.northing);
    EXPECT_EQ(grid.back().easting, last.easting);
    EXPECT_EQ(feature.points[0].dx, c.offsets[0].dx);
  }
}

TEST(convert_feature, the_southwest_corner_comes_back_as_its_own_position) {
  const MapRegistration r = example_registration();
  const Feature feature{{{0, 0}, {8, 0}, {8, 0}}, key_close_area};
  const FeatureRecords records = convert_feature("00001", feature, r);
  // 40 N 105.125 W is 40 00 00, 105 07 30: the fit maps the SW reading exactly onto its corner.
  EXPECT_EQ(records.point_record, "0000140 00 00.000N105 07 30.000W");
  EXPECT_EQ(records.outline_records[0], records.outline_records[1]);  // the closing point
  ASSERT_TRUE(records.printed_area.has_value());
  EXPECT_EQ(textio::picture_text(area_picture, *records.printed_area), "AREA =       0.00");
}

TEST(feature_screen_line, gives_identifier_kind_points_and_the_area_as_printed) {
  const std::string record(32, '1');
  struct Case {
    FeatureRecords records;
    FeatureKind kind;
    const char* line;
  };
  const Case cases[] = {
      {{"10001", record, {}, std::nullopt}, FeatureKind::point, "10001  POINT  1 POINT"},
      {{"10002", record, {record, record}, std::nullopt}, FeatureKind::line, "10002  LINE   3 POINTS"},
      {{"90000", record, {record, record, record}, 2.86}, FeatureKind::area, "90000  AREA   4 POINTS  AREA =       2.86"},
      // Key 0 then key 2: an area of one outline point, closed on itself.
      {{"30001", record, {record, record}, area_rounding_offset}, FeatureKind::area,
       "30001  AREA   3 POINTS  AREA =       0.00"},
  };
  CaptureTally tally;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(feature_kind(c.records), c.kind);
    EXPECT_EQ(feature_screen_line(c.records), c.line);
    tally_feature(tally, c.records);
  }
  EXPECT_EQ(tally.features[static_cast<int>(FeatureKind::point)], 1);
  EXPECT_EQ(tally.features[static_cast<int>(FeatureKind::line)], 1);
  EXPECT_EQ(tally.features[static_cast<int>(FeatureKind::area)], 2);
  EXPECT_EQ(tally.points, 1 + 3 + 4 + 3);
}

// A tablet whose reports are already waiting in the port, read through the text layer.
struct WaitingReports final : textio::DeviceLink {
  std::string bytes;
  std::size_t next = 0;
  char read_char() override {
    if (next == bytes.size()) textio::raise_break();  // the script ran out: end as the operator would
    return bytes[next++];
  }
  void put_back(char) override { --next; }
  void write(std::string_view) override {}
  void close() noexcept override {}
};

// The whole loop on real record files and a printer file: what the operator hears, in order, and
// that each tone waits for the one before.
TEST(capture_features, paces_the_operator_with_tones_that_never_overlap) {
  testing::TempDir dir;
  testing::ScopedChdir in_dir(dir.path());
  ::setenv("MAPSHEET_LPT1", dir.file("printer.log").c_str(), 1);
  const std::string reports =
      "1\r0\r0\r0\r1\r" "105000,06000\r"                 // 10001: a single point
      "1\r0\r0\r0\r2\r" "003000,03000\r" "204000,04000\r"  // 10002: an area of one outline point
      "9\r9\r9\r9\r9\r";                                  // 99999 stops
  textio::set_device_opener([&](std::string_view, std::string_view, int) {
    auto link = std::make_unique<WaitingReports>();
    link->bytes = reports;
    return std::unique_ptr<textio::DeviceLink>(std::move(link));
  });
  open_tablet();
  open_record_file(point_file_channel, "SHEET.PNT", true);
  open_record_file(outline_file_channel, "SHEET.SAF", true);
  test::Speaker speaker;
  capture_features(example_registration(), {point_file_channel, outline_file_channel}, speaker.player);
  textio::close_all_channels();
  textio::set_device_opener(nullptr);

  constexpr double loud = 3200, soft = 800;
  const std::vector<double> expected{
      loud, soft, soft, soft, soft, soft,  // identifier keys
      soft,                                // now the points
      soft,                                // the single point
      soft, soft, soft,                    // closing beeps
      loud, soft, soft, soft, soft, soft, soft, soft, soft, soft, soft, soft,
      loud, soft, soft, soft, soft, soft,  // the stop identifier
  };
  std::vector<double> heard;
  ToneTime ends{0};
  for (const test::StartedTone& tone : speaker.started) {
    heard.push_back(tone.frequency_hz);
    EXPECT_EQ(tone.at, ends);  // each starts as the one before ends (the clock moves only by waiting)
    ends = tone.at + tone_duration(tone.frequency_hz == loud ? loud_beep_tone : soft_beep_tone);
  }
  EXPECT_EQ(heard, expected);

  const std::string point_file = testing::read_file(dir.file("SHEET.PNT"));
  const std::string outline_file = testing::read_file(dir.file("SHEET.SAF"));
  EXPECT_EQ(point_file.substr(0, 5), "10001");
  EXPECT_EQ(point_file.substr(34, 5), "10002");
  EXPECT_EQ(outline_file.substr(0, 7), "10002\r\n");
  EXPECT_NE(testing::read_file(dir.file("printer.log")).find("AREA =       0.00\r\n"), std::string::npos);
}

}  // namespace
}  // namespace mapsheet::digitize
