#pragma once
// For tests: a host setting (environment variable) set for the length of a scope.

#include <stdlib.h>

#include <string>

namespace mapsheet::testing {

// Sets `name` to `value` until the object goes, then unsets it.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) { ::setenv(name, value.c_str(), 1); }
  ~ScopedEnv() { ::unsetenv(name_); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
};

}  // namespace mapsheet::testing
