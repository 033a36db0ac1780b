#pragma once
// For the tests of the record-file readers: bytes held in memory as their byte source.

#include <algorithm>
#include <cstring>
#include <string>

#include "records/byte_source.h"

namespace mapsheet::testing {

struct MemoryBytes final : records::ByteSource {
  explicit MemoryBytes(std::string bytes) : bytes(std::move(bytes)) {}
  std::size_t read_at(std::uint64_t offset, char* buffer, std::size_t size) override {
    if (offset >= bytes.size()) return 0;
    const std::size_t got = std::min<std::size_t>(size, bytes.size() - offset);
    std::memcpy(buffer, bytes.data() + offset, got);
    return got;
  }
  std::string bytes;
};

}  // namespace mapsheet::testing
