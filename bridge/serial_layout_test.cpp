// Report lines read in each preset and in layouts given field by field: the fields found, and a
// reason naming the setting for every line that does not fit (never a shifted field).

#include "bridge/serial_layout.h"

#include <gtest/gtest.h>

#include "bridge/serial_decoder.h"

namespace mapsheet::bridge {
namespace {

SerialLayout preset(const char* name) {
  std::optional<SerialLayout> layout = layout_named(name);
  EXPECT_TRUE(layout) << name;
  return layout.value_or(SerialLayout{});
}

struct LineCase {
  const char* format;
  const char* line;
  std::optional<char> key;  // when the line reads
  long x, y;
  const char* why;          // when it does not: a piece of the reason
};

TEST(read_report_line, reads_each_preset_and_names_the_setting_for_a_line_that_does_not_fit) {
  const LineCase cases[] = {
      {"gtco", "01234,05678,3", '3', 1234, 5678, nullptr},
      {"gtco", "01234, 05678,F", 'F', 1234, 5678, nullptr},  // the optional space
      {"bitpad", "1234,5678,1", '1', 1234, 5678, nullptr},
      {"bitpad", "1234,5678,0", std::nullopt, 1234, 5678, nullptr},  // no button down
      {"bitpad", "1234,5678,9", std::nullopt, 1234, 5678, nullptr},  // out of proximity
      {"summa", "11234,05678,4", '4', 11234, 5678, nullptr},
      {"summa", "11234,05678,0", std::nullopt, 11234, 5678, nullptr},
      {"calcomp", "123456,078912,3", '2', 123456, 78912, nullptr},
      {"calcomp", "1,2,:", '9', 1, 2, nullptr},
      {"calcomp", "1,2,@", 'F', 1, 2, nullptr},
      {"calcomp", "1,2,0", std::nullopt, 1, 2, nullptr},
      {"bitpad", "12345,5678,1", {}, 0, 0, "X count \"12345\" has 5 digits, more than the layout's 4"},
      {"gtco", "123456,05678,3", {}, 0, 0, "has 6 digits, more than the layout's 5 (set the tablet's resolution"},
      {"gtco", "01234,05678", {}, 0, 0, "2 fields between \",\" separators, the layout has 3"},
      {"gtco", "3,01234,05678", {}, 0, 0, "key field \"05678\" is not one character"},  // another order
      {"gtco", "01234,05x78,3", {}, 0, 0, "Y count \"05x78\" is not a number"},
      {"gtco", "01234,-0578,3", {}, 0, 0, "has a sign"},
      {"gtco", "01234,05678,Z", {}, 0, 0, "key code \"Z\" is not one of the layout's (--key"},
      {"gtco", "01234,05678,", {}, 0, 0, "key field \"\" is not one character"},
      {"summa", "\x81\x92,05678,1", {}, 0, 0, "X count \"\\x81\\x92\" is not a number"},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(std::string(c.format) + " " + c.line);
    const auto read = read_report_line(preset(c.format), c.line);
    if (c.why) {
      const auto* why = std::get_if<std::string>(&read);
      ASSERT_TRUE(why);
      EXPECT_NE(why->find(c.why), std::string::npos) << *why;
      continue;
    }
    const auto* reading = std::get_if<SerialReading>(&read);
    ASSERT_TRUE(reading) << std::get<std::string>(read);
    EXPECT_EQ(reading->key, c.key);
    EXPECT_EQ(reading->x, c.x);
    EXPECT_EQ(reading->y, c.y);
  }
}

TEST(read_report_line, reads_a_layout_given_field_by_field) {
  SerialLayout layout = preset("fields");
  layout.order = *parse_field_order("kxy");
  layout.separator = "";
  layout.count_width = 6;
  ASSERT_TRUE(add_key_code(layout, "U=none"));
  ASSERT_TRUE(add_key_code(layout, "a=7"));
  const auto read = read_report_line(layout, "a012345054321");
  ASSERT_TRUE(std::holds_alternative<SerialReading>(read)) << std::get<std::string>(read);
  EXPECT_EQ(std::get<SerialReading>(read).key, '7');
  EXPECT_EQ(std::get<SerialReading>(read).x, 12345);
  EXPECT_EQ(std::get<SerialReading>(read).y, 54321);
  EXPECT_EQ(std::get<SerialReading>(read_report_line(layout, "U000001000002")).key, std::nullopt);
  // A fixed-width line one character short never reads with its fields moved along.
  const auto short_line = read_report_line(layout, "a01234505432");
  ASSERT_TRUE(std::holds_alternative<std::string>(short_line));
  EXPECT_NE(std::get<std::string>(short_line).find("12 characters, the layout 13"), std::string::npos);

  EXPECT_FALSE(parse_field_order("XXY"));
  EXPECT_FALSE(parse_field_order("XY"));
  EXPECT_FALSE(add_key_code(layout, "ab=1"));
  EXPECT_FALSE(add_key_code(layout, "a=12"));
}

TEST(SerialDecoder, sends_a_press_once_however_long_stream_mode_repeats_it) {
  SerialDecoder decoder(preset("summa"), 0.1);
  std::vector<Press> presses;
  std::vector<std::string> problems;
  // Stream mode at 100 reports a second: motion, key 1 held for three reports, released, pressed
  // again; then the same key reported again after a pause (a tablet in point mode: a new press).
  const struct {
    const char* bytes;
    double at;
  } arrivals[] = {{"01000,02000,0\r\n", 0.00}, {"01000,02000,1\r\n", 0.01}, {"01001,02000,1\r\n", 0.02},
                  {"01002,02000,1\r\n", 0.03}, {"01002,02000,0\r\n", 0.04}, {"03000,04", 0.05},
                  {"000,1\r\n", 0.06},         {"03000,04000,1\r\n", 0.50}};
  for (const auto& arrival : arrivals) decoder.take(arrival.bytes, arrival.at, presses, problems);
  EXPECT_TRUE(problems.empty()) << problems.front();
  ASSERT_EQ(presses.size(), 3u);
  EXPECT_EQ(*report_text(presses[0]), "101000,02000\r");
  EXPECT_EQ(*report_text(presses[1]), "103000,04000\r");
  EXPECT_EQ(*report_text(presses[2]), "103000,04000\r");
  EXPECT_EQ(decoder.pending(), 0u);
}

TEST(SerialDecoder, converts_units_and_refuses_a_position_a_report_cannot_carry) {
  SerialLayout layout = preset("calcomp");
  layout.units_per_inch = 2000;
  SerialDecoder decoder(layout, 0.1);
  std::vector<Press> presses;
  std::vector<std::string> problems;
  decoder.take("024691,199997,2\r\n000000,000000,0\r\n200000,000000,2\r\n", 0, presses, problems);
  ASSERT_EQ(presses.size(), 1u);
  EXPECT_EQ(*report_text(presses[0]), "112346,99999\r");  // 24691 / 2 rounds up
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_NE(problems[0].find("100000, 0 thousandths of an inch is beyond a report's five digits"), std::string::npos)
      << problems[0];
  // A line without its end, longer than any report, is dropped whole, and the next one reads.
  decoder.take(std::string(100, '7') + "\n001000,001000,2\r\n", 1, presses, problems);
  ASSERT_EQ(problems.size(), 2u);
  EXPECT_NE(problems[1].find("without the layout's line end"), std::string::npos) << problems[1];
  EXPECT_EQ(presses.size(), 2u);
}

}  // namespace
}  // namespace mapsheet::bridge
