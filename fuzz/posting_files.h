#pragma once
// The record files and answers the plotmap fuzz targets run with when they fuzz another of the
// three files: a sheet of 38 29 to 38 36 N, 77 13 to 77 20 W with outlines and WF numbers wanted.
// LF line ends (testing::crlf makes them a text file's).

#include <string_view>

namespace mapsheet::fuzz {

inline constexpr std::string_view posting_answers =
    "38,29,0\n38,36,0\n77,13,0\n77,20,0\n24000,24000\n1,0,0\nN\nPLOT.PLT\nN\n.2,.3\n40\n"
    "POINTS.PTS\nAREAS.SAF\nY\nY\n1,3,2\nY\nN\nPOINTS.PTS\nAREAS.SAF\nN\nY\n2,0,7\nN\n";

// The first file set of posting_answers alone (outlines wanted), for a target that fuzzes the
// area records: the second set draws no outline, so it would only add the same fixed work to
// every execution.
inline constexpr std::string_view outline_answers =
    "38,29,0\n38,36,0\n77,13,0\n77,20,0\n24000,24000\n1,0,0\nN\nPLOT.PLT\nN\n.2,.3\n40\n"
    "POINTS.PTS\nAREAS.SAF\nY\nY\n1,3,2\nN\n";

inline constexpr std::string_view posting_points =
    "10001 38 30 30.000  077 14 30.000  A\n"
    "10002 38 31 00.000  077 15 00.000  A\n"
    "10003 38 33 00.000  077 16 00.000  A\n"
    "10004 38 34 00.000  077 17 00.000  A\n"
    "10004 38 34 00.000  077 17 00.000  A\n"
    "20001 38 32 00.000  077 15 00.000  W\n"
    "10008 38 31 30.000  077 17 30.000  A\n"
    "99999 38 33 00.000  077 14 00.000  A\n"
    "10009 38 35 00.000  077 19 00.000  A\n"
    "20002 38 29 30.000  077 13 30.000  S\n";

inline constexpr std::string_view posting_areas =
    "10001\n"
    "     38 30 00.000N077 15 00.000W\n"
    "     38 31 00.000N077 14 00.000W\n"
    "     38 31 00.300N077 14 00.000W\n"
    "     38 32 00.000N077 14 30.000W\n"
    "     38 30 00.000N077 15 00.000W\n"
    "EOD\n"
    "10002\n"
    "EOD\n"
    "EOD\n"
    "10003\n"
    "     38 33 00.000N077 16 00.000W\n"
    "EOD\n"
    "10004\n"
    "     38 34 00.000N077 17 00.000W\n"
    "     38 34 30.000N077 16 30.000W\n"
    "EOD\n"
    "10004\n"
    "     38 29 30.000N077 19 00.000W\n"
    "EOD\n"
    "10008,     38 31 00.000N077 18 00.000W\n"
    "     38 31 30.000N077 17 00.000W\n"
    "     38 32 00.000N077 17 00.000W\n"
    "EOD\n"
    "10009\n"
    "     38 35 00.000N077 19 00.000W\n"
    "     38 35 30.000N077 18 00.000W\n";

}  // namespace mapsheet::fuzz
