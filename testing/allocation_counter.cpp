#include "testing/allocation_counter.h"

#include <atomic>
#include <cstdlib>
#include <new>

// This object file is linked only into programs that call allocation_count(): the replacements
// below come with it. All the plain forms are replaced together so that every block is taken and
// given back by malloc and free.
namespace {
std::atomic<long> blocks_taken{0};

[[gnu::noinline]] void* counted_allocation(std::size_t size) {
  ++blocks_taken;
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}
[[gnu::noinline]] void counted_release(void* block) noexcept { std::free(block); }
}  // namespace

void* operator new(std::size_t size) { return counted_allocation(size); }
void* operator new[](std::size_t size) { return counted_allocation(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return counted_allocation(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* block) noexcept { counted_release(block); }
void operator delete[](void* block) noexcept { counted_release(block); }
void operator delete(void* block, std::size_t) noexcept { counted_release(block); }
void operator delete[](void* block, std::size_t) noexcept { counted_release(block); }

namespace mapsheet::testing {

long allocation_count() { return blocks_taken.load(); }

}  // namespace mapsheet::testing
