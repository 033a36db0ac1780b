#include "render/pens.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace mapsheet::render {

Colour pen_colour(int pen) {
  static constexpr std::array<Colour, 8> colours{{{0, 0, 0},
                                                  {0.8, 0, 0},
                                                  {0, 0.5, 0},
                                                  {0, 0, 0.8},
                                                  {0.75, 0, 0.75},
                                                  {0, 0.625, 0.625},
                                                  {0.875, 0.4375, 0},
                                                  {0.5, 0.25, 0}}};
  return colours[static_cast<std::size_t>(std::max(pen - 1, 0)) % colours.size()];
}

}  // namespace mapsheet::render
