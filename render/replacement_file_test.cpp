#include "render/replacement_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testing/fault_calls.h"
#include "testing/temp_dir.h"

namespace mapsheet::render {
namespace {

using testing::Call;

std::vector<std::string> names_in(const std::string& directory) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) names.push_back(entry.path().filename());
  return names;
}

TEST(replacement_file, takes_the_pictures_place_only_when_committed) {
  testing::TempDir dir;
  testing::write_file(dir.file("plot.pdf"), "old picture");
  {
    ReplacementFile file(dir.file("plot.pdf"));
    ASSERT_EQ(file.failure(), "");
    ASSERT_TRUE(file.write(std::string(300000, 'x')));  // beyond the buffer: written straight away
    ASSERT_TRUE(file.write("end"));
    EXPECT_EQ(testing::read_file(dir.file("plot.pdf")), "old picture");
    EXPECT_EQ(file.size(), 300003u);
    EXPECT_EQ(file.commit(), "");
  }
  EXPECT_EQ(testing::read_file(dir.file("plot.pdf")), std::string(300000, 'x') + "end");
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"plot.pdf"});
  {
    ReplacementFile dropped(dir.file("plot.pdf"));
    dropped.write("never seen");
  }
  EXPECT_EQ(testing::read_file(dir.file("plot.pdf")), std::string(300000, 'x') + "end");
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"plot.pdf"});
}

// Ctrl-C, kill or a closed terminal while a picture is written: the run still ends by its signal,
// the previous picture stays, and no part-written file is left beside it.
TEST(replacement_file, a_run_ended_by_a_signal_leaves_no_part_written_file) {
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal_number);
    testing::TempDir dir;
    testing::write_file(dir.file("plot.png"), "old picture");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      remove_unfinished_picture_on_signals();
      ReplacementFile file(dir.file("plot.png"));
      file.write(std::string(300000, 'x'));
      ::raise(signal_number);
      ::_exit(0);  // not reached
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), signal_number);
    EXPECT_EQ(testing::read_file(dir.file("plot.png")), "old picture");
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"plot.png"});
  }
}

TEST(replacement_file, a_failing_call_leaves_the_old_picture_and_nothing_beside_it) {
  struct Case {
    Call call;
    int error;
    const char* told;
  };
  const Case cases[] = {
      {Call::open, EACCES, "Permission denied (open)"},
      {Call::write, ENOSPC, "No space left on device (write)"},
      {Call::fsync, EIO, "Input/output error (fsync)"},
      {Call::close, EIO, "Input/output error (close)"},
      {Call::rename, EIO, "Input/output error (rename)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.told);
    testing::TempDir dir;
    testing::write_file(dir.file("plot.svg"), "old picture");
    std::string why;
    {
      testing::ScopedFault fault(testing::Fault{.call = c.call, .error = c.error, .path_part = "plot.svg"});
      ReplacementFile file(dir.file("plot.svg"));
      file.write("new picture");
      why = file.commit();
      EXPECT_TRUE(fault.struck());
    }
    EXPECT_EQ(why, c.told);
    EXPECT_EQ(testing::read_file(dir.file("plot.svg")), "old picture");
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"plot.svg"});
  }
}

TEST(replacement_file, a_folder_that_does_not_exist_is_told_at_once) {
  ReplacementFile file("/nonexistent-folder/plot.png");
  EXPECT_EQ(file.failure(), "No such file or directory (open)");
  EXPECT_FALSE(file.write("bytes"));
  EXPECT_EQ(file.commit(), "No such file or directory (open)");
}

}  // namespace
}  // namespace mapsheet::render
