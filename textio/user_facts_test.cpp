// The user-facing facts of user_facts.h against every text that tells them: the settings the code
// reads, each program's --help, its manual page and the documentation. A setting, exit status or
// file added or renamed in one place and not in the table (or the other way round) fails here.

#include "textio/user_facts.h"

#include <gtest/gtest.h>
#include <stdio.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace mapsheet::textio {
namespace {

namespace fs = std::filesystem;

const fs::path source_dir = MAPSHEET_SOURCE_DIR;
const fs::path bin_dir = MAPSHEET_BIN_DIR;

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> words(std::string_view text) {
  std::istringstream in{std::string(text)};
  return {std::istream_iterator<std::string>(in), std::istream_iterator<std::string>()};
}

bool has_word(std::string_view list, std::string_view word) {
  for (const std::string& item : words(list))
    if (item == word || item == std::string(word) + "*") return true;
  return false;
}

std::set<std::string> all_programs() {
  std::set<std::string> programs;
  for (const std::string& p : words(std::string(dialogue_programs) + " " + std::string(tools))) programs.insert(p);
  return programs;
}

std::set<std::string> settings_of(const std::string& program) {
  std::set<std::string> names;
  for (const HostSetting& setting : host_settings)
    if (has_word(setting.programs, program)) names.insert(std::string(setting.name));
  return names;
}

std::set<int> statuses_of(const std::string& program) {
  std::set<int> statuses;
  for (const ExitStatus& exit : exit_statuses)
    if (has_word(exit.programs, program)) statuses.insert(exit.status);
  return statuses;
}

// Every MAPSHEET_ name in `text`, a family told by its prefix ("MAPSHEET_DRIVE_", "MAPSHEET_LPT<n>")
// under the family's name.
std::set<std::string> names_in(const std::string& text) {
  static const std::regex name("MAPSHEET_[A-Z0-9_]*[A-Z0-9_]");
  std::set<std::string> names;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), name); it != std::sregex_iterator(); ++it) {
    std::string found = it->str();
    if (found == "MAPSHEET_DRIVE_") found = "MAPSHEET_DRIVE_<letter>";
    if (found == "MAPSHEET_LPT") continue;  // "MAPSHEET_LPT" + n in code, MAPSHEET_LPT<n> in text
    names.insert(found);
  }
  return names;
}

bool is_known(const std::string& name) {
  for (const HostSetting& setting : host_settings)
    if (setting.name == name) return true;
  for (std::string_view setting : build_settings)
    if (setting == name) return true;
  return false;
}

// The section `title` of an mdoc page, up to the next section.
std::string man_section(const std::string& page, const std::string& title) {
  const std::size_t start = page.find("\n.Sh " + title + "\n");
  if (start == std::string::npos) return {};
  const std::size_t end = page.find("\n.Sh ", start + 1);
  return page.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::string help_of(const std::string& program) {
  const std::string command = (bin_dir / program).string() + " --help";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return {};
  std::string text;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
  ::pclose(pipe);
  return text;
}

TEST(user_facts, the_code_reads_no_setting_the_table_lacks) {
  for (const auto& entry : fs::recursive_directory_iterator(source_dir)) {
    const fs::path& path = entry.path();
    const std::string relative = fs::relative(path, source_dir).string();
    // Only the programs' own code: not the build trees, the tests, the benchmarks or the fuzz targets.
    if (relative.starts_with("build") || relative.starts_with(".git") || relative.starts_with("obj-") ||
        relative.starts_with("bench") || relative.starts_with("fuzz") || relative.starts_with("testing") ||
        relative.find("node_modules") != std::string::npos)
      continue;
    if (path.extension() != ".cpp" && path.extension() != ".h") continue;
    if (path.stem().string().ends_with("_test")) continue;
    for (const std::string& name : names_in(read_text(path)))
      EXPECT_TRUE(is_known(name)) << relative << " names " << name << ", which textio/user_facts.h lacks";
  }
}

TEST(user_facts, every_manual_page_lists_its_programs_settings_statuses_and_files) {
  for (const std::string& program : all_programs()) {
    SCOPED_TRACE(program);
    const std::string page = read_text(source_dir / "man" / (program + ".1"));
    ASSERT_FALSE(page.empty()) << "no man/" << program << ".1";
    // ENVIRONMENT: ".It Ev NAME [, NAME ...]"; a family as ".It Ev MAPSHEET_DRIVE_ Ns Ar letter".
    std::set<std::string> listed;
    std::istringstream environment(man_section(page, "ENVIRONMENT"));
    for (std::string line; std::getline(environment, line);) {
      if (!line.starts_with(".It Ev ")) continue;
      for (std::string name : names_in(std::regex_replace(line, std::regex("_ Ns Ar letter"), "_")))
        listed.insert(name);
    }
    EXPECT_EQ(listed, settings_of(program)) << "ENVIRONMENT of man/" << program << ".1";
    // EXIT STATUS: ".It N" items, or a paragraph "0 after ...; 1 when ...; 2 for ...".
    std::set<int> statuses;
    const std::string exit_section = man_section(page, "EXIT STATUS");
    static const std::regex item("\n\\.It ([0-9]+)\n|(?:\n|; )([0-9]+) ");
    for (auto it = std::sregex_iterator(exit_section.begin(), exit_section.end(), item); it != std::sregex_iterator(); ++it)
      statuses.insert(std::stoi((*it)[1].matched ? (*it)[1].str() : (*it)[2].str()));
    EXPECT_EQ(statuses, statuses_of(program)) << "EXIT STATUS of man/" << program << ".1";
    for (const UserFile& file : user_files) {
      if (has_word(file.programs, program)) {
        EXPECT_NE(man_section(page, "FILES").find(file.name), std::string::npos) << file.name << " in FILES";
      }
    }
  }
}

TEST(user_facts, every_help_names_its_settings_and_statuses) {
  std::vector<std::string> not_built;
  for (const std::string& program : all_programs()) {
    SCOPED_TRACE(program);
    if (!fs::exists(bin_dir / program)) {
      not_built.push_back(program);
      continue;
    }
    const std::string help = help_of(program);
    ASSERT_FALSE(help.empty()) << program << " --help said nothing";
    // A range "MAPSHEET_LPT1 to MAPSHEET_LPT3" names the ones between.
    const std::string told = std::regex_replace(help, std::regex("MAPSHEET_LPT1 to MAPSHEET_LPT3"),
                                                "MAPSHEET_LPT1 MAPSHEET_LPT2 MAPSHEET_LPT3");
    for (const std::string& name : names_in(told)) EXPECT_TRUE(is_known(name)) << name;
    for (const HostSetting& setting : host_settings) {
      if (has_word(setting.programs, program + "*")) {
        EXPECT_NE(told.find(setting.name), std::string::npos) << setting.name << " not in --help";
      }
    }
    // "Exit status: 0 ..., 1 ..., 2 ...", and plotmap's status of its own ("ends with 4").
    std::set<int> statuses;
    const std::string tail = help.substr(std::min(help.find("Exit status:"), help.size()));
    static const std::regex listed("(?:Exit status: |, )([0-9]+) ");
    for (auto it = std::sregex_iterator(tail.begin(), tail.end(), listed); it != std::sregex_iterator(); ++it)
      statuses.insert(std::stoi((*it)[1].str()));
    static const std::regex own("ends with ([0-9]+)\\.");
    for (auto it = std::sregex_iterator(help.begin(), help.end(), own); it != std::sregex_iterator(); ++it)
      statuses.insert(std::stoi((*it)[1].str()));
    EXPECT_EQ(statuses, statuses_of(program)) << help;
  }
  if (!not_built.empty()) {
    std::string names;
    for (const std::string& program : not_built) names += " " + program;
    GTEST_SKIP() << "not built here (their packages are missing), --help not checked:" << names;
  }
}

TEST(user_facts, the_documentation_tells_every_setting_and_no_other) {
  std::string docs = read_text(source_dir / "README.md");
  for (const auto& entry : fs::directory_iterator(source_dir / "docs"))
    if (entry.path().extension() == ".md") docs += read_text(entry.path());
  const std::string told = std::regex_replace(docs, std::regex("MAPSHEET_LPT<n>"), "MAPSHEET_LPT1");
  for (const std::string& name : names_in(told)) EXPECT_TRUE(is_known(name)) << "the documentation names " << name;
  for (const HostSetting& setting : host_settings)
    EXPECT_NE(told.find(setting.name), std::string::npos) << setting.name << " is in no document";
  // The user guide's table of the dialogue programs' exit statuses has a row for each.
  const std::string guide = read_text(source_dir / "docs" / "USER-GUIDE.md");
  for (const std::string& program : words(dialogue_programs))
    for (int status : statuses_of(program))
      EXPECT_NE(guide.find("\n| " + std::to_string(status) + " |"), std::string::npos) << "exit status " << status;
}

TEST(user_facts, the_dialogue_programs_exit_status_line) {
  EXPECT_EQ(exit_status_line(), "Exit status: 0 normal end, 1 failure, 2 bad command line, 3 end of input, 130 break.\n");
}

}  // namespace
}  // namespace mapsheet::textio
