#include "textio/field_reader.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "testing/failure_of.h"
#include "testing/temp_dir.h"
#include "textio/break_watch.h"
#include "textio/channels.h"
#include "textio/device.h"
#include "textio/failure.h"

namespace mapsheet::textio {
namespace {

using testing::failure_of;
using testing::ScopedChdir;
using testing::TempDir;
using testing::write_file;

constexpr int file_channel = 1;
constexpr int serial_channel = 2;

// A serial device that delivers a fixed text; when it runs out it ends the run as a break would
// (a real port would wait). It records the put-backs so the look-ahead can be checked.
struct ScriptedLink final : DeviceLink {
  explicit ScriptedLink(std::string input, std::string* put_backs) : input(input.begin(), input.end()), put_backs(put_backs) {}
  char read_char() override {
    if (input.empty()) raise_break();
    char c = input.front();
    input.pop_front();
    return c;
  }
  void put_back(char c) override {
    put_backs->push_back(c);
    input.push_front(c);
  }
  void write(std::string_view) override {}
  void close() noexcept override {}
  std::deque<char> input;
  std::string* put_backs;
};

Value I(int v) { return Value{static_cast<std::int16_t>(v)}; }
Value D(double v) { return Value{v}; }
Value S(std::string v) { return Value{std::move(v)}; }

constexpr auto integer = ValueKind::integer;
constexpr auto double_ = ValueKind::double_;
constexpr auto text = ValueKind::text;

struct FieldCase {
  const char* name;
  std::string input;
  std::vector<ValueKind> kinds;
  std::vector<Value> expected;
};

class Readers : public ::testing::Test {
 protected:
  void TearDown() override {
    close_all_channels();
    set_device_opener(nullptr);
    reset_failure_state();
  }
  void open_file(const std::string& bytes) {
    write_file(dir.file("IN.TXT"), bytes);
    open_channel(file_channel, "IN.TXT", OpenMode::read);
  }
  void open_serial(const std::string& bytes) {
    set_device_opener([this, bytes](std::string_view port, std::string_view, int) {
      EXPECT_EQ(port, "COM2");
      return std::make_unique<ScriptedLink>(bytes, &put_backs);
    });
    open_channel(serial_channel, "COM2:1200,N,8,1", OpenMode::device);
  }
  TempDir dir;
  ScopedChdir in_dir{dir.path()};
  std::string put_backs;
};

TEST_F(Readers, disk_fields) {
  const std::string long_text(300, 'A');
  const std::vector<FieldCase> cases = {
      {"commas separate", "12,34\r\n", {integer, integer}, {I(12), I(34)}},
      {"blanks separate numbers", "38.5  -104.25\r\n7", {double_, double_, integer}, {D(38.5), D(-104.25), I(7)}},
      {"junk after a number is ignored", "12X 5\r\n", {integer, integer}, {I(12), I(5)}},
      {"empty line is zero", "\r\n7\r\n", {integer, integer}, {I(0), I(7)}},
      {"empty line is empty text", "\r\nX\r\n", {text, text}, {S(""), S("X")}},
      {"empty place between commas", "1,,3\r\n", {integer, integer, integer}, {I(1), I(0), I(3)}},
      {"text stops at a comma, trimmed", "  AB C \t ,D\r\n", {text, text}, {S("AB C \t"), S("D")}},
      {"leading tab is trimmed", "\t X\r\n", {text}, {S("X")}},
      {"quoted text keeps commas", "\" A,B \" , C\r\nD", {text, text, text}, {S("A,B"), S("C"), S("D")}},
      {"quoted text is trimmed as plain text is", "\"\t Y \t \"\r\n", {text}, {S("Y \t")}},
      {"quoted text spans a line end", "\"A\r\nB\",1", {text, integer}, {S("A\r\nB"), I(1)}},
      {"last line without line end", "  ABC", {text}, {S("ABC")}},
      {"line feed inside a number is a blank", "1\n2\r\n", {integer}, {I(12)}},
      {"NUL bytes are skipped", std::string("1\0\0" "5,\0X", 7), {integer, text}, {I(15), S("X")}},
      {"long text continues in the next field", long_text, {text, text}, {S(std::string(255, 'A')), S(std::string(45, 'A'))}},
      {"blank-ended number consumes the CR LF", "5   \r\nAB\r\n", {integer, text}, {I(5), S("AB")}},
      {"blank-ended number consumes one comma", "1 ,,2\r\n", {integer, integer, integer}, {I(1), I(0), I(2)}},
      {"blank-ended number consumes one line end", "1 \r\n\r\n2", {integer, integer, integer}, {I(1), I(0), I(2)}},
      {"CR after a line feed stays in the number", "1\n\r,5\r\n", {integer, integer}, {I(1), I(5)}},
      {"a number field ends at 255 characters", std::string(1, '1').append(254, '0').append("7"), {double_, integer}, {D(1e254), I(7)}},
      {"quoted text ends at 254 characters", "\"" + long_text + "\"", {text}, {S(std::string(254, 'A'))}},
      {"closing quote then blanks and the line end", "\"A\"  \r\nB\r\n", {text, text}, {S("A"), S("B")}},
      {"line feeds dropped from plain text", "A\nB\r\nC", {text, text}, {S("AB"), S("C")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    open_file(c.input);
    EXPECT_EQ(read_fields(file_channel, c.kinds), c.expected);
    close_channel(file_channel);
  }
}

// The characters of a text as a disk file gives them (the end mark ends the text), one at a time
// and without a buffer to read in place: the character rules alone.
struct CharacterByCharacter final : CharSource {
  explicit CharacterByCharacter(std::string text) : text(std::move(text)) {}
  std::optional<char> next() override {
    if (put_back_char) return std::exchange(put_back_char, std::nullopt);
    if (at == text.size() || text[at] == '\x1a') return std::nullopt;
    return text[at++];
  }
  void put_back(char c) override { put_back_char = c; }
  bool is_serial() const override { return false; }
  std::string text;
  std::size_t at = 0;
  std::optional<char> put_back_char;
};

// Text fields read from a channel's buffer in place where a line allows it give what the character
// rules give, field for field, over lines of every kind that the in-place reading must leave to
// them, with lines cut by the ends of the reader's buffer.
TEST_F(Readers, text_fields_read_in_place_follow_the_character_rules) {
  const std::vector<std::string> lines = {
      "12345 38 53 23.500  104 56 12.250  A", "   BLANKS FIRST  ", "\t TAB FIRST", "", "A,B", "\"QUOTED, \r\n TEXT\"",
      "IN\"SIDE", std::string("N\0UL", 4), "STRAY\nLF", std::string(254, 'X'), std::string(255, 'Y'),
      std::string(300, 'Z'), "EOD", "CR\rALONE"};
  std::string bytes;
  for (int i = 0; bytes.size() < 200000; ++i) bytes += lines[(i * 5) % lines.size()] + "\r\n";
  bytes += "LAST\x1a" "AFTER THE END\r\n";
  open_file(bytes);
  CharacterByCharacter reference(bytes);
  std::string field;
  for (int count = 0;; ++count) {
    std::string expected;
    try {
      expected = std::get<std::string>(read_field(reference, text));
    } catch (const UntrappedFailure& f) {
      EXPECT_EQ(f.code, failure_codes::input_past_end);
      EXPECT_EQ(failure_of([&] { read_text_field(file_channel, field); }), failure_codes::input_past_end);
      break;
    }
    read_text_field(file_channel, field);
    ASSERT_EQ(field, expected) << "field " << count;
  }
}

// A file that holds no CR at all (a Unix editor's) ends its lines with LF alone; one CR anywhere
// in it, and an LF is a character again, as the field rules have it.
TEST_F(Readers, a_file_without_cr_ends_its_lines_with_lf) {
  const std::vector<FieldCase> cases = {
      {"LF alone", "12,34\n5\n AB \n\nLAST", {integer, integer, integer, text, text, text},
       {I(12), I(34), I(5), S("AB"), S(""), S("LAST")}},
      {"one CR: LF inside a field", "1\n2\r\nA\nB\r\n", {integer, text}, {I(12), S("AB")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    open_file(c.input);
    EXPECT_EQ(read_fields(file_channel, c.kinds), c.expected);
    close_channel(file_channel);
  }
  open_file("FIRST LINE\nSECOND, \"LINE\"\n");
  EXPECT_EQ(read_line(file_channel), "FIRST LINE");
  EXPECT_EQ(read_line(file_channel), "SECOND, \"LINE\"");
}

TEST_F(Readers, serial_fields_leave_the_line_feed) {
  const std::vector<FieldCase> cases = {
      {"line feed starts the next number, skipped", "12\r\n34\r", {integer, integer}, {I(12), I(34)}},
      {"line feed then blank reads as zero", "12\r\n 34\r", {integer, integer, integer}, {I(12), I(0), I(34)}},
      {"line feed dropped from text", "AB\r\nCD\r", {text, text}, {S("AB"), S("CD")}},
      {"blank-ended number leaves the line feed", "12 \r\n34\r", {integer, integer}, {I(12), I(34)}},
      {"quoted text leaves the line feed", "\"A\"\r\n B\r", {text, integer}, {S("A"), I(0)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    open_serial(c.input);
    EXPECT_EQ(read_fields(serial_channel, c.kinds), c.expected);
    close_channel(serial_channel);
  }
}

TEST_F(Readers, serial_look_ahead_goes_through_put_back) {
  open_serial("1  X\r");
  EXPECT_EQ(read_fields(serial_channel, {integer, text}), (std::vector<Value>{I(1), S("X")}));
  EXPECT_EQ(put_backs, "X");
}

TEST_F(Readers, reading_past_the_end_fails_with_62) {
  const std::vector<std::pair<std::string, ValueKind>> cases = {
      {"1\r\n", integer}, {"1\r\n   ", integer}, {"A\r\n", text}, {"1\x1a" "2\r\n", integer}};
  for (const auto& [input, kind] : cases) {
    SCOPED_TRACE(input);
    open_file(input);
    read_fields(file_channel, {kind});
    EXPECT_FAILURE(read_fields(file_channel, {kind}), failure_codes::input_past_end);
    close_channel(file_channel);
  }
}

TEST_F(Readers, number_beyond_its_kind_fails_with_6) {
  open_file("40000\r\n");
  EXPECT_FAILURE(read_fields(file_channel, {integer}), failure_codes::overflow);
}

TEST_F(Readers, disk_lines) {
  const std::string long_line(300, 'L');
  open_file(" A, \"b\" \r\nC\nD\r\nE\n\rF\r\n" + long_line + "\r\nlast");
  const std::vector<std::string> expected = {" A, \"b\" ", "C\nD", "E\n\rF", std::string(255, 'L'), std::string(45, 'L'),
                                             "last"};
  for (const auto& line : expected) EXPECT_EQ(read_line(file_channel), line);
  EXPECT_FAILURE(read_line(file_channel), failure_codes::input_past_end);
}

TEST_F(Readers, serial_lines_keep_the_line_feed) {
  open_serial(std::string("P 12 34\r\nQ\0R\r", 13));
  EXPECT_EQ(read_line(serial_channel), "P 12 34");
  EXPECT_EQ(read_line(serial_channel), "\nQR");
}

}  // namespace
}  // namespace mapsheet::textio
