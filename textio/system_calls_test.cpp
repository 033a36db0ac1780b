#include "textio/system_calls.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sys/file.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "testing/fault_calls.h"
#include "testing/temp_dir.h"
#include "testing/text_bytes.h"
#include "textio/text_file.h"
#include "textio/text_file_reader.h"
#include "textio/text_file_writer.h"

namespace mapsheet::textio {
namespace {

// A sink that answers each write with the next scripted result: a count of bytes taken, or -errno.
struct ScriptedSink {
  explicit ScriptedSink(std::vector<ssize_t> script) : script(std::move(script)) {}
  std::vector<ssize_t> script;
  std::size_t next = 0;
  std::string taken;
  SystemCalls calls() {
    SystemCalls calls = system_calls();
    calls.write = [this](int, const void* bytes, size_t size) -> ssize_t {
      const ssize_t step = next < script.size() ? script[next++] : static_cast<ssize_t>(size);
      if (step < 0) return errno = static_cast<int>(-step), -1;
      const auto count = std::min(size, static_cast<size_t>(step));
      taken.append(static_cast<const char*>(bytes), count);
      return static_cast<ssize_t>(count);
    };
    return calls;
  }
};

TEST(write_all, goes_on_after_short_writes_and_interrupts) {
  ScriptedSink sink({2, -EINTR, 1, -EINTR});
  ScopedSystemCalls scripted(sink.calls());
  EXPECT_EQ(write_all(7, "ABCDEFG"), 0);
  EXPECT_EQ(sink.taken, "ABCDEFG");
}

TEST(write_all, reports_the_failing_call_and_keeps_what_was_written) {
  struct Case {
    const char* name;
    std::vector<ssize_t> script;
    int error;
  };
  const std::vector<Case> cases = {
      {"disk full after a short write", {3, -ENOSPC}, ENOSPC},
      {"a sink that takes nothing", {0}, EIO},
      {"full without a wait", {-EAGAIN}, EAGAIN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedSink sink(c.script);
    ScopedSystemCalls scripted(sink.calls());
    EXPECT_EQ(write_all(7, "ABCDEFG"), c.error);
    EXPECT_EQ(sink.taken, std::string("ABCDEFG").substr(0, c.script[0] > 0 ? c.script[0] : 0));
  }
}

TEST(write_all, waits_while_the_descriptor_is_full_until_the_wait_gives_up) {
  ScriptedSink sink({2, -EAGAIN, -EAGAIN, 1, -EAGAIN});
  ScopedSystemCalls scripted(sink.calls());
  std::vector<std::size_t> left_at_waits;
  auto wait = [&](std::size_t left) {
    left_at_waits.push_back(left);
    return left_at_waits.size() < 3;
  };
  EXPECT_EQ(write_all(7, "ABCDEFG", wait), EAGAIN);
  EXPECT_EQ(sink.taken, "ABC");
  EXPECT_EQ(left_at_waits, (std::vector<std::size_t>{5, 5, 4}));
}

TEST(system_calls, a_replacement_lasts_for_its_scope_and_nests) {
  const auto count_of = [](int fd) { return system_calls().fsync(fd); };
  {
    SystemCalls outer = system_calls();
    outer.fsync = [](int) { return 1; };
    ScopedSystemCalls outer_scope(outer);
    {
      SystemCalls inner = system_calls();
      inner.fsync = [previous = inner.fsync](int fd) { return previous(fd) + 1; };
      ScopedSystemCalls inner_scope(inner);
      EXPECT_EQ(count_of(-1), 2);
    }
    EXPECT_EQ(count_of(-1), 1);
  }
  EXPECT_EQ(count_of(-1), -1);  // the host's fsync of no descriptor
}

// What a file's writers and readers do with one file: create it, write, sync, append after its
// end mark (reading its last block), cut, lock, read it back, rename and remove it. Returns the
// text read back, or where it went wrong.
std::string file_round_trip(const testing::TempDir& dir) {
  const std::string path = dir.file("ROUND.TXT");
  TextFileWriter writer = open_text_writer(path, false);
  write_text(writer, "FIRST");
  end_text_line(writer);
  sync_text(writer);
  close_text_writer(writer);
  TextFileWriter appender = open_text_writer(path, true, true);
  write_text(appender, "SECOND LINE, CUT");
  cut_text(appender, appender.position + 6);
  end_text_line(appender);
  close_text_writer(appender);
  TextFileReader reader = open_text_reader(path);
  std::string text;
  for (std::optional<char> c = next_text_char(reader); c; c = next_text_char(reader)) text += *c;
  if (!identity_of_file(path)) return "no identity";
  if (system_calls().rename(path.c_str(), dir.file("MOVED.TXT").c_str()) != 0) return "rename failed";
  if (system_calls().unlink(dir.file("MOVED.TXT").c_str()) != 0) return "unlink failed";
  return text;
}

// The one EINTR rule of the table: a call that a signal interrupts before it did anything is made
// again, so a signal (a break, a child ending) never turns into a disk failure, whichever call it
// strikes. read and poll pass it on, since a wait must end for a break.
TEST(system_calls, an_interrupted_call_is_made_again_but_the_waits_end) {
  using testing::Call;
  for (const Call call : {Call::open, Call::write, Call::pread, Call::lseek, Call::ftruncate, Call::fsync,
                          Call::fstat, Call::stat, Call::flock, Call::rename, Call::unlink}) {
    SCOPED_TRACE("EINTR from call " + std::to_string(static_cast<int>(call)));
    testing::TempDir dir;
    testing::ScopedFault interrupted(testing::Fault{.call = call, .nth = 1, .error = EINTR, .path_part = {}});
    EXPECT_EQ(file_round_trip(dir), "FIRST\r\nSECOND\r\n");
    EXPECT_TRUE(interrupted.struck());
  }
  for (const Call call : {Call::read, Call::poll}) {
    testing::ScopedFault interrupted(testing::Fault{.call = call, .nth = 1, .error = EINTR, .path_part = {}});
    char byte = 0;
    const int result = call == Call::read ? static_cast<int>(system_calls().read(-1, &byte, 1))
                                          : system_calls().poll(nullptr, 0, 0);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(errno, EINTR);
  }
}

}  // namespace
}  // namespace mapsheet::textio
