#include "render/pdf_page.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <sys/wait.h>

#include "render/cairo_drawing.h"
#include "render/hpgl_reader.h"
#include "testing/temp_dir.h"

namespace mapsheet::render {
namespace {

struct Ran {
  int status = -1;
  std::string output;  // standard output and error together
};

Ran run(const std::string& command) {
  Ran ran;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return ran;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) ran.output.append(buffer, n);
  const int status = pclose(pipe);
  ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return ran;
}

bool installed(const char* program) { return run(std::string("command -v ") + program).status == 0; }

// Every PDF the renderer writes opens in poppler, mupdf and ghostscript without a word from any
// of them, and passes qpdf's check of its structure and streams: the fixture's strokes, fills,
// circles, dashes, window and labels; labels with the characters a PDF string must escape and bytes
// beyond ASCII; and a plot of nothing.
TEST(pdf_page, opens_in_every_viewer_without_a_warning) {
  for (const char* program : {"qpdf", "pdfinfo", "pdftocairo", "mutool", "gs"}) {
    if (!installed(program)) GTEST_SKIP() << program << " is not installed (make test installs it)";
  }
  const std::string plots[] = {
      testing::read_file(std::string(RENDER_TOOLS_TESTDATA) + "/views.plt"),
      "IN;SP3;PA 0,0;LBa (b) c\\\\d \xe9\x03SP5;LT2;PD 500,500;CI 40;",
      "IN;",
  };
  for (const std::string& plot : plots) {
    SCOPED_TRACE(plot.substr(0, 40));
    const Picture picture = read_plot(plot);
    testing::TempDir dir;
    const std::string pdf = dir.file("plot.pdf");
    ASSERT_EQ(draw_page(picture, *lay_out_page(plot_extent(picture), std::nullopt), {pdf, PageFormat::pdf}), "");
    const Ran check = run("qpdf --check '" + pdf + "'");
    EXPECT_EQ(check.status, 0) << check.output;
    EXPECT_NE(check.output.find("No syntax or stream encoding errors"), std::string::npos) << check.output;
    for (const std::string& viewer :
         {"pdfinfo '" + pdf + "' > /dev/null", "pdftocairo -png -r 20 '" + pdf + "' '" + dir.file("page") + "'",
          // -N: Debian's mupdf is built without colour management, and says so of every file.
          "mutool draw -q -N -r 20 -o '" + dir.file("mupdf.png") + "' '" + pdf + "'",
          "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=nullpage '" + pdf + "'"}) {
      const Ran opened = run(viewer);
      EXPECT_EQ(opened.status, 0) << viewer << "\n" << opened.output;
      EXPECT_EQ(opened.output, "") << viewer;
    }
  }
}

}  // namespace
}  // namespace mapsheet::render
