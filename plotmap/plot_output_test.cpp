#include "plotmap/plot_output.h"

#include <gtest/gtest.h>

#include <string>

#include "plotmap/tick_marks.h"
#include "testing/failure_of.h"
#include "testing/temp_dir.h"
#include "testing/text_bytes.h"
#include "textio/failure.h"

namespace mapsheet::plotmap {
namespace {

using testing::ScopedChdir;
using testing::TempDir;

PlotGeometry ten_by_eight(OutputKind kind) {
  PlotGeometry geometry;
  geometry.width_inches = 10;
  geometry.height_inches = 8;
  set_plot_offsets(geometry, kind);
  set_input_window(geometry);
  return geometry;
}

class PlotOutputTest : public ::testing::Test {
 protected:
  void SetUp() override { textio::reset_failure_state(); }
  void TearDown() override { textio::close_all_channels(); }
  TempDir dir;
  ScopedChdir in_dir{dir.path()};
};

TEST_F(PlotOutputTest, plot_file_holds_set_up_preamble_window_tick_and_finish) {
  const PlotOutput output = open_plot_file("PLOT.PLT");
  EXPECT_EQ(output.kind, OutputKind::plot_file);
  write_preamble(output);
  write_rotation(output);
  write_window(output, ten_by_eight(OutputKind::plot_file));
  draw_tick_mark(output, {1234, 5678});
  write_label_size(output, 0.2f, 0.3f);
  write_pen_line(output, 2);
  finish_plot(output);
  EXPECT_EQ(testing::read_file(dir.file("PLOT.PLT")),
            testing::closed_text("\x1b.I120;;17:\n"
                         "\x1b.N;19:\n"
                         "\x1b.M50:\n"
                         "IN;SP1;\n"
                         "DT\b;\n"
                         "RO 90;\n"
                         "IP;IW -5180 ,-4164  5080 ,  4064  ;\n"
                         "LT ;\n"
                         "PU;PA  1234 , 5678 ;PR;\n"
                         "PD\n"
                         "0, 50 ,\n"
                         "0,-100 ,\n"
                         "0, 50 ,\n"
                         "-50 ,0,\n"
                         " 100 ,0,\n"
                         "-50 ,0;PU;\n"
                         "PU;\n"
                         "SI .2 , .3 ;\n"
                         "PU;LT;SP 2  ;\n"
                         "SP0 ;\n"));
}

TEST_F(PlotOutputTest, online_window_line_for_ten_by_eight_inches) {
  const PlotOutput output = open_plot_file("WINDOW.PLT");
  write_window(output, ten_by_eight(OutputKind::online_plotter));
  textio::close_channel(output.channel);
  EXPECT_EQ(testing::read_file(dir.file("WINDOW.PLT")), testing::closed_text("\x1b.I120;;17:\n\x1b.N;19:\n\x1b.M50:\n"
                                                                      "IP;IW  80 , 320  10340 ,  8548  ;\nLT ;\n"));
}

TEST_F(PlotOutputTest, a_plot_file_that_cannot_be_made_is_untrapped) {
  struct Case {
    const char* name;
    int code;
  } cases[] = {{"TOOLONGNAME.PLT", textio::failure_codes::bad_file_number},
               {".PLT", textio::failure_codes::bad_file_number}};
  for (const Case& c : cases) EXPECT_FAILURE(open_plot_file(c.name), c.code) << c.name;
}

}  // namespace
}  // namespace mapsheet::plotmap
