#include "plotmap/symbols.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/temp_dir.h"
#include "testing/text_bytes.h"
#include "textio/channels.h"
#include "textio/failure.h"

namespace mapsheet::plotmap {
namespace {

// Expected lines are written with "·" for a blank and "/" between lines, as the plotter sees them.
std::string readable(std::string text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text.compare(i, 2, "\u00b7") == 0) {
      out += ' ';
      ++i;
    } else if (text[i] == '/') {
      out += "\r\n";
    } else {
      out += text[i];
    }
  }
  return out + "\r\n";
}

struct SymbolCase {
  std::int16_t code;
  std::int16_t size;
  const char* lines;  // after the position line
  int failure = 0;    // raised after the lines
};

constexpr const char* position_line = "PU;PA··1234·,·5678·;PR;";

TEST(draw_symbol, writes_the_position_the_shape_and_pen_up) {
  const SymbolCase cases[] = {
      {1, 25, "PD/0,·13·,/0,-25·,/0,·13·,/-13·,0,/·25·,0,/-13·,0;PU;/PU;"},
      {1, 100, "PD/0,·50·,/0,-100·,/0,·50·,/-50·,0,/·100·,0,/-50·,0;PU;/PU;"},
      {2, 25, "PM0;CI·13·,5;PM2;FT1,50,0;FP;EP;/PU;"},
      {3, 25, "PM0;PU·13·,0;PD0,·13·,-25·,0,/0,-25·,·25·,0,0,·13·;PM2;FT1,50,0;FP;EP;/PU;"},
      {4, 100, "PM0;PU·40·0,/PD-40·,·50·,/-40·,-50·,/·40·,-50·,/·40·,·50·;PM2;FT1,50,0;FP;EP;/PU;"},
      {4, 25, "PM0;PU·10·0,/PD-10·,·13·,/-10·,-13·,/·10·,-13·,/·10·,·13·;PM2;FT1,50,0;FP;EP;/PU;"},
      {5, 25, "PM0;PU·0,·13·;/PD-13·,-25·,/·25·,0,/-13·,·25·;PM2;FT1,50,0;FP;EP;/PU;"},
      {6, 25, "CI·13·,5;/PU;"},
      {7, 100, "PM0;PU·50·,0;PD0,·50·,-100·,0,/0,-100·,·100·,0,0,·50·;PU;PM2;EP;/PU;"},
      {8, 25, "PM0;PU·10·0,/PD-10·,·13·,/-10·,-13·,/·10·,-13·,/·10·,·13·;PU;PM2;EP;/PU;"},
      {9, 100, "PM0;PU·0,·50·;/PD-50·,-100·,/·100·,0,/-50·,·100·;PU;PM2;EP;/PU;"},
      {10, 100, "PU·-50·,·50·;/PD··100·,-100·;/PU·-100·,0;/PD··100·,·100·;/PU;"},
      {10, 25, "PU·-13·,·13·;/PD··25·,-25·;/PU·-25·,0;/PD··25·,·25·;/PU;"},
      {0, 25, "PU;"},
      {11, 25, "PU;"},
      {255, 25, "PU;"},
      // Codes beyond 0 to 255 fail after the position line.
      {-1, 25, "", textio::failure_codes::illegal_function_call},
      {256, 25, "", textio::failure_codes::illegal_function_call},
      // The largest sizes: the diamond's 2 S does not overflow; -S of -32768 cannot be written.
      {4, 32767, "PM0;PU·13107·0,/PD-13107·,·16384·,/-13107·,-16384·,/·13107·,-16384·,/·13107·,·16384·;"
                 "PM2;FT1,50,0;FP;EP;/PU;"},
      {1, -32768, "PD/0,-16384·,", textio::failure_codes::overflow},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "code " << c.code << " size " << c.size);
    textio::reset_failure_state();
    testing::TempDir dir;
    testing::ScopedChdir in_dir(dir.path());
    const PlotOutput output = open_plot_file("SYMBOL.PLT");
    int failure = 0;
    try {
      draw_symbol(output, c.code, c.size, {1234, 5678});
    } catch (const textio::UntrappedFailure& raised) {
      failure = raised.code;
    }
    textio::close_channel(output.channel);
    const std::string plot = testing::text_of(testing::read_file(dir.file("SYMBOL.PLT")));
    const std::string set_up = "\x1b.I120;;17:\r\n\x1b.N;19:\r\n\x1b.M50:\r\n";
    ASSERT_EQ(plot.substr(0, set_up.size()), set_up);
    const std::string lines = *c.lines ? std::string("/") + c.lines : "";
    EXPECT_EQ(plot.substr(set_up.size()), readable(position_line + lines));
    EXPECT_EQ(failure, c.failure);
  }
}

TEST(symbol_dimensions, round_halves_away_from_zero_at_every_size) {
  const struct {
    std::int16_t size, half, two_fifths;
  } cases[] = {{25, 13, 10},  {100, 50, 40},   {-25, -13, -10},          {1, 1, 0},
               {3, 2, 1},     {0, 0, 0},       {32767, 16384, 13107},    {-32768, -16384, -13107}};
  for (const auto& c : cases) {
    const SymbolDimensions d = symbol_dimensions(c.size);
    EXPECT_EQ(d.half, c.half) << c.size;
    EXPECT_EQ(d.two_fifths, c.two_fifths) << c.size;
  }
}

}  // namespace
}  // namespace mapsheet::plotmap
