#pragma once
// A single-stroke Hershey font, as a pen plotter writes labels: each character a few pen strokes.
// Read from the font's public data in the JHF layout (Debian's hershey-fonts-data installs it),
// Roman simplex by default.

#include <optional>
#include <string>
#include <vector>

#include "render/picture.h"

namespace mapsheet::render {

inline constexpr const char* default_hershey_font = "/usr/share/hershey-fonts/rowmans.jhf";
inline constexpr const char* hershey_font_setting = "MAPSHEET_HERSHEY_FONT";

struct HersheyGlyph {
  double left = 0;   // the glyph's own spacing, in font units from its centre line
  double right = 0;
  std::vector<std::vector<Point>> strokes;  // font units, y up from the baseline
};

struct HersheyFont {
  std::vector<HersheyGlyph> glyphs;  // ' ' to '~'
  double cap_height = 0;             // of 'H', font units
};

// The font file to read: MAPSHEET_HERSHEY_FONT when set, else Debian's Roman simplex.
std::string hershey_font_path();

// Reads a JHF font holding at least the glyphs ' ' to '~', in that order. Nothing, with `why` set
// (naming the file), when it cannot be read or is not such a font.
std::optional<HersheyFont> read_hershey_font(const std::string& path, std::string& why);

}  // namespace mapsheet::render
