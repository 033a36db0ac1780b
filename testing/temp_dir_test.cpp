/*
 * Checks that the directory helpers undo their work at the end of a scope, and that file contents
 * pass through unchanged.
 */
#include "testing/temp_dir.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

namespace mapsheet::testing {
namespace {

TEST(temp_dir, is_fresh_and_removed_with_its_content) {
  std::string kept;
  {
    TempDir a;
    TempDir b;
    EXPECT_NE(a.path(), b.path());
    EXPECT_TRUE(std::filesystem::is_empty(a.path()));
    // The explicit length keeps the NUL and the b; a plain literal would stop at "a".
    write_file(a.file("X.TXT"), std::string("a\0b", 3));
    EXPECT_EQ(read_file(a.file("X.TXT")), std::string("a\0b", 3));
    // Copied because a is gone when the path is checked.
    kept = a.path();
  }
  EXPECT_FALSE(file_exists(kept));
}

TEST(temp_dir, scoped_chdir_returns_to_the_previous_directory) {
  auto before = std::filesystem::current_path();
  TempDir dir;
  {
    ScopedChdir in(dir.path());
    EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(dir.path()));
  }
  EXPECT_EQ(std::filesystem::current_path(), before);
}

}  // namespace
}  // namespace mapsheet::testing
