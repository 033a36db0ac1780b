#pragma once
// The face labels are drawn in (a monospace face through fontconfig, DejaVu Sans Mono where it is
// installed), as a PDF embeds it: the font file and the metrics its font dictionary gives.

#include <array>
#include <string>

namespace mapsheet::render {

inline constexpr const char* label_face_name = "DejaVu Sans Mono";  // fontconfig falls back to any monospace face
inline constexpr double cap_height_per_em = 0.73;                    // DejaVu Sans Mono: 1493 of 2048
inline constexpr char first_label_character = ' ';
inline constexpr char last_label_character = '~';

enum class FontFileKind { none, true_type, open_type };

struct LabelFace {
  FontFileKind kind = FontFileKind::none;  // none: the viewer's own Courier, not embedded
  std::string file;                        // the font file's bytes
  std::string postscript_name = "Courier";
  // Advance widths of ' ' to '~' (thousandths of the em), and the face's box and heights.
  std::array<double, last_label_character - first_label_character + 1> widths{};
  std::array<double, 4> box{};  // x min, y min, x max, y max
  double ascent = 0;
  double descent = 0;
  bool fixed_pitch = true;
};

// The label face as installed. Never fails: without a TrueType or OpenType file for the face it is
// the viewer's Courier, whose widths are the standard 600.
LabelFace find_label_face();

}  // namespace mapsheet::render
