#include "render/hpgl_lexer.h"

#include <charconv>
#include <cstdio>

namespace mapsheet::render {
namespace {

constexpr char escape = 27;
// Whole numbers written without a point are read digit by digit: the plots are mostly such
// numbers, and this many digits are exact in a double.
constexpr int exact_integer_digits = 15;
constexpr std::string_view device_control_parameters = "0123456789;+-. ";
constexpr char device_control_end = ':';

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
bool starts_number(char c) { return is_digit(c) || c == '-' || c == '+' || c == '.'; }
bool is_separator(char c) { return c == ' ' || c == ',' || c == '\r' || c == '\n' || c == '\t'; }
bool between_instructions(char c) { return is_separator(c) || c == ';'; }
bool begins_instruction(std::string_view stream, std::size_t at) {
  return stream[at] == escape || (is_letter(stream[at]) && at + 1 < stream.size() && is_letter(stream[at + 1]));
}

std::string shown(char c) {
  const auto byte = static_cast<unsigned char>(c);
  if (byte >= ' ' && byte < 0x7f) return std::string{'\''} + c + '\'';
  char text[16];
  std::snprintf(text, sizeof text, "byte %u", byte);
  return text;
}

void mark_malformed(Instruction& instruction, std::size_t at, std::string why) {
  if (!instruction.malformed.empty()) return;  // the first fault is the one to tell
  instruction.malformed = std::move(why);
  instruction.malformed_offset = at;
}

// Skips what is left of a faulty instruction: up to and including its ';', or up to the next ESC.
void skip_rest(Lexer& lexer) {
  while (lexer.at < lexer.stream.size() && lexer.stream[lexer.at] != ';' && lexer.stream[lexer.at] != escape) {
    ++lexer.at;
  }
  if (lexer.at < lexer.stream.size() && lexer.stream[lexer.at] == ';') ++lexer.at;
}

// One number from `at`: an optional sign, digits, an optional point and digits (at least one digit).
bool read_number(Lexer& lexer, Instruction& instruction) {
  const std::string_view stream = lexer.stream;
  std::size_t start = lexer.at;
  {
    std::size_t at = start + (stream[start] == '-' || stream[start] == '+' ? 1 : 0);
    const std::size_t first_digit = at;
    long long whole = 0;
    while (at < stream.size() && is_digit(stream[at]) && at - first_digit < exact_integer_digits) {
      whole = whole * 10 + (stream[at++] - '0');
    }
    if (at > first_digit && (at == stream.size() || (stream[at] != '.' && !is_digit(stream[at])))) {
      instruction.parameters.push_back(stream[start] == '-' ? -static_cast<double>(whole) : static_cast<double>(whole));
      lexer.at = at;
      return true;
    }
  }
  if (stream[start] == '+') ++start;  // from_chars takes a minus sign only
  double value = 0;
  const auto [end, error] = std::from_chars(stream.data() + start, stream.data() + stream.size(), value,
                                            std::chars_format::fixed);
  if (error != std::errc{} || (start > lexer.at && start < stream.size() && stream[start] == '-')) {
    mark_malformed(instruction, lexer.at, "a number expected, found " + shown(stream[lexer.at]));
    return false;
  }
  lexer.at = static_cast<std::size_t>(end - stream.data());
  instruction.parameters.push_back(value);
  return true;
}

// Parameters up to the ';' that ends them (taken), or up to the next instruction's first letter.
void read_parameters(Lexer& lexer, Instruction& instruction) {
  const std::string_view stream = lexer.stream;
  while (lexer.at < stream.size()) {
    const char c = stream[lexer.at];
    if (is_separator(c)) {
      ++lexer.at;
    } else if (c == ';') {
      ++lexer.at;
      return;
    } else if (begins_instruction(stream, lexer.at)) {
      return;
    } else if (!starts_number(c) || !read_number(lexer, instruction)) {
      mark_malformed(instruction, lexer.at, "a number expected, found " + shown(c));
      skip_rest(lexer);
      return;
    }
  }
}

void read_label(Lexer& lexer, Instruction& instruction) {
  const std::size_t end = lexer.stream.find(lexer.terminator, lexer.at);
  if (end == std::string_view::npos) {
    mark_malformed(instruction, instruction.offset, "label without its terminator " + shown(lexer.terminator));
    lexer.at = lexer.stream.size();
    return;
  }
  instruction.text = lexer.stream.substr(lexer.at, end - lexer.at);
  lexer.at = end + 1;
}

// DT t: t is the terminator of every later label; DT alone (or DT;) brings back ETX.
void read_terminator(Lexer& lexer, Instruction& instruction) {
  const std::string_view stream = lexer.stream;
  if (lexer.at >= stream.size() || stream[lexer.at] == ';') {
    lexer.terminator = default_label_terminator;
  } else {
    lexer.terminator = stream[lexer.at++];
  }
  if (lexer.at < stream.size() && stream[lexer.at] == ';') ++lexer.at;
  instruction.text = std::string{lexer.terminator};
}

// ESC . then the instruction's character, its parameters and the ':' that ends them, if any.
void read_device_control(Lexer& lexer, Instruction& instruction) {
  const std::string_view stream = lexer.stream;
  ++lexer.at;
  if (lexer.at + 1 >= stream.size() || stream[lexer.at] != '.') {
    mark_malformed(instruction, instruction.offset, "ESC not followed by '.' and an instruction");
    if (lexer.at < stream.size() && stream[lexer.at] == '.') ++lexer.at;
    return;
  }
  const char letter = stream[lexer.at + 1];
  instruction.mnemonic = std::string("ESC.").append(letter > ' ' && letter < 0x7f ? std::string{letter} : std::string("(").append(shown(letter)).append(")"));
  lexer.at += 2;
  while (lexer.at < stream.size() && device_control_parameters.find(stream[lexer.at]) != std::string_view::npos) {
    ++lexer.at;
  }
  if (lexer.at < stream.size() && stream[lexer.at] == device_control_end) ++lexer.at;
}

}  // namespace

Lexer make_lexer(std::string_view stream) { return {stream.substr(0, stream.find(end_mark))}; }

std::optional<Instruction> next_instruction(Lexer& lexer) {
  Instruction instruction;
  if (!next_instruction(lexer, instruction)) return std::nullopt;
  return instruction;
}

namespace {

void lex_instruction(Lexer& lexer, Instruction& instruction) {
  const std::string_view stream = lexer.stream;
  instruction.offset = lexer.at;
  if (!begins_instruction(stream, lexer.at)) {
    mark_malformed(instruction, lexer.at, "no instruction begins with " + shown(stream[lexer.at]));
    while (lexer.at < stream.size() && !begins_instruction(stream, lexer.at) && !between_instructions(stream[lexer.at])) {
      ++lexer.at;
    }
    return;
  }
  if (stream[lexer.at] == escape) {
    read_device_control(lexer, instruction);
    return;
  }
  const char mnemonic[2] = {upper(stream[lexer.at]), upper(stream[lexer.at + 1])};
  instruction.mnemonic.push_back(mnemonic[0]);  // into the cleared text: no call out of line
  instruction.mnemonic.push_back(mnemonic[1]);
  lexer.at += 2;
  if (mnemonic[0] == 'L' && mnemonic[1] == 'B') {
    read_label(lexer, instruction);
  } else if (mnemonic[0] == 'D' && mnemonic[1] == 'T') {
    read_terminator(lexer, instruction);
  } else {
    read_parameters(lexer, instruction);
  }
}

}  // namespace

bool next_instruction(Lexer& lexer, Instruction& instruction) {
  const std::string_view stream = lexer.stream;
  while (lexer.at < stream.size() && between_instructions(stream[lexer.at])) ++lexer.at;
  if (lexer.at >= stream.size()) return false;
  instruction.mnemonic.clear();
  instruction.parameters.clear();
  instruction.text.clear();
  instruction.malformed.clear();
  instruction.malformed_offset = 0;
  lex_instruction(lexer, instruction);
  instruction.offset += lexer.base;
  if (!instruction.malformed.empty()) instruction.malformed_offset += lexer.base;
  return true;
}

}  // namespace mapsheet::render
