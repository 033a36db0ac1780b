#include "plotmap/run_plotter.h"

#include "plotmap/file_set.h"
#include "plotmap/plot_output.h"
#include "plotmap/posting_settings.h"
#include "plotmap/tick_marks.h"
#include "serial/serial_devices.h"
#include "textio/channels.h"
#include "textio/failure.h"
#include "textio/program.h"

namespace mapsheet::plotmap {
namespace {

using textio::ValueKind;

constexpr std::string_view minimum_latitude_prompt = "MINIMUM LATITUDE OF PLOT AREA (DD,MM,SS)= ";
constexpr std::string_view maximum_latitude_prompt = "MAXIMUM LATITUDE OF PLOT AREA (DD,MM,SS)= ";
constexpr std::string_view minimum_longitude_prompt = "MINIMUM LONGITUDE OF PLOT AREA (DD,MM,SS)= ";
constexpr std::string_view maximum_longitude_prompt = "MAXIMUM LONGITUDE OF PLOT AREA (DD,MM,SS)= ";
constexpr std::string_view scale_prompt = "ENTER MAP SCALE DESIRED ON PLOT(X,Y): ";
constexpr std::string_view interval_prompt = "ENTER TICK MARK INTERVAL(DD,MM,SS)? ";
constexpr std::string_view online_prompt = "SEND OUTPUT TO ONLINE PLOTTER (Y/N)?";
constexpr std::string_view plot_file_prompt = "ENTER DISK FILENAME: ";
constexpr std::string_view rotate_prompt = "ROTATE (Y/N)? ";
constexpr std::string_view another_file_prompt = "POST ANOTHER FILE ON SAME PLOT?(Y/N): ";
constexpr std::string_view change_parameters_prompt = "CHANGE PARAMETERS(Y/N)? ";

constexpr std::string_view plotter_port_use = "plotter";
constexpr std::string_view plotter_port = "COM1";

// A host that names a plotter port hears at once when it cannot be opened, not after the questions.
// Without the setting nothing is said: most runs write plot files and need no port.
void warn_if_plotter_port_unusable() {
  const serial::PortCheck check = serial::check_port(plotter_port);
  if (!check.configured || check.problem.empty()) return;
  for (const std::string& line : serial::port_problem_lines(plotter_port_use, check)) textio::put_item(textio::screen, line, true);
}

double ask_degrees(const Dialogue& dialogue, std::string_view prompt) {
  const auto parts = ask(dialogue, prompt, {ValueKind::double_, ValueKind::double_, ValueKind::double_});
  return degrees_of({std::get<double>(parts[0]), std::get<double>(parts[1]), std::get<double>(parts[2])});
}

// The output questions: the output kind, the plot file's name, and the set-up sequence.
PlotOutput open_plot_output(const Dialogue& dialogue) {
  if (!passes_no_test(ask_text(dialogue, online_prompt))) {
    textio::FailureStep step("online plotter set-up");
    try {
      return open_online_plotter();
    } catch (textio::UntrappedFailure& failure) {
      failure.note = serial::port_failure_note(plotter_port_use, plotter_port, failure.code);
      throw;
    }
  }
  const std::string name = ask_text(dialogue, plot_file_prompt);
  textio::FailureStep step("plot file set-up");
  // The answers file still being read is open on its channel: naming it fails with 55, untouched.
  return open_plot_file(name);
}

}  // namespace

PlotArea ask_plot_area(const Dialogue& dialogue) {
  PlotArea area;
  area.minimum_latitude = ask_degrees(dialogue, minimum_latitude_prompt);
  area.maximum_latitude = ask_degrees(dialogue, maximum_latitude_prompt);
  area.minimum_longitude = ask_degrees(dialogue, minimum_longitude_prompt);
  area.maximum_longitude = ask_degrees(dialogue, maximum_longitude_prompt);
  const auto scales = ask(dialogue, scale_prompt, {ValueKind::double_, ValueKind::double_});
  area.x_scale = std::get<double>(scales[0]);
  area.y_scale = std::get<double>(scales[1]);
  area.tick_interval = ask_degrees(dialogue, interval_prompt);
  return area;
}

bool run_plotter() {
  warn_if_plotter_port_unusable();
  const Dialogue dialogue = start_dialogue();
  const PlotArea area = ask_plot_area(dialogue);
  PlotGeometry geometry;
  {
    textio::FailureStep step("plot geometry");
    geometry = compute_geometry(area);
  }
  show_map_size(geometry);

  const PlotOutput output = open_plot_output(dialogue);
  {
    textio::FailureStep step("plot geometry");
    set_plot_offsets(geometry, output.kind);
  }
  {
    textio::FailureStep step("plot preamble");
    write_preamble(output);
  }
  const bool rotated = passes_yes_test(ask_text(dialogue, rotate_prompt));
  {
    textio::FailureStep step("plot window and tick marks");
    if (rotated) write_rotation(output);
    set_input_window(geometry);
    write_window(output, geometry);
    draw_tick_marks(output, geometry);
  }

  PostingSettings settings;
  bool ask_parameters = true;
  bool any_file_set_failed = false;
  for (;;) {
    if (ask_parameters) ask_parameter_block(dialogue, settings, output);
    if (run_file_set_block(dialogue, settings, geometry, output)) any_file_set_failed = true;
    // The questions that follow start on a clean bottom line.
    if (output.progress) end_progress(*output.progress);
    if (passes_no_test(ask_text(dialogue, another_file_prompt))) break;
    ask_parameters = passes_yes_test(ask_text(dialogue, change_parameters_prompt));
  }

  textio::FailureStep step("plot finish");
  finish_plot(output);
  if (output.tally) show_plot_file_summary(output.file_name, output.tally->instructions, geometry);
  end_dialogue(dialogue);
  return any_file_set_failed;
}

int run_plotmap_program() {
  bool any_file_set_failed = false;
  const int status = textio::run_program([&any_file_set_failed] { any_file_set_failed = run_plotter(); });
  return status == 0 && any_file_set_failed ? file_set_failed_status : status;
}

}  // namespace mapsheet::plotmap
