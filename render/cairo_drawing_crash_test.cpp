// A picture's run killed (SIGKILL) at each write of the new picture, at its sync, and just before
// and just after its rename, in every kind: the picture's name holds the previous picture until the
// rename and the whole new one after it, never a part, and the next run replaces it whole.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "render/cairo_drawing.h"
#include "render/hpgl_reader.h"
#include "testing/fault_calls.h"
#include "testing/temp_dir.h"
#include "textio/system_calls.h"

namespace mapsheet::render {
namespace {

using testing::Call;

std::string path_of(int fd) {
  std::error_code error;
  return std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), error).string();
}

// Draws the picture in a child process that kills itself at the nth call of `call` on a file whose
// path holds `name` (before the call, or after it with `after_call`). True when the child was
// killed there.
bool draw_killed(const Picture& picture, const PageLayout& layout, const PageFile& file, const std::string& name,
                 Call call, int nth, bool after_call) {
  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    int seen = 0;
    const auto at_kill_point = [&](bool matches, bool after) {
      if (!matches) return;
      if (!after) ++seen;
      if (after == after_call && seen == nth) ::raise(SIGKILL);
    };
    textio::SystemCalls calls = textio::system_calls();
    if (call == Call::write) {
      calls.write = [&, write = calls.write](int fd, const void* bytes, size_t size) {
        const bool matches = path_of(fd).find(name) != std::string::npos;
        at_kill_point(matches, false);
        const ssize_t written = write(fd, bytes, size);
        at_kill_point(matches, true);
        return written;
      };
    } else if (call == Call::fsync) {
      calls.fsync = [&, fsync = calls.fsync](int fd) {
        const bool matches = path_of(fd).find(name) != std::string::npos;
        at_kill_point(matches, false);
        const int result = fsync(fd);
        at_kill_point(matches, true);
        return result;
      };
    } else {
      calls.rename = [&, rename = calls.rename](const char* from, const char* to) {
        const bool matches = std::string(to).find(name) != std::string::npos;
        at_kill_point(matches, false);
        const int result = rename(from, to);
        at_kill_point(matches, true);
        return result;
      };
    }
    textio::ScopedSystemCalls killing(calls);
    draw_page(picture, layout, file);
    ::_exit(0);
  }
  int status = 0;
  return ::waitpid(child, &status, 0) == child && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

TEST(picture_crashes, a_run_killed_at_any_write_sync_or_rename_leaves_the_previous_picture_or_the_whole_new_one) {
  const Picture picture = read_plot(testing::read_file(std::string(RENDER_TOOLS_TESTDATA) + "/views.plt"));
  const PageLayout layout = *lay_out_page(plot_extent(picture), std::nullopt);
  const std::string previous = "the previous picture";
  int kills = 0;
  for (const auto& [name, format] : {std::pair{"plot.pdf", PageFormat::pdf}, std::pair{"plot.svg", PageFormat::svg},
                                     std::pair{"plot.png", PageFormat::png}}) {
    testing::TempDir whole_dir;
    const PageFile whole_file{whole_dir.file(name), format};
    std::vector<std::pair<Call, int>> counts;
    for (const Call call : {Call::write, Call::fsync, Call::rename}) {
      const int calls =
          testing::count_calls(call, [&] { ASSERT_EQ(draw_page(picture, layout, whole_file), ""); }, name);
      ASSERT_GT(calls, 0) << name;
      counts.emplace_back(call, calls);
    }
    // A PDF carries the moment it was made: its size stands for its bytes.
    const std::string whole = testing::read_file(whole_file.path);
    const auto is_whole = [&](const std::string& bytes) {
      return format == PageFormat::pdf ? bytes.size() == whole.size() && bytes.starts_with("%PDF") : bytes == whole;
    };
    for (const auto& [call, calls] : counts) {
      for (int nth = 1; nth <= calls; ++nth) {
        for (const bool after_call : {false, true}) {
          SCOPED_TRACE(std::string(name) + " call " + std::to_string(static_cast<int>(call)) + " #" +
                       std::to_string(nth) + (after_call ? " after" : " before"));
          testing::TempDir dir;
          const PageFile file{dir.file(name), format};
          testing::write_file(file.path, previous);
          ASSERT_TRUE(draw_killed(picture, layout, file, name, call, nth, after_call));
          ++kills;
          const std::string left = testing::read_file(file.path);
          if (call == Call::rename && after_call) {
            EXPECT_TRUE(is_whole(left)) << left.size() << " bytes";
          } else {
            EXPECT_EQ(left, previous);
          }
          // Beside it at most the killed run's temporary file, which nothing reads.
          for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
            const std::string entry_name = entry.path().filename().string();
            if (entry_name != name) {
              EXPECT_TRUE(entry_name.ends_with(".part")) << entry_name;
            }
          }
          EXPECT_EQ(draw_page(picture, layout, file), "");
          EXPECT_TRUE(is_whole(testing::read_file(file.path)));
        }
      }
    }
  }
  std::printf("picture kill points: %d\n", kills);
}

}  // namespace
}  // namespace mapsheet::render
