#pragma once
// The command line of a tool, read the same way by every tool: its options, each with the value
// after it, then its operands.

#include <charconv>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <vector>

#include "textio/program.h"

namespace mapsheet::tools {

// One option as given, with its value: "--baud 9600" or "--baud=9600".
struct GivenOption {
  std::string_view name;   // "--baud"
  std::string_view value;  // "9600"
};

// What a tool was asked to do.
struct ToolArguments {
  std::optional<int> finished;             // set: end the tool with this status, nothing to run
  std::vector<GivenOption> options;        // in the order given
  std::vector<std::string_view> operands;  // in the order given
};

// Reads argv, where `value_options` are the options the tool takes, each followed by its value, and
// `flag_options` those it takes alone (read back with an empty value; one given a value is refused).
// --help or --version before "--" is answered on standard output (finished 0). "--" ends the
// options: every argument after it is an operand, whatever it starts with; so are "-" alone and a
// negative number. Any other argument starting with "-" that is not an option of the tool, or an
// option without its value, is refused with the reason and the usage line on standard error
// (finished textio::usage_status).
ToolArguments read_tool_arguments(int argc, const char* const* argv, const textio::CommandLine& line,
                                  std::initializer_list<std::string_view> value_options,
                                  std::initializer_list<std::string_view> flag_options = {});

// `text` as a number of type T, all of it ("9600", "0.5"); nothing when it is not one or is out of
// T's range.
template <typename T>
std::optional<T> number_of(std::string_view text) {
  T value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace mapsheet::tools
