#include "render/replacement_file.h"

#include <gtest/gtest.h>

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
