#include "gis/sheet_files.h"

#include <variant>

#include "gis/vsi_file.h"
#include "records/corner_plausibility.h"
#include "records/record_text.h"
#include "textio/failure.h"

namespace mapsheet::gis {

CornerFileReading read_corner_file(const std::string& path) {
  CornerFileReading reading;
  try {
    VsiFile file(path);
    reading.found = true;
    records::RecordText text(file);
    // Each line latitude then longitude, as digitize reads them: blanks end a number.
    records::ControlCorners corners{};
    for (geodesy::GeoPoint& corner : corners) {
      const double latitude = std::get<double>(textio::read_field(text, textio::ValueKind::double_));
      const double longitude = std::get<double>(textio::read_field(text, textio::ValueKind::double_));
      corner = {latitude, longitude};
    }
    if (std::optional<std::string> refusal = records::first_corner_refusal(corners)) {
      reading.refusal = *refusal;
      return reading;
    }
    reading.corners = corners;
  } catch (const textio::UntrappedFailure& failure) {
    if (failure.code == textio::failure_codes::file_not_found && !reading.found) return {};
    reading.found = true;
    reading.refusal = failure.code == textio::failure_codes::input_past_end
                          ? "fewer than four corner lines"
                          : std::string(textio::failure_message(failure.code));
  }
  return reading;
}

}  // namespace mapsheet::gis
