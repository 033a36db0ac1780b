#include "plotmap/area_index.h"

#include <algorithm>

#include "records/channel_bytes.h"
#include "textio/channels.h"

namespace mapsheet::plotmap {
namespace {

bool key_before(const IndexedOutline& a, const IndexedOutline& b) { return a.identifier_key < b.identifier_key; }

}  // namespace

AreaIndex build_area_index(int channel) {
  records::ChannelBytes bytes(channel);
  records::OutlineFileReader reader(bytes, "");
  return build_area_index(reader, textio::channel_position(channel));
}

AreaIndex build_area_index(records::OutlineFileReader& reader, std::uint64_t from) {
  reader.go_to({from, 0});
  const records::OutlineIndex outlines = records::index_outlines(reader);
  AreaIndex index;
  index.first_outline.reserve(outlines.first_outline.size());
  for (const records::OutlineIndex::Entry& entry : outlines.first_outline)
    index.first_outline.push_back({entry.identifier_key, entry.lines.offset});
  return index;
}

std::optional<std::uint64_t> find_outline(const AreaIndex& index, std::string_view identifier) {
  const IndexedOutline sought{identifier_key(identifier), 0};
  const auto found = std::lower_bound(index.first_outline.begin(), index.first_outline.end(), sought, key_before);
  if (found == index.first_outline.end() || found->identifier_key != sought.identifier_key) return std::nullopt;
  return found->position;
}

}  // namespace mapsheet::plotmap
