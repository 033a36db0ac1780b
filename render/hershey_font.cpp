#include "render/hershey_font.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace mapsheet::render {
namespace {

constexpr char coordinate_origin = 'R';   // a coordinate's character less 'R' is its value
constexpr char pen_up[2] = {' ', 'R'};    // " R" lifts the pen between strokes
constexpr std::size_t glyphs_needed = '~' - ' ' + 1;
constexpr std::size_t number_columns = 5;  // the glyph's number
constexpr std::size_t count_columns = 3;   // how many coordinate pairs follow, the spacing pair first
constexpr std::size_t cap_glyph = 'H' - ' ';

struct Cursor {
  const std::string& text;
  std::size_t at = 0;
  // The next character of a glyph's pairs; a glyph's data may go on over a line end.
  bool next(char& c) {
    while (at < text.size() && (text[at] == '\n' || text[at] == '\r')) ++at;
    if (at >= text.size()) return false;
    c = text[at++];
    return true;
  }
};

bool read_glyph(Cursor& cursor, HersheyGlyph& glyph) {
  const std::string& text = cursor.text;
  while (cursor.at < text.size() && (text[cursor.at] == '\n' || text[cursor.at] == '\r')) ++cursor.at;
  if (cursor.at + number_columns + count_columns > text.size()) return false;
  const std::string count_text = text.substr(cursor.at + number_columns, count_columns);
  char* end = nullptr;
  const long pairs = std::strtol(count_text.c_str(), &end, 10);
  if (pairs < 1 || end == count_text.c_str()) return false;
  cursor.at += number_columns + count_columns;
  std::vector<Point> stroke;
  for (long k = 0; k < pairs; ++k) {
    char x = 0;
    char y = 0;
    if (!cursor.next(x) || !cursor.next(y)) return false;
    if (k == 0) {
      glyph.left = x - coordinate_origin;
      glyph.right = y - coordinate_origin;
    } else if (x == pen_up[0] && y == pen_up[1]) {
      if (!stroke.empty()) glyph.strokes.push_back(std::move(stroke));
      stroke.clear();
    } else {
      stroke.push_back({static_cast<double>(x - coordinate_origin), static_cast<double>(y - coordinate_origin)});
    }
  }
  if (!stroke.empty()) glyph.strokes.push_back(std::move(stroke));
  return true;
}

}  // namespace

std::string hershey_font_path() {
  const char* set = std::getenv(hershey_font_setting);
  return set && *set ? set : default_hershey_font;
}

std::optional<HersheyFont> read_hershey_font(const std::string& path, std::string& why) {
  std::ifstream input(path, std::ios::binary);
  if (!input) {
    why = "no Hershey font " + path + " (Debian package hershey-fonts-data, or " + hershey_font_setting + ")";
    return std::nullopt;
  }
  const std::string text{std::istreambuf_iterator<char>(input), std::istreambuf_iterator<char>()};
  HersheyFont font;
  Cursor cursor{text};
  while (font.glyphs.size() < glyphs_needed) {
    HersheyGlyph glyph;
    if (!read_glyph(cursor, glyph)) break;
    font.glyphs.push_back(std::move(glyph));
  }
  if (font.glyphs.size() < glyphs_needed) {
    why = path + " is not a Hershey font of the characters ' ' to '~'";
    return std::nullopt;
  }
  // The data's y runs down; turned up, from the baseline (the bottom of 'H').
  double baseline = 0;
  double top = 0;
  for (const auto& stroke : font.glyphs[cap_glyph].strokes) {
    for (const Point& p : stroke) {
      baseline = std::max(baseline, p.y);
      top = std::min(top, p.y);
    }
  }
  font.cap_height = baseline - top;
  if (font.cap_height <= 0) {
    why = path + ": its 'H' has no height";
    return std::nullopt;
  }
  for (HersheyGlyph& glyph : font.glyphs) {
    for (auto& stroke : glyph.strokes) {
      for (Point& p : stroke) p.y = baseline - p.y;
    }
  }
  return font;
}

}  // namespace mapsheet::render
