#include "digitize/prepare_sheet.h"

#include <array>
#include <variant>
#include <vector>

#include "digitize/corner_file.h"
#include "records/corner_plausibility.h"
#include "digitize/record_files.h"
#include "records/corner_line.h"
#include "records/dms.h"
#include "textio/channels.h"
#include "textio/console.h"
#include "textio/failure.h"

namespace mapsheet::digitize {

using records::corner_refusal;
using records::first_corner_refusal;

namespace {

using textio::ValueKind;

constexpr std::string_view new_files_answer = "Y";
constexpr std::string_view reload_corners_answer = "N";
constexpr std::string_view filename_log_heading = "FILENAME = ";
constexpr std::string_view corner_entry_format = "DD,MM,SS,DDD,MM,SS";
constexpr std::string_view corner_log_gap = " ";  // one more blank between the numbers of a corner
constexpr std::array<ValueKind, 6> typed_corner_kinds{ValueKind::double_, ValueKind::double_, ValueKind::double_,
                                                      ValueKind::double_, ValueKind::double_, ValueKind::double_};

std::string ask_text(std::string_view prompt) {
  std::vector<textio::Value> values = textio::ask_line(prompt, false, {ValueKind::text});
  return std::get<std::string>(std::move(values[0]));
}

void log_typed_corner(Corner corner, const std::vector<textio::Value>& numbers) {
  const std::string heading = corner_log_heading(corner);
  textio::put_item(textio::printer, heading);
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    textio::put_item(textio::printer, std::get<double>(numbers[i]));
    if (i + 1 < numbers.size()) textio::put_item(textio::printer, corner_log_gap);
  }
  textio::end_line(textio::printer);
}

// One corner typed as degrees, minutes and seconds of latitude and longitude, asked again until it
// is plausible after the corners before it; then logged and saved to the open corner file. A
// refused entry leaves no trace in either.
geodesy::GeoPoint enter_corner(const ControlCorners& earlier, Corner corner) {
  const std::string request = "ENTER LAT/LON OF " + std::string(corner_names[corner]) + " CORNER";
  for (;;) {
    textio::put_item(textio::screen, request, true);
    textio::put_item(textio::screen, corner_entry_format, true);
    const std::vector<textio::Value> numbers = textio::ask_line("", true, typed_corner_kinds);
    auto number = [&numbers](std::size_t i) { return std::get<double>(numbers[i]); };
    const geodesy::GeoPoint position{records::dms_to_degrees(number(0), number(1), number(2)),
                                     records::dms_to_degrees(number(3), number(4), number(5))};
    if (const auto refusal = corner_refusal(earlier, corner, position)) {
      textio::put_item(textio::screen, refusal->line, true);
      // The mistake may be in the earlier corner, which this dialogue does not ask for again: say
      // how to type it anew, or the operator is held at a question no right answer passes.
      if (refusal->earlier_corner)
        textio::put_item(textio::screen,
                         "IF THE " + std::string(corner_names[*refusal->earlier_corner]) +
                             " CORNER WAS TYPED WRONG, PRESS CTRL-C AND RUN DIGITIZE AGAIN",
                         true);
      continue;
    }
    log_typed_corner(corner, numbers);
    records::write_corner_line(corner_file_channel, position.latitude, position.longitude);
    return position;
  }
}

ControlCorners enter_corners(const std::string& base_name, const std::string& corner_file) {
  textio::FailureStep step("entering the corners");
  // Replaced whole once all four corners are typed: a run that ends before keeps the old file.
  textio::open_channel(corner_file_channel, corner_file, textio::OpenMode::replace);
  textio::put_line(textio::printer, {filename_log_heading, std::string_view(base_name)});
  ControlCorners corners{};
  for (int corner = northwest; corner <= northeast; ++corner)
    corners[corner] = enter_corner(corners, static_cast<Corner>(corner));
  // The corners belong with the records of this sheet: kept through a power cut as well.
  textio::commit_channel(corner_file_channel);
  return corners;
}

}  // namespace

std::string fold_new_file_answer(std::string answer) {
  if (answer == "y") return "Y";
  if (answer == "n") return "N";
  return answer;
}

std::string corner_log_heading(Corner corner) {
  return std::string(corner_names[corner]) + " CORNER LAT/LON = ";
}

PreparedSheet prepare_sheet() {
  PreparedSheet sheet;
  sheet.base_name = ask_text(base_name_prompt);
  const RecordFileNames names = record_file_names(sheet.base_name);
  const std::string answer = fold_new_file_answer(ask_text(new_file_prompt));

  // Two separate tests of the answer: only "Y" starts new record files, only "N" reloads the
  // corners; any other answer appends to the records and takes the corners anew.
  {
    textio::FailureStep step("opening the record files");
    open_record_files(names, answer == new_files_answer);
  }
  sheet.point_file = point_file_channel;
  sheet.outline_file = outline_file_channel;

  if (answer == reload_corners_answer) {
    textio::FailureStep step("reading the corner file");
    sheet.corners = read_corner_file(corner_file_channel, names.corner_file);
    // Corners no sheet can have end the run here, before the tablet is opened and used for nothing.
    if (const auto refusal = first_corner_refusal(sheet.corners))
      textio::raise_failure_with_note(textio::failure_codes::illegal_function_call, *refusal);
  } else {
    sheet.corners = enter_corners(sheet.base_name, names.corner_file);
    sheet.corner_file_written = true;
  }
  return sheet;
}

}  // namespace mapsheet::digitize
