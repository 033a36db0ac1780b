#include "render/hpgl_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>

#include "testing/temp_dir.h"

namespace mapsheet::render {
namespace {

std::string number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

// The picture in a line per mark, for tables of expectations: "stroke 1 w0 [86.3 37]: 0,0 10,0",
// "fill 2: 0,0 5,5 | circle 3,3 r25", "label 2 at -200,200 h120 p120: 4521"; then the skipped
// instructions and the problems with their offsets.
std::string describe(const Picture& picture) {
  std::string text;
  for (const Mark& mark : picture.marks) {
    static constexpr const char* kinds[] = {"stroke", "fill", "label"};
    text += kinds[static_cast<int>(mark.kind)];
    text.append(" ").append(std::to_string(mark.pen));
    if (mark.window != no_window) text += " w" + std::to_string(mark.window);
    if (mark.dots_only) text += " dots";
    if (!mark.dashes.empty()) {
      text += " [";
      for (const double dash : mark.dashes) text.append(text.back() == '[' ? "" : " ").append(number(dash));
      text += "]";
    }
    if (mark.kind == MarkKind::label) {
      text += " at " + number(mark.at.x) + "," + number(mark.at.y) + " h" + number(mark.cap_height) + " p" +
              number(mark.pitch) + ": " + mark.text;
    } else {
      text += ":";
      for (std::size_t k = 0; k < mark.parts.size(); ++k) {
        const Subpath& part = mark.parts[k];
        if (k > 0) text += " |";
        if (part.circle_radius > 0) text += " circle";
        for (const Point& p : part.points) text.append(" ").append(number(p.x)).append(",").append(number(p.y));
        if (part.circle_radius > 0) text.append(" r").append(number(part.circle_radius));
      }
    }
    text += "\n";
  }
  for (const auto& [mnemonic, count] : picture.skipped)
    text.append("skipped ").append(mnemonic).append(" ").append(std::to_string(count)).append("\n");
  for (const Problem& problem : picture.problems)
    text.append("@").append(std::to_string(problem.offset)).append(" ").append(problem.text).append("\n");
  return text;
}

struct StreamCase {
  const char* what;
  std::string stream;
  std::string expected;
};

TEST(read_plot, draws_the_instructions_plotmap_writes) {
  const StreamCase cases[] = {
      {"no pen chosen yet: nothing is drawn", "PA0,0;PD100,0;PU;", ""},
      {"absolute moves, one stroke while the pen stays down", "IN;SP1;PA0,0;PD100,0,100,100;PA0,100;PU;",
       "stroke 1: 0,0 100,0 100,100 0,100\n"},
      {"a tick: one PD whose parameters run over the line ends of a plot file",
       "SP1;PU;PA 10 , 10 ;PR;\r\nPD\r\n0, 50 ,\r\n0,-100 ,\r\n0, 50 ,\r\n-50 ,0,\r\n 100 ,0,\r\n-50 ,0;PU;\r\n",
       "stroke 1: 10,10 10,60 10,-40 10,10 -40,10 60,10 10,10\n"},
      {"the same with the online plotter's CR line ends",
       "SP1;PU;PA 10 , 10 ;PR;\rPD\r0, 50 ,\r0,-100 ,\r0, 50 ,\r-50 ,0,\r 100 ,0,\r-50 ,0;PU;\r",
       "stroke 1: 10,10 10,60 10,-40 10,10 -40,10 60,10 10,10\n"},
      {"a filled square: the fill takes every point, the edge the pen-down sides only",
       "SP2;PU;PA 0,0;PR;PM0;PU 50 ,0;PD0, 50 ,-100 ,0,\r\n0,-100 , 100 ,0,0, 50 ;PM2;FT1,50,0;FP;EP;",
       "fill 2: 0,0 50,0 50,50 -50,50 -50,-50 50,-50 50,0\n"
       "stroke 2: 50,0 50,50 -50,50 -50,-50 50,-50 50,0\n"},
      {"an edged diamond: the pen lifted before the polygon closes",
       "SP2;PA0,0;PR;PM0;PU 40 0,\r\nPD-40 , 50 ,\r\n-40 ,-50 ,\r\n 40 ,-50 ,\r\n 40 , 50 ;PU;PM2;EP;",
       "stroke 2: 40,0 0,50 -40,0 0,-50 40,0\n"},
      {"a filled circle and an open one; the pen stays at the centre",
       "SP3;PA 300,-400;PR;PM0;CI 25 ,5;PM2;FT1,50,0;FP;EP;CI 20 ,5;PD10,0;",
       "fill 3: circle 300,-400 r25\nstroke 3: circle 300,-400 r25\nstroke 3: circle 300,-400 r20\n"
       "stroke 3: 300,-400 310,-400\n"},
      {"a label with the preamble's BS terminator, in the size SI gives",
       "IN;SP2;DT\b;SI .2 , .3 ;PU ; PA -200  , 200  ;LB4521\b\r\nPU ;PD 0,0;",
       "label 2 at -200,200 h120 p120: 4521\nstroke 2: 280,200 0,0\n"},
      {"ETX ends labels until DT; CR and LF inside a label start a new line", "SP1;PA0,0;LBab\r\ncd\x03",
       "label 1 at 0,0 h108 p114: ab\nlabel 1 at 0,-216 h108 p114: cd\n"},
      {"IN brings back the ETX terminator", "SP1;DT#;IN;LBa#b\x03", "label 1 at 0,0 h108 p114: a#b\n"},
      {"an outline in line type 3 at 1 %: dashes of the window's diagonal, on over every side",
       "SP2;IP;IW -900 ,-700  900 ,  700  ;LT 3 , 1 ;VS3;CV1,500;PU;PA  100 ,  100  ;\r\n"
       "PD ; PA  500 , 150  ;\r\nPD ; PA  400 , 500  ;\r\nVS15;CV 0;PU;LT;PD;PA 0,0;",
       "stroke 2 w0 [86.2564 36.967]: 100,100 500,150 400,500\nstroke 2 w0: 400,500 0,0\n"},
      {"line type 0 dots each point; a pattern's length follows an A-size sheet without a window",
       "SP1;LT0;PD0,0,10,0;LT2;PD20,0;", "stroke 1 dots: 0,0 0,0 10,0\nstroke 1 [246.447 246.447]: 10,0 20,0\n"},
      {"the pen put away draws nothing; SP0 then SP1 draws again", "SP1;SP0 ;PD100,0;SP1;PD0,0;PU;",
       "stroke 1: 100,0 0,0\n"},
      {"bytes after the end mark are not part of the plot", "SP1;PA0,0;PD1,1;\x1aPD100,100;", "stroke 1: 0,0 1,1\n"},
      {"the device-control sequences of both kinds of output are taken",
       "\x1b.I120;;17:\r\n\x1b.N;19:\r\n\x1b.M50:\r\n\x1b.T6022;1778;0;0;5000:\x1b.L\r\x1b.@6000:\rIN;SP1;PD;", "stroke 1: 0,0\n"},
  };
  for (const StreamCase& c : cases) EXPECT_EQ(describe(read_plot(c.stream)), c.expected) << c.what;
}

TEST(read_plot, counts_what_it_does_not_know_and_tells_malformed_instructions_by_offset) {
  const StreamCase cases[] = {
      {"an instruction plotmap never writes is skipped, not guessed", "SP1;XX1,2;SC0,100,0,100;sc;PD5,5;",
       "stroke 1: 0,0 5,5\nskipped SC 2\nskipped XX 1\n"},
      {"an unknown device-control sequence", "\x1b.Z\x1b.(;", "skipped ESC.( 1\nskipped ESC.Z 1\n"},
      {"a letter where a number belongs", "SP1;PA 1,x;PD 2,2;", "stroke 1: 0,0 2,2\n@9 PA: a number expected, found 'x', instruction ignored\n"},
      {"a sign without a number", "SP1;PA +-5,1;PD 2,2;",
       "stroke 1: 0,0 2,2\n@7 PA: a number expected, found '+', instruction ignored\n"},
      {"an odd number of coordinates", "SP1;PD 2,2,3;",
       "@4 PD: 3 parameters, not a multiple of 2, instruction ignored\n"},
      {"a parameter beyond the plotter's range", "SP1;PD 2000000000,0;",
       "@4 PD: a parameter beyond the plotter's range, instruction ignored\n"},
      {"not a number: -nan is refused, inf is PD alone and then IN", "SP1;PD -nan,0;PD inf,0;",
       "stroke 1: 0,0\n@4 PD: a parameter beyond the plotter's range, instruction ignored\n"
       "@19 IN: a number expected, found 'f', instruction ignored\n"},
      {"a label that never ends", "SP1;LBabc", "@4 LB: label without its terminator byte 3, instruction ignored\n"},
      {"bytes that begin no instruction", "SP1;\x01\x02 #;P",
       "@4 no instruction begins with byte 1, instruction ignored\n@7 no instruction begins with '#', instruction ignored\n"
       "@9 no instruction begins with 'P', instruction ignored\n"},
      {"ESC without its point", "\x1bX", "@0 ESC not followed by '.' and an instruction, instruction ignored\n"
       "@1 no instruction begins with 'X', instruction ignored\n"},
      {"a line type the plotter does not have", "SP1;LT 9;PD1,1;LT;",
       "stroke 1: 0,0 1,1\n@4 LT: no line type 9 with a pattern of that length, instruction ignored\n"},
  };
  for (const StreamCase& c : cases) EXPECT_EQ(describe(read_plot(c.stream)), c.expected) << c.what;
}

TEST(read_plot, a_plot_file_and_the_online_stream_of_the_same_plot_give_one_picture) {
  const std::string data = RENDER_TOOLS_TESTDATA;
  const Picture file = read_plot(testing::read_file(data + "/views.plt"));
  const Picture online = read_plot(testing::read_file(data + "/views_cr.plt"));
  EXPECT_EQ(describe(file), describe(online));
  EXPECT_EQ(file.rotation, 90);
  EXPECT_EQ(file.skipped.at("XX"), 1u);
  EXPECT_TRUE(file.problems.empty()) << describe(file);
}

// The plot read in pieces of every size from one byte up, each mark handed on as it is finished:
// the same marks, windows, counts and problems (with their offsets) as the plot read whole, even
// where a piece ends inside a number, a label or a device-control sequence, or on an end mark; and
// a long plot from a source that fills every read, as a file does, while the buffer grows.
TEST(read_plot, read_in_pieces_gives_the_picture_read_whole) {
  const std::string data = RENDER_TOOLS_TESTDATA;
  std::string long_plot = "IN;SP1;";
  for (int i = 0; i < 8000; ++i) long_plot += "PU" + std::to_string(i) + ",20;PD" + std::to_string(i + 7) + ",900;LBx\x03";
  const std::string streams[] = {
      long_plot,
      testing::read_file(data + "/views.plt"),
      testing::read_file(data + "/views_cr.plt"),
      testing::read_file(data + "/garbage.plt"),
      "IN;SP1;DT#;PA 123456,-7890;PD 1.5,2.25,-3;LBa\rb#DT;LBc\x03\x1b.I120;;17:\x1b.Z PA1;\x1aPD9,9;",
      "SP1;PD 1,1;\x1bX;LBno end",
  };
  for (const std::string& stream : streams) {
    const std::string whole = describe(read_plot(stream));
    for (const std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{5}, std::size_t{8},
                                     std::size_t{13}, std::size_t{64}, std::size_t{4096}, SIZE_MAX}) {
      Picture streamed;
      std::size_t at = 0;
      const ByteSource source = [&](char* buffer, std::size_t size) {
        const std::size_t n = std::min({piece, size, stream.size() - at});
        std::copy_n(stream.data() + at, n, buffer);
        at += n;
        return n;
      };
      Picture plot = read_plot(source, [&](const Mark& mark, const Picture&) { streamed.marks.push_back(mark); });
      plot.marks = std::move(streamed.marks);
      EXPECT_EQ(describe(plot), whole) << "pieces of " << piece << " bytes of " << stream.substr(0, 40);
      EXPECT_EQ(plot.instructions, read_plot(stream).instructions);
      EXPECT_EQ(plot.windows.size(), read_plot(stream).windows.size());
    }
  }
}

TEST(plot_extent, covers_the_windows_and_what_no_window_clips) {
  const Picture picture = read_plot("IN;SP1;IW 0,0,1000,500;PA 0,0;PD 5000,5000;PU;IW;PA 100,100;PD -200,300;CI 50;");
  const Box extent = plot_extent(picture);
  EXPECT_EQ(extent.min_x, -250);
  EXPECT_EQ(extent.min_y, 0);
  EXPECT_EQ(extent.max_x, 1000);
  EXPECT_EQ(extent.max_y, 500);
  const Box none = plot_extent(read_plot("IN;"));
  EXPECT_EQ(none.width(), 0);
  EXPECT_EQ(none.height(), 0);
}

}  // namespace
}  // namespace mapsheet::render
