#include "plotmap/area_index.h"

#include "records/outline_file.h"
#include "textio/channels.h"
#include "textio/failure.h"

namespace mapsheet::plotmap {
namespace {

using records::identifier_of;

using textio::failure_codes::input_past_end;

// The fields of the channel in order, each with the position after it, until the text ends.
template <typename Visit>
void for_each_field(int channel, Visit visit) {
  try {
    std::string field;  // one for the whole file, so that reading a field allocates nothing
    for (;;) {
      textio::read_text_field(channel, field);
      visit(field, textio::channel_position(channel));
    }
  } catch (const textio::TrappedFailure& failure) {
    if (failure.code != input_past_end) throw;
    textio::resume_at();
  } catch (const textio::UntrappedFailure& failure) {
    if (failure.code != input_past_end) throw;
  }
}

}  // namespace

AreaIndex build_area_index(int channel) {
  AreaIndex index;
  bool identifier_expected = true;
  for_each_field(channel, [&](const std::string& field, std::uint64_t position_after) {
    if (identifier_expected) {
      index.first_outline.try_emplace(std::string(identifier_of(field)), position_after);
      identifier_expected = false;
    } else if (records::is_end_of_data(field)) {
      identifier_expected = true;
    }
  });
  return index;
}

std::optional<std::uint64_t> find_outline(const AreaIndex& index, std::string_view identifier) {
  const auto found = index.first_outline.find(std::string(identifier_of(identifier)));
  if (found == index.first_outline.end()) return std::nullopt;
  return found->second;
}

}  // namespace mapsheet::plotmap
