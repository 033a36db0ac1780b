#pragma once
// For tests: a pseudo-terminal pair, the slave standing in for a serial device or a console and the
// test at the master side.

#include <string>
#include <string_view>

namespace mapsheet::testing {

// A new pseudo-terminal's master side (close-on-exec, not the controlling terminal) and the path of
// its slave. Aborts the test program when none can be had.
struct PtyMaster {
  int fd = -1;
  std::string slave_path;
};
PtyMaster open_pty_master();

// A pseudo-terminal pair owned for the length of a test: the program opens slave_path() as its
// device, the test is the instrument at the master side.
class PtyPair {
 public:
  PtyPair();
  ~PtyPair();
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;

  const std::string& slave_path() const { return master_.slave_path; }
  // Closes the master side: the device is gone for the program.
  void hang_up();
  // Writes all of `bytes` to the master side; aborts the test program when that fails.
  void send(std::string_view bytes);
  // Drops what the master has to read now (a pty echoes input while the slave is still in its
  // default cooked mode).
  void drain();
  // What the program sent: reads until `count` bytes came or nothing more came for 5 s.
  std::string receive(std::size_t count);

 private:
  PtyMaster master_;
};

}  // namespace mapsheet::testing
