#include "tools/tool_options.h"

#include <algorithm>
#include <string>

namespace mapsheet::tools {
namespace {

constexpr std::string_view end_of_options = "--";
constexpr std::string_view help_option = "--help";
constexpr std::string_view version_option = "--version";

// "-12", "-0.5", "-.5": a number an operand may be (a longitude west, say), not an option.
bool is_negative_number(std::string_view argument) {
  return argument.size() > 1 && argument[0] == '-' &&
         ((argument[1] >= '0' && argument[1] <= '9') || argument[1] == '.');
}

bool is_option(std::string_view argument) {
  return argument.size() > 1 && argument[0] == '-' && !is_negative_number(argument);
}

}  // namespace

ToolArguments read_tool_arguments(int argc, const char* const* argv, const textio::CommandLine& line,
                                  std::initializer_list<std::string_view> value_options,
                                  std::initializer_list<std::string_view> flag_options) {
  const auto takes_value = [&](std::string_view name) {
    return std::find(value_options.begin(), value_options.end(), name) != value_options.end();
  };
  // --help and --version are answered wherever they stand among the options, even beside a
  // mistake, so a user who asks for help gets it; a value given to an option is no request.
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == end_of_options) break;
    if (argument == help_option || argument == version_option) {
      const char* const asked[] = {argv[0], argv[i]};
      return {textio::answer_help_or_version(2, asked, line), {}, {}};
    }
    if (takes_value(argument)) ++i;
  }

  ToolArguments arguments;
  const auto refuse = [&](const std::string& why) {
    arguments.finished = textio::report_usage_error(line, why);
    return arguments;
  };
  bool options_ended = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (options_ended || !is_option(argument)) {
      arguments.operands.push_back(argument);
    } else if (argument == end_of_options) {
      options_ended = true;
    } else if (const std::size_t equals = argument.find('='); equals != std::string_view::npos &&
                                                                  takes_value(argument.substr(0, equals))) {
      arguments.options.push_back({argument.substr(0, equals), argument.substr(equals + 1)});
    } else if (std::find(flag_options.begin(), flag_options.end(), argument) != flag_options.end()) {
      arguments.options.push_back({argument, {}});
    } else if (!takes_value(argument)) {
      return refuse("unknown option " + std::string(argument));
    } else if (i + 1 == argc) {
      return refuse(std::string(argument) + " needs a value");
    } else {
      arguments.options.push_back({argument, argv[++i]});
    }
  }
  return arguments;
}

}  // namespace mapsheet::tools
