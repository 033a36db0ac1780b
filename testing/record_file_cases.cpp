#include "testing/record_file_cases.h"

#include <algorithm>

#include "testing/text_bytes.h"

namespace mapsheet::testing {
namespace {

const std::string points =
    "3000138 34 47.825N077 18 11.121W\n"
    "3000238 32 55.423N077 20 09.375W\n";
const std::string outlines =
    "30001\n"
    "     38 34 00.000N077 18 00.000W\n"
    "     38 35 00.000N077 18 00.000W\n"
    "     38 35 00.000N077 19 00.000W\n"
    "     38 34 00.000N077 18 00.000W\n"
    "EOD\n"
    "30002\n"
    "     38 32 00.000N077 21 00.000W\n"
    "     38 31 00.000N077 22 00.000W\n"
    "EOD\n";

std::string with_ends(const std::string& lines, const std::string& end) {
  std::string text;
  for (char c : lines) text += c == '\n' ? end : std::string(1, c);
  return text;
}

}  // namespace

std::vector<RecordFileCase> record_file_cases() {
  const std::vector<std::string> both{"30001", "30002"};
  const std::vector<std::size_t> vertices{4, 2};
  std::vector<RecordFileCase> cases;
  cases.push_back({"CR LF line ends, end mark, block padding", closed_text(points), closed_text(outlines), both, both,
                   vertices});
  cases.push_back({"LF line ends alone (a Unix editor's), no end mark", with_ends(points, "\n"),
                   with_ends(outlines, "\n"), both, both, vertices});
  cases.push_back({"CR line ends alone", with_ends(points, "\r") + "\x1a", with_ends(outlines, "\r") + "\x1a", both,
                   both, vertices});
  cases.push_back({"a tail of NUL bytes where the end mark should be (a crash's zero fill)",
                   crlf(points) + std::string(300, '\0'), crlf(outlines) + std::string(300, '\0'), both, both,
                   vertices});
  cases.push_back({"bytes after the end mark, which carry no meaning", closed_text(points) + "3000338 3",
                   crlf(outlines) + "\x1a" + "30003\r\n     38 3", both, both, vertices});
  // Cut in the stream's second outline line and in its point record: the pond stays whole.
  std::string torn_points = crlf(points), torn_outlines = crlf(outlines);
  torn_points.resize(torn_points.size() - 12);
  torn_outlines.resize(torn_outlines.find("38 31 00") + 5);
  cases.push_back({"a torn tail (the end of the last lines lost)", torn_points, torn_outlines, {"30001"}, {"30001"},
                   {4}, true});
  return cases;
}

}  // namespace mapsheet::testing
