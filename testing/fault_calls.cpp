#include "testing/fault_calls.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>
#include <string_view>
#include <type_traits>
#include <utility>

namespace mapsheet::testing {

struct FaultState {
  explicit FaultState(Fault fault) : fault(std::move(fault)) {}

  // Whether a call of `kind` on `fd` (or `path`) matches the fault; when it does, counts it and
  // tells whether it is the one that fails.
  bool strikes(Call kind, int fd, const char* path) {
    if (kind != fault.call || !matches(fd, path)) return false;
    const int number = ++seen;
    if (fault.nth == 0 || number < fault.nth) return false;
    if (number > fault.nth && fault.strikes == Strikes::once) return false;
    struck = true;
    return true;
  }

  bool matches(int fd, const char* path) {
    if (fault.path_part.empty()) return true;
    if (path != nullptr) return std::string_view(path).find(fault.path_part) != std::string_view::npos;
    std::lock_guard lock(mutex);
    return fd >= 0 && watched.contains(fd);
  }

  void opened(const char* path, int fd) {
    if (fault.path_part.empty() || fd < 0 || std::string_view(path).find(fault.path_part) == std::string_view::npos)
      return;
    std::lock_guard lock(mutex);
    watched.insert(fd);
  }

  void closed(int fd) {
    if (fault.path_part.empty()) return;
    std::lock_guard lock(mutex);
    watched.erase(fd);
  }

  const Fault fault;
  std::atomic<int> seen{0};
  std::atomic<bool> struck{false};
  std::mutex mutex;
  std::set<int> watched;  // descriptors opened from a matching path
};

namespace {

// What a call is made on: its descriptor or its path, from its first argument.
template <typename First>
std::pair<int, const char*> target_of(const First& first) {
  if constexpr (std::is_same_v<First, int>)
    return {first, nullptr};
  else if constexpr (std::is_same_v<First, const char*>)
    return {-1, first};
  else
    return {-1, nullptr};
}

template <typename Result, typename First, typename... Rest>
void wrap(std::function<Result(First, Rest...)>& call, Call kind, const std::shared_ptr<FaultState>& state) {
  call = [real = call, kind, state](First first, Rest... rest) -> Result {
    const auto [fd, path] = target_of(first);
    if (state->strikes(kind, fd, path)) {
      errno = state->fault.error;
      return static_cast<Result>(-1);
    }
    return real(first, rest...);
  };
}

void wrap_all(textio::SystemCalls& calls, const std::shared_ptr<FaultState>& state) {
  // open and close also keep the set of watched descriptors.
  calls.open = [real = calls.open, state](const char* path, int flags, mode_t mode) {
    if (state->strikes(Call::open, -1, path)) return errno = state->fault.error, -1;
    const int fd = real(path, flags, mode);
    state->opened(path, fd);
    return fd;
  };
  calls.close = [real = calls.close, state](int fd) {
    const bool fails = state->strikes(Call::close, fd, nullptr);
    state->closed(fd);
    const int result = real(fd);  // a failing close still releases the descriptor, as on Linux
    if (fails) return errno = state->fault.error, -1;
    return result;
  };
  calls.write = [real = calls.write, state](int fd, const void* bytes, size_t size) -> ssize_t {
    if (!state->strikes(Call::write, fd, nullptr)) return real(fd, bytes, size);
    if (state->fault.short_write_bytes > 0) return real(fd, bytes, std::min(size, state->fault.short_write_bytes));
    return errno = state->fault.error, -1;
  };
  wrap(calls.read, Call::read, state);
  wrap(calls.pread, Call::pread, state);
  wrap(calls.lseek, Call::lseek, state);
  wrap(calls.ftruncate, Call::ftruncate, state);
  wrap(calls.fsync, Call::fsync, state);
  wrap(calls.fstat, Call::fstat, state);
  wrap(calls.stat, Call::stat, state);
  wrap(calls.ioctl, Call::ioctl, state);
  wrap(calls.fcntl, Call::fcntl, state);
  wrap(calls.poll, Call::poll, state);
  wrap(calls.pipe2, Call::pipe2, state);
  wrap(calls.eventfd, Call::eventfd, state);
  wrap(calls.isatty, Call::isatty, state);
  wrap(calls.tcgetattr, Call::tcgetattr, state);
  wrap(calls.tcsetattr, Call::tcsetattr, state);
  wrap(calls.tcflush, Call::tcflush, state);
  wrap(calls.flock, Call::flock, state);
  wrap(calls.rename, Call::rename, state);
  wrap(calls.unlink, Call::unlink, state);
}

}  // namespace

ScopedFault::ScopedFault(Fault fault) : state_(std::make_shared<FaultState>(std::move(fault))) {
  textio::SystemCalls calls = textio::system_calls();
  wrap_all(calls, state_);
  calls_ = std::make_unique<textio::ScopedSystemCalls>(std::move(calls));
}

ScopedFault::~ScopedFault() = default;

int ScopedFault::matching_calls() const { return state_->seen.load(); }

bool ScopedFault::struck() const { return state_->struck.load(); }

}  // namespace mapsheet::testing
