#pragma once
// For tests: the example sheet's four corners as an operator types them in the opening dialogue,
// and what they become in the corner file and the printer log.

#include <string>

#include "testing/text_bytes.h"

namespace mapsheet::digitize::test {

// The answers to the four corner questions, northwest, southwest, southeast, northeast.
inline const std::string typed_corners =
    "40,7,30,105,7,30\n"
    "40,0,0,105,7,30\n"
    "40,0,0,105,0,0\n"
    "40,7,30,105,0,0\n";

// The corner file they are saved as.
inline const std::string typed_corners_file =
    testing::closed_text(" 40.125  105.125 \n 40  105.125 \n 40  105 \n 40.125  105 \n");

// The printer log of the opening for a sheet of base name `base_name` with these corners.
inline std::string typed_corners_log(const std::string& base_name) {
  return testing::crlf("FILENAME = " + base_name +
                       "\n"
                       "NORTHWEST CORNER LAT/LON =  40   7   30   105   7   30 \n"
                       "SOUTHWEST CORNER LAT/LON =  40   0   0   105   7   30 \n"
                       "SOUTHEAST CORNER LAT/LON =  40   0   0   105   0   0 \n"
                       "NORTHEAST CORNER LAT/LON =  40   7   30   105   0   0 \n");
}

}  // namespace mapsheet::digitize::test
