#pragma once
// The facts a user reads about the programs, each written once: the host settings they read, the
// exit statuses they end with and the files they write. The programs' --help texts, the manual
// pages and the documentation are checked against these tables (user_facts_test.cpp), and the
// dialogue programs' exit-status line of --help is made from them.

#include <array>
#include <string>
#include <string_view>

namespace mapsheet::textio {

// A setting read from the environment.
struct HostSetting {
  std::string_view name;      // "MAPSHEET_COM2"; "MAPSHEET_DRIVE_<letter>" for a family
  std::string_view programs;  // the programs that read it, each followed by '*' when its --help names it
  std::string_view what;      // one line on what it sets
};

inline constexpr std::array host_settings = {
    HostSetting{"MAPSHEET_COM1", "plotmap*", "the plotter's serial device (COM1:), default /dev/ttyS0"},
    HostSetting{"MAPSHEET_COM2", "digitize* plotmap", "the tablet's serial device (COM2:), default /dev/ttyS1"},
    HostSetting{"MAPSHEET_LPT1", "digitize* plotmap*",
                "where the printer log (LPT1:) goes: a file, a device or |command; default LPT1.LOG"},
    HostSetting{"MAPSHEET_LPT2", "plotmap*", "where LPT2: goes; default LPT2.LOG"},
    HostSetting{"MAPSHEET_LPT3", "plotmap*", "where LPT3: goes; default LPT3.LOG"},
    HostSetting{"MAPSHEET_SOUND", "digitize*", "where the tones go: auto (default), alsa, bell or none"},
    HostSetting{"MAPSHEET_TABLET_LPI", "digitize*", "the tablet's counts per inch, for the registration check"},
    HostSetting{"MAPSHEET_DRIVE_<letter>", "digitize* plotmap* sheet_tablet",
                "the directory that stands for drive <letter> in a file name such as B:WELLS.PTS"},
    HostSetting{"MAPSHEET_HERSHEY_FONT", "plot_render", "the Hershey font file of the pen plotters' labels"},
};

// A setting of the build and of its test targets (make, CMake), for the developer notes.
inline constexpr std::array build_settings = {
    std::string_view("MAPSHEET_TESTS"),    std::string_view("MAPSHEET_BENCH"),
    std::string_view("MAPSHEET_FUZZ"),     std::string_view("MAPSHEET_SANITIZE"),
    std::string_view("MAPSHEET_DEPS"),     std::string_view("MAPSHEET_CRASH_POINTS"),
};

// How a program's run ends.
struct ExitStatus {
  std::string_view programs;  // the programs that end with it
  int status;
  std::string_view meaning;
};

// The programs of the dialogue, digitize and plotmap, and the tools beside them.
inline constexpr std::string_view dialogue_programs = "digitize plotmap";
inline constexpr std::string_view tools = "tablet_sim plotter_sim make_file_set plot_render sheet_tablet tablet_bridge";

inline constexpr std::array exit_statuses = {
    ExitStatus{"digitize plotmap", 0, "normal end"},
    ExitStatus{"digitize plotmap", 1, "failure"},
    ExitStatus{"digitize plotmap", 2, "bad command line"},
    ExitStatus{"digitize plotmap", 3, "end of input"},
    ExitStatus{"plotmap", 4, "a file set ended on a trapped failure"},
    ExitStatus{"digitize plotmap", 130, "break"},
    ExitStatus{"tablet_sim plotter_sim sheet_tablet tablet_bridge", 0, "the run ended"},
    ExitStatus{"make_file_set plot_render", 0, "the files are written"},
    ExitStatus{"tablet_sim plotter_sim make_file_set plot_render sheet_tablet tablet_bridge", 1, "failure"},
    ExitStatus{"tablet_sim plotter_sim make_file_set plot_render sheet_tablet tablet_bridge", 2, "bad command line"},
};

// A file a program writes or reads, by the name a user finds it under.
struct UserFile {
  std::string_view programs;
  std::string_view name;  // ".PNT" for an extension after the base name
  std::string_view what;
};

// The extensions digitize gives a sheet's files after its base name.
inline constexpr std::string_view point_file_extension = ".PNT";
inline constexpr std::string_view outline_file_extension = ".SAF";
inline constexpr std::string_view corner_file_extension = ".DEF";

inline constexpr std::array user_files = {
    UserFile{"digitize", point_file_extension, "the point records of a sheet"},
    UserFile{"digitize", outline_file_extension, "the area outlines of a sheet"},
    UserFile{"digitize", corner_file_extension, "the corner file of a sheet"},
    UserFile{"digitize", "LPT1.LOG", "the printer log when MAPSHEET_LPT1 is not set"},
};

// "Exit status: 0 normal end, 1 failure, 2 bad command line, 3 end of input, 130 break.": the
// statuses every dialogue program ends with, for its --help.
std::string exit_status_line();

}  // namespace mapsheet::textio
