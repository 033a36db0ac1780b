#include "plotmap/area_index.h"

#include <algorithm>

#include "records/outline_file.h"
#include "records/record_line.h"
#include "textio/channels.h"
#include "textio/failure.h"

namespace mapsheet::plotmap {
namespace {

using records::identifier_of;

using textio::failure_codes::input_past_end;

constexpr int bits_per_character = 8;
constexpr std::uint64_t character_mask = 0xff;
static_assert((records::identifier_length + 1) * bits_per_character <= 64, "an identifier and its length fit a key");

bool key_before(const IndexedOutline& a, const IndexedOutline& b) { return a.identifier_key < b.identifier_key; }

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
      index.first_outline.push_back({identifier_key(field), position_after});
      identifier_expected = false;
    } else if (records::is_end_of_data(field)) {
      identifier_expected = true;
    }
  });
  // In file order within each identifier, so that the first of a repeated identifier is the one kept:
  // positions grow through the file, so ordering by position within a key is that order.
  std::sort(index.first_outline.begin(), index.first_outline.end(), [](const IndexedOutline& a, const IndexedOutline& b) {
    return a.identifier_key != b.identifier_key ? a.identifier_key < b.identifier_key : a.position < b.position;
  });
  const auto repeated = std::unique(index.first_outline.begin(), index.first_outline.end(),
                                    [](const IndexedOutline& a, const IndexedOutline& b) {
                                      return a.identifier_key == b.identifier_key;
                                    });
  index.first_outline.erase(repeated, index.first_outline.end());
  return index;
}

std::optional<std::uint64_t> find_outline(const AreaIndex& index, std::string_view identifier) {
  const IndexedOutline sought{identifier_key(identifier), 0};
  const auto found = std::lower_bound(index.first_outline.begin(), index.first_outline.end(), sought, key_before);
  if (found == index.first_outline.end() || found->identifier_key != sought.identifier_key) return std::nullopt;
  return found->position;
}

std::uint64_t identifier_key(std::string_view field) {
  const std::string_view identifier = identifier_of(field);
  std::uint64_t key = 0;
  for (const char c : identifier) key = key << bits_per_character | static_cast<unsigned char>(c);
  return key << bits_per_character | identifier.size();
}

std::string identifier_of_key(std::uint64_t key) {
  std::string identifier(key & character_mask, ' ');
  for (auto c = identifier.rbegin(); c != identifier.rend(); ++c) {
    key >>= bits_per_character;
    *c = static_cast<char>(key & character_mask);
  }
  return identifier;
}

}  // namespace mapsheet::plotmap
