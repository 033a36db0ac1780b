#pragma once
// For the record-file tests: the outlines of an outline file as plotmap finds them, through its own
// area index (the first outline of each identifier), each with its vertex fields.

#include <map>
#include <string>
#include <vector>

#include "plotmap/area_index.h"
#include "records/outline_file.h"
#include "testing/failure_of.h"
#include "textio/channels.h"

namespace mapsheet::digitize {

// `name` is opened as a channel name, relative to the current directory.
inline std::map<std::string, std::vector<std::string>> reachable_outlines(const std::string& name) {
  constexpr int reading_channel = 9;
  textio::open_channel(reading_channel, name, textio::OpenMode::read);
  const plotmap::AreaIndex index = plotmap::build_area_index(reading_channel);
  std::map<std::string, std::vector<std::string>> outlines;
  for (const auto& [identifier, position] : index.first_outline) {
    textio::seek_channel(reading_channel, position);
    std::vector<std::string>& vertices = outlines[plotmap::identifier_of_key(identifier)];
    for (;;) {
      std::string field;
      if (testing::failure_of([&] {
            field = std::get<std::string>(textio::read_one_field(reading_channel, textio::ValueKind::text));
          }) != 0)
        break;
      if (records::is_end_of_data(field)) break;
      vertices.push_back(field);
    }
  }
  textio::close_channel(reading_channel);
  return outlines;
}

}  // namespace mapsheet::digitize
