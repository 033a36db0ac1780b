// plot_render: draws an HP-GL plot file at true size as a PDF, SVG or PNG picture, for a plot on
// any printer or a look at one without a pen plotter; or writes it for a pen plotter of today, as
// a plotter SVG (vpype, saxi, AxiDraw) or as HP-GL/2.
//
//   plot_render [--paper NAME] [--dpi N] [--plotter-svg | --hpgl2] PLOT.PLT OUT
//
// Reads what plotmap writes to a plot file (CR LF line ends, end mark) or, as plotter_sim records
// it, to the online plotter (CR line ends). Exit status: 0 when the picture is written (the
// instructions not drawn and the malformed ones are listed on standard error), 2 for a bad command
// line, 1 when the plot file cannot be read or the picture cannot be written.

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mapsheet_version.h"
#include "render/cairo_drawing.h"
#include "render/hpgl_reader.h"
#include "render/page_layout.h"
#include "render/pdf_page.h"
#include "render/plotter_pages.h"
#include "render/replacement_file.h"
#include "render/svg_page.h"
#include "textio/program.h"
#include "textio/system_calls.h"
#include "tools/tool_options.h"

namespace mapsheet::tools {
namespace {

using render::PageFormat;

constexpr std::string_view program_name = "plot_render";
constexpr double default_dpi = 100;
constexpr double largest_dpi = 2400;
// Further problems past this number are folded into one count, so a badly damaged plot doesn't
// flood standard error.
constexpr std::size_t problems_shown = 10;
constexpr int written_status = 0;
constexpr int failed_status = 1;

// What is written: a picture, or a plot for a pen plotter.
enum class Output { picture, plotter_svg, hpgl2 };

struct Options {
  Output output = Output::picture;
  std::string plot;
  render::PageFile page;
  std::optional<render::Paper> paper;
  bool fit_paper = false;  // --paper fit: the smallest paper that holds the plot
};

const std::string help_text =
    "Draws an HP-GL plot file (plotmap's, or an online plot recorded by plotter_sim) at true size,\n"
    "1016 plotter units to the inch, so that a map printed at 100 % scale measures right. The kind\n"
    "of picture follows the output's name: .pdf, .svg or .png.\n"
    "  --paper NAME  the page size: " + render::known_paper_names() + ",\n"
    "                or WIDTHxHEIGHT in mm or in (\"210x297mm\", \"8.5x11in\"), or fit (the smallest\n"
    "                of those names that holds the plot); the plot is centred and the paper turned\n"
    "                to it. Without it the page is the plot's own size.\n"
    "  --dpi N       the PNG's resolution (default 100, at most 2400)\n"
    "  --plotter-svg an SVG for a pen plotter (vpype, saxi, AxiDraw) into OUT.svg: a layer per pen,\n"
    "                strokes only, dashes and fills drawn out, labels in a Hershey font, in mm\n"
    "  --hpgl2       the same pen paths as HP-GL/2, for cutters and plotters of that dialect\n"
    "Instructions it does not draw are listed on standard error, malformed ones by byte offset.\n"
    "Exit status: 0 when the picture is written, 1 when the plot file cannot be read or the picture\n"
    "cannot be written, 2 for a bad command line.\n";

const textio::CommandLine command_line{
    .name = program_name,
    .version = mapsheet::version,
    .operands = "[--paper NAME] [--dpi N] [--plotter-svg | --hpgl2] PLOT.PLT OUT.pdf|OUT.svg|OUT.png|OUT.plt",
    .help = help_text,
};

// Only ASCII capitals are folded, so "MAP.PDF" gives ".pdf" whatever the locale. A name without an
// extension, or one that is nothing but ".pdf", has an empty extension and yields no format.
std::optional<PageFormat> format_of(std::string_view path) {
  const std::string extension = std::filesystem::path(path).extension().string();
  std::string lower;
  for (const char c : extension) lower += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  if (lower == ".pdf") return PageFormat::pdf;
  if (lower == ".svg") return PageFormat::svg;
  if (lower == ".png") return PageFormat::png;
  return std::nullopt;
}

// Ends the process without unwinding, so destructors of the callers' locals do not run. It is
// called only while options are being parsed, before the plot is opened.
[[noreturn]] void usage_failure(const std::string& why) { std::exit(textio::report_usage_error(command_line, why)); }

Options parse_options(const ToolArguments& arguments) {
  Options options;
  options.page.png_dpi = default_dpi;
  for (const auto& [name, value] : arguments.options) {
    if (name == "--plotter-svg" || name == "--hpgl2") {
      const Output output = name == "--hpgl2" ? Output::hpgl2 : Output::plotter_svg;
      if (options.output != Output::picture && options.output != output) {
        usage_failure("--plotter-svg and --hpgl2 write different plots: give one");
      }
      options.output = output;
    } else if (name == "--paper") {
      const std::string paper(value);
      options.fit_paper = paper == "fit";
      options.paper = render::paper_named(paper);
      if (!options.paper && !options.fit_paper) usage_failure("no paper " + paper);
    } else {
      const std::optional<double> dpi = number_of<double>(value);
      if (!dpi || !(*dpi >= 1 && *dpi <= largest_dpi))
        usage_failure("--dpi takes a resolution from 1 to 2400, not " + std::string(value));
      options.page.png_dpi = *dpi;
    }
  }
  if (arguments.operands.size() != 2) usage_failure("a plot file and a picture to write are needed");
  options.plot = arguments.operands[0];
  options.page.path = arguments.operands[1];
  if (options.output == Output::hpgl2) return options;  // a plot file's name is the user's to choose
  const std::optional<PageFormat> format = format_of(options.page.path);
  if (options.output == Output::plotter_svg && format != PageFormat::svg) {
    usage_failure(options.page.path + ": the plotter SVG's name ends in .svg");
  }
  if (!format) usage_failure(options.page.path + ": the picture's name ends in .pdf, .svg or .png");
  options.page.format = *format;
  return options;
}

// The plot file, read in pieces through the system-call table; a failing read ends the stream and
// is remembered, so that a cut-off plot is not taken for the whole.
struct PlotFile {
  int fd = -1;
  int read_error = 0;
  bool seekable = false;
};

std::optional<PlotFile> open_plot_file(const std::string& path) {
  std::error_code error;
  if (std::filesystem::is_directory(path, error)) {
    std::cerr << program_name << ": cannot read " << path << ": it is a directory\n";
    return std::nullopt;
  }
  PlotFile file;
  file.fd = textio::retry_on_interrupt([&] { return textio::system_calls().open(path.c_str(), O_RDONLY, 0); });
  if (file.fd < 0) {
    std::cerr << program_name << ": cannot read " << path << ": " << std::strerror(errno) << "\n";
    return std::nullopt;
  }
  file.seekable = textio::system_calls().lseek(file.fd, 0, SEEK_CUR) >= 0;
  return file;
}

render::ByteSource source_of(PlotFile& file) {
  return [&file](char* buffer, std::size_t size) -> std::size_t {
    const ssize_t got = textio::retry_on_interrupt([&] { return textio::system_calls().read(file.fd, buffer, size); });
    if (got < 0) {
      file.read_error = errno;
      return 0;
    }
    return static_cast<std::size_t>(got);
  };
}

bool read_failed(const PlotFile& file, const std::string& path) {
  if (file.read_error == 0) return false;
  std::cerr << program_name << ": cannot read " << path << ": " << std::strerror(file.read_error) << "\n";
  return true;
}

// What was not drawn: the malformed instructions by byte offset, then the unknown ones by count.
void report_not_drawn(const std::string& plot, const render::Picture& picture) {
  // With 13 problems this prints the first 10 and the next step reports 3 more.
  for (std::size_t k = 0; k < picture.problems.size() && k < problems_shown; ++k) {
    std::cerr << program_name << ": " << plot << ", byte " << picture.problems[k].offset << ": "
              << picture.problems[k].text << "\n";
  }
  if (picture.problems.size() > problems_shown) {
    std::cerr << program_name << ": " << plot << ": " << picture.problems.size() - problems_shown
              << " more instructions ignored\n";
  }
  if (picture.skipped.empty()) return;
  std::cerr << program_name << ": " << plot << ": instructions skipped, not known to the renderer:";
  for (const auto& [mnemonic, count] : picture.skipped) std::cerr << " " << mnemonic << " (" << count << ")";
  std::cerr << "\n";
}

// The page for the plot's extent, on the paper asked for; nothing (told on standard error) when the
// plot does not fit on it.
std::optional<render::PageLayout> page_for(const render::Box& extent, const Options& options) {
  const std::optional<render::Paper> paper = options.fit_paper ? render::smallest_paper_for(extent) : options.paper;
  if (options.fit_paper && !paper) {
    std::fprintf(stderr, "%s: the plot is %.1f by %.1f mm, larger than every paper it knows\n", program_name.data(),
                 extent.width() / render::units_per_inch * render::mm_per_inch,
                 extent.height() / render::units_per_inch * render::mm_per_inch);
    return std::nullopt;
  }
  const std::optional<render::PageLayout> layout = render::lay_out_page(extent, paper);
  if (!layout) {
    std::fprintf(stderr, "%s: the plot is %.1f by %.1f mm and does not fit on %s (%.1f by %.1f mm)\n",
                 program_name.data(), extent.width() / render::units_per_inch * render::mm_per_inch,
                 extent.height() / render::units_per_inch * render::mm_per_inch, paper->name.c_str(),
                 paper->width_mm, paper->height_mm);
  }
  return layout;
}

// What a drawing run leaves: the page it was laid out on, or why it was not written.
struct Drawn {
  std::optional<render::PageLayout> layout;
  std::string why;  // the picture could not be written (told by the caller)
};

// A PDF or SVG page takes the marks as they are read and learns its size at the end: one pass.
template <typename Page>
Drawn draw_vector(PlotFile& file, const Options& options) {
  Page page(options.page.path);
  render::ExtentSum sum;
  const render::Picture plot = render::read_plot(source_of(file), [&](const render::Mark& mark, const render::Picture& so_far) {
    render::add_mark(sum, mark);
    page.take(mark, so_far);
  });
  if (read_failed(file, options.plot)) return {};
  report_not_drawn(options.plot, plot);
  Drawn drawn;
  drawn.layout = page_for(render::extent_with_windows(sum, plot), options);
  if (drawn.layout) drawn.why = page.finish(*drawn.layout);
  return drawn;
}

// A PNG's pixels need the page's size first: one pass for the extent, a second to draw. A plot
// that cannot be read twice (a pipe) is kept whole in memory instead.
Drawn draw_png(PlotFile& file, const Options& options) {
  std::string whole;
  const bool twice = file.seekable;
  if (!twice) {
    char buffer[1 << 16];
    const render::ByteSource source = source_of(file);
    for (std::size_t got; (got = source(buffer, sizeof buffer)) > 0;) whole.append(buffer, got);
    if (read_failed(file, options.plot)) return {};
  }
  const auto read = [&](const render::MarkSink& sink) {
    if (!twice) return render::read_plot(render::ByteSource([&whole, at = std::size_t{0}](char* buffer, std::size_t size) mutable {
      const std::size_t n = std::min(size, whole.size() - at);
      std::memcpy(buffer, whole.data() + at, n);
      at += n;
      return n;
    }), sink);
    return render::read_plot(source_of(file), sink);
  };
  render::ExtentSum sum;
  const render::Picture plot = read([&](const render::Mark& mark, const render::Picture&) { render::add_mark(sum, mark); });
  if (read_failed(file, options.plot)) return {};
  report_not_drawn(options.plot, plot);
  Drawn drawn;
  drawn.layout = page_for(render::extent_with_windows(sum, plot), options);
  if (!drawn.layout) return drawn;
  render::PngPage page(options.page.path, *drawn.layout, options.page.png_dpi);
  if (!page.failure().empty()) {
    drawn.why = page.failure();
    return drawn;
  }
  if (twice && textio::system_calls().lseek(file.fd, 0, SEEK_SET) < 0) {
    file.read_error = errno;
    read_failed(file, options.plot);
    return {};
  }
  read([&](const render::Mark& mark, const render::Picture& so_far) { page.take(mark, so_far); });
  if (read_failed(file, options.plot)) return {};
  drawn.why = page.finish();
  return drawn;
}

int run(int argc, char** argv) {
  const ToolArguments arguments =
      read_tool_arguments(argc, argv, command_line, {"--paper", "--dpi"}, {"--plotter-svg", "--hpgl2"});
  if (arguments.finished) return *arguments.finished;
  const Options options = parse_options(arguments);
  render::remove_unfinished_picture_on_signals();
  std::optional<PlotFile> file = open_plot_file(options.plot);
  if (!file) return failed_status;
  Drawn drawn;
  if (options.output == Output::plotter_svg) {
    drawn = draw_vector<render::PlotterSvgPage>(*file, options);
  } else if (options.output == Output::hpgl2) {
    drawn = draw_vector<render::Hpgl2Page>(*file, options);
  } else {
    switch (options.page.format) {
      case PageFormat::pdf: drawn = draw_vector<render::PdfPage>(*file, options); break;
      case PageFormat::svg: drawn = draw_vector<render::SvgPage>(*file, options); break;
      case PageFormat::png: drawn = draw_png(*file, options); break;
    }
  }
  textio::system_calls().close(file->fd);
  render::release_font_caches();
  if (!drawn.layout) return failed_status;
  if (!drawn.why.empty()) {
    std::cerr << program_name << ": cannot write " << options.page.path << ": " << drawn.why << "\n";
    return failed_status;
  }
  const render::PageLayout& layout = *drawn.layout;
  std::printf("%s: %.2f by %.2f in (%.1f by %.1f mm)", options.page.path.c_str(), layout.width_in, layout.height_in,
              layout.width_in * render::mm_per_inch, layout.height_in * render::mm_per_inch);
  if (options.output == Output::picture && options.page.format == PageFormat::png) {
    const render::PixelSize pixels = render::png_size(layout, options.page.png_dpi);
    std::printf(", %.0f by %.0f pixels at %g dpi\n", pixels.width, pixels.height, options.page.png_dpi);
  } else {
    std::printf(" at true size\n");
  }
  return written_status;
}

}  // namespace
}  // namespace mapsheet::tools

int main(int argc, char** argv) { return mapsheet::tools::run(argc, argv); }
