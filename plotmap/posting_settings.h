#pragma once
// The answers that say how one file set is posted, and the channels and traps of posting.

#include <cstdint>
#include <string>

namespace mapsheet::plotmap {

inline constexpr int point_record_channel = 1;
inline constexpr int area_record_channel = 2;

// The four traps of the plotting dialogue; at most one is armed at a time.
inline constexpr int point_file_open_trap = 1;
inline constexpr int area_file_open_trap = 2;
inline constexpr int point_record_trap = 3;
inline constexpr int area_record_trap = 4;

// One file set's posting answers. The label and symbol sizes stay from one file set to the next
// until the parameter block is answered again; the rest is answered for every file set.
struct PostingSettings {
  float label_width = 0;   // "SI" character size
  float label_height = 0;
  std::int16_t symbol_size = 0;  // plotter units; also the label's offset right of the symbol
  std::string point_file;        // read on point_record_channel
  std::string area_file;         // searched on area_record_channel for outlines
  bool outlines_wanted = false;  // "Y" or "y"
  bool identifier_labels_wanted = true; // anything but "N" or "n"
  std::int16_t pen = 0;
  std::int16_t line_type_code = 0;
  std::int16_t symbol_code = 0;
};

}  // namespace mapsheet::plotmap
