#pragma once
// Runs a function or a program as a console dialogue for a test: on the slave side of a real
// pseudo-terminal (its controlling terminal, standard input, output and error; 80 x 24), or with
// plain pipes for standard input and output. The test types keys, reads what the screen showed,
// and collects the exit status.
//
//   ConsoleSession session([] { return textio::run_program(my_run); });
//   ASSERT_TRUE(session.wait_for("ENTER SCALE: "));   // wait for a prompt before typing
//   session.send("2.5\r");
//   EXPECT_EQ(session.wait_exit(), 0);
//
// Wait for each prompt before typing its answer: keys sent before the program reads them meet the
// terminal's own line editing. Output from a terminal session has CR LF line ends (the terminal
// turns LF into CR LF); screen() gives the output with them turned back into LF.

#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace mapsheet::testing {

enum class ConsoleKind { terminal, pipes };

// A program to run: its arguments (argv[0] is the path), extra "NAME=value" settings added to the
// environment, and the working directory (empty: the test's own).
struct ProgramLaunch {
  std::vector<std::string> argv;
  std::vector<std::string> environment;
  std::string working_directory;
};

// Only a guard against a hang: a wait ends as soon as its text shows or the child ends, and a
// loaded machine (a sanitizer build, a two-core CI runner) can take many seconds for a short run.
inline constexpr int default_wait_ms = 60'000;

class ConsoleSession {
 public:
  // Forks a child that runs `body` and exits with its result (99 when it throws). Aborts the test
  // program when no pseudo-terminal or process can be made.
  explicit ConsoleSession(const std::function<int()>& body, ConsoleKind kind = ConsoleKind::terminal);
  // Starts a program in the child; exit status 127 when it cannot be started.
  explicit ConsoleSession(const ProgramLaunch& launch, ConsoleKind kind = ConsoleKind::terminal);
  // Kills the child if it still runs and waits for it.
  ~ConsoleSession();
  ConsoleSession(const ConsoleSession&) = delete;
  ConsoleSession& operator=(const ConsoleSession&) = delete;

  // Types bytes at the keyboard (keys as the terminal sends them: "\r" Enter, "\x1b[D" Left ...).
  void send(std::string_view keys);
  // Ends the keyboard input: closes the input pipe, or hangs up the terminal's keyboard side
  // (what the child writes afterwards is still read).
  void close_input();
  // Sends a signal to the child.
  void send_signal(int signal_number);
  // Reads output until `text` shows up after the end of the previous match; true when it did
  // before `timeout_ms` passed or the child closed its output.
  bool wait_for(std::string_view text, int timeout_ms = default_wait_ms);
  // Waits for the child to end, reading its output meanwhile; its exit status, 128 + the signal
  // that killed it, or -1 after timeout_ms (the child is then killed).
  int wait_exit(int timeout_ms = default_wait_ms);
  // The pseudo-terminal's master side (tcgetattr shows the child's terminal settings); -1 for pipes.
  int terminal_fd() const { return terminal_ ? output_fd_ : -1; }
  // Everything the child wrote so far, as received.
  const std::string& output() const { return output_; }
  // The output with CR LF (and the CR CR LF a terminal makes of CR LF) turned into LF.
  std::string screen() const;

 private:
  void start(const std::function<void()>& child_body, ConsoleKind kind);
  // Reads what is available within timeout_ms; false once the output has ended.
  bool read_some(int timeout_ms);

  pid_t child_ = -1;
  int input_fd_ = -1;   // keyboard: pty master or pipe write end
  int output_fd_ = -1;  // screen: pty master (same descriptor) or pipe read end
  bool terminal_ = false;
  bool output_ended_ = false;
  int status_ = -1;
  std::string output_;
  std::size_t matched_up_to_ = 0;
};

}  // namespace mapsheet::testing
