#include "serial/serial_channel.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "serial/serial_port_sim.h"
#include "testing/fake_clock.h"
#include "testing/failure_of.h"
#include "textio/break_watch.h"
#include "textio/failure.h"

namespace mapsheet::serial {
namespace {

using testing::failure_of;

constexpr ModemLines all_up{true, true, true};
constexpr ModemLines all_down{false, false, false};

struct SimulatedChannel {
  testing::FakeClock clock;
  std::shared_ptr<SimulatedLine> line = std::make_shared<SimulatedLine>(clock);

  std::unique_ptr<SerialChannel> open(std::string_view options) {
    return std::make_unique<SerialChannel>(make_simulated_port(line), parse_serial_options(options), clock);
  }
};

// A text of `count` characters that changes at every position, so loss, doubling and reordering
// all show up.
std::string numbered_text(std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += static_cast<char>('!' + (i * 7 + i / 91) % 91);
  return text;
}

TEST(serial_open, sets_control_lines_and_discards_waiting_input) {
  struct Case {
    const char* options;
    bool rts;
  };
  for (Case c : {Case{"1200,N,8,1", true}, Case{"9600,N,8,1,RS,CS65535,DS,CD", false}}) {
    SimulatedChannel sim;
    sim.line->receive("stale");
    auto channel = sim.open(c.options);
    SimulatedLine::Control control = sim.line->control();
    EXPECT_TRUE(control.dtr) << c.options;
    EXPECT_EQ(control.rts, c.rts) << c.options;
    EXPECT_EQ(control.discarded, 5) << c.options;
    EXPECT_EQ(control.settings.speed, parse_serial_options(c.options).speed);
    sim.line->receive("X");
    EXPECT_EQ(channel->read_char(), 'X');
    channel->close();
    control = sim.line->control();
    EXPECT_TRUE(control.stopped);
    EXPECT_FALSE(control.dtr);
    EXPECT_FALSE(control.rts);
  }
}

TEST(serial_open, waits_for_the_watched_lines_for_their_time_outs) {
  struct Case {
    const char* options;
    ModemLines lines;
    std::int64_t rises_at;  // when all lines come up (-1: never)
    int failure;
    std::int64_t ends_at;  // fake-clock time when the open returns or fails (the lines are looked
                           // at every line_poll_interval_ms)
  };
  const Case cases[] = {
      {"1200,N,8,1", {true, false, true}, -1, textio::failure_codes::device_timeout, 1000},
      {"1200,N,8,1", {false, true, true}, -1, textio::failure_codes::device_timeout, 1000},
      {"1200,N,8,1", {true, false, true}, 999, 0, 1000},
      {"1200,N,8,1", {true, true, false}, -1, 0, 0},  // carrier not watched by default
      {"1200,N,8,1,CD500", {true, true, false}, -1, textio::failure_codes::device_timeout, 500},
      {"1200,N,8,1,DS2500,CS0", all_down, -1, textio::failure_codes::device_timeout, 2500},
      {"9600,N,8,1,RS,CS65535,DS,CD", {true, false, false}, -1, 0, 0},
      {"9600,N,8,1,RS,CS65535,DS,CD", {false, false, false}, 65000, 0, 65000},
      {"9600,N,8,1,RS,CS65535,DS,CD", {false, true, true}, -1, textio::failure_codes::device_timeout, 65535},
  };
  for (const Case& c : cases) {
    SimulatedChannel sim;
    sim.line->set_lines(c.lines);
    if (c.rises_at >= 0) sim.line->set_lines_at(c.rises_at, all_up);
    std::unique_ptr<SerialChannel> channel;
    EXPECT_EQ(failure_of([&] { channel = sim.open(c.options); }), c.failure) << c.options;
    EXPECT_EQ(sim.clock.now_ms(), c.ends_at) << c.options;
    // A failed open leaves the port released.
    EXPECT_EQ(sim.line->control().stopped, c.failure != 0) << c.options;
  }
}

TEST(serial_send, waits_per_character_for_cts_up_to_its_time_out) {
  SimulatedChannel sim;
  auto channel = sim.open("9600,N,8,1,RS,CS65535,DS,CD");
  sim.line->set_lines({false, false, false});
  sim.line->set_lines_at(30000, {true, false, false});
  channel->write("A");
  ASSERT_TRUE(sim.line->wait_sent(1));
  EXPECT_EQ(sim.line->sent_times().at(0), 30000);

  sim.line->set_lines({false, true, true});
  EXPECT_EQ(failure_of([&] { channel->write("B"); }), textio::failure_codes::device_timeout);
  EXPECT_EQ(sim.clock.now_ms(), 30000 + 65535);
  EXPECT_EQ(sim.line->sent(), "A");  // the channel stays open and usable
  sim.line->set_lines(all_up);
  channel->write("C");
  ASSERT_TRUE(sim.line->wait_sent(2));
  EXPECT_EQ(sim.line->sent(), "AC");
}

TEST(serial_send, options_apply_in_the_order_written) {
  // CS65535 after RS watches CTS again; RS after CS65535 leaves it unwatched.
  struct Case {
    const char* options;
    int failure;
  };
  for (Case c : {Case{"9600,N,8,1,RS,CS65535", textio::failure_codes::device_timeout},
                 Case{"9600,N,8,1,CS65535,RS", 0}}) {
    SimulatedChannel sim;
    auto channel = sim.open(c.options);
    EXPECT_FALSE(sim.line->control().rts) << c.options;
    sim.line->set_lines({false, true, true});
    EXPECT_EQ(failure_of([&] { channel->write("Z"); }), c.failure) << c.options;
  }
}

TEST(serial_send, line_end_is_a_lone_cr_unless_lf_was_asked_for) {
  struct Case {
    const char* options;
    const char* sent;
  };
  for (Case c : {Case{"9600,N,8,1,RS,CS65535,DS,CD", "SP1;\rPA 0,0;\r"}, Case{"1200,N,8,1,LF", "SP1;\r\nPA 0,0;\r\n"}}) {
    SimulatedChannel sim;
    auto channel = sim.open(c.options);
    channel->write("SP1;\rPA 0,0;\r");
    channel->close();
    EXPECT_EQ(sim.line->sent(), c.sent) << c.options;
  }
}

TEST(serial_send, port_pauses_while_a_watched_line_is_down_and_resumes_by_itself) {
  SimulatedChannel sim;
  auto channel = sim.open("1200,N,8,1");
  sim.line->hold(true);
  channel->write("ABC");
  ASSERT_TRUE(sim.line->wait_held_transmit());  // A is in the port; B and C wait in the queue
  sim.line->set_lines({true, false, true});
  int reads = sim.line->line_reads();
  sim.line->hold(false);
  ASSERT_TRUE(sim.line->wait_sent(1));
  ASSERT_TRUE(sim.line->wait_line_reads(reads + 2));  // the sender has looked at the lines twice
  EXPECT_EQ(sim.line->sent(), "A");
  sim.line->set_lines(all_up);
  ASSERT_TRUE(sim.line->wait_sent(3));
  EXPECT_EQ(sim.line->sent(), "ABC");
}

TEST(serial_send, nothing_is_lost_or_doubled_through_a_full_queue) {
  SimulatedChannel sim;
  auto channel = sim.open("9600,N,8,1");
  const std::string text = numbered_text(5 * send_queue_size + 17);
  sim.line->hold(true);
  std::thread writer([&] { channel->write(text); });  // blocks once the queue is full
  ASSERT_TRUE(sim.line->wait_held_transmit());
  sim.line->hold(false);
  writer.join();
  channel->close();
  EXPECT_EQ(sim.line->sent(), text);
}

TEST(serial_send, a_line_that_drops_while_the_queue_is_full_times_out) {
  SimulatedChannel sim;
  auto channel = sim.open("9600,N,8,1,RS,CS65535,DS,CD");
  sim.line->hold(true);
  channel->write("A");
  ASSERT_TRUE(sim.line->wait_held_transmit());   // A is in the port
  const std::string queued(send_queue_size, 'q');
  channel->write(queued);                        // the queue is full
  const int reads = sim.line->line_reads();
  auto writer = std::async(std::launch::async, [&] { return failure_of([&] { channel->write("Z"); }); });
  ASSERT_TRUE(sim.line->wait_line_reads(reads + 1));  // Z found CTS up and waits for room
  sim.line->set_lines({false, true, true});
  sim.line->hold(false);
  if (writer.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    ADD_FAILURE() << "the wait for room ignored the CTS time-out";
    sim.line->set_lines(all_up);
  }
  EXPECT_EQ(writer.get(), textio::failure_codes::device_timeout);
  EXPECT_EQ(sim.clock.now_ms(), 65535);  // measured from the start of Z
  sim.line->set_lines(all_up);             // the channel stays open; Z was not queued
  ASSERT_TRUE(sim.line->wait_sent(1 + send_queue_size));
  channel->close();
  EXPECT_EQ(sim.line->sent(), "A" + queued);
}

TEST(serial_close, waits_for_the_queue_to_empty) {
  SimulatedChannel sim;
  auto channel = sim.open("9600,N,8,1");
  sim.line->hold(true);
  channel->write("abc");
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    sim.line->hold(false);
  });
  channel->close();
  release.join();
  EXPECT_EQ(sim.line->sent(), "abc");
  EXPECT_TRUE(sim.line->control().stopped);
}

TEST(serial_close, gives_up_on_a_port_that_never_takes_a_character) {
  SimulatedChannel sim;
  auto channel = sim.open("9600,N,8,1,CS0,DS0");
  sim.line->hold(true);
  channel->write("abc");
  channel->close();  // returns after the stall limit instead of hanging the program's end
  EXPECT_EQ(sim.line->sent(), "");
  EXPECT_TRUE(sim.line->control().stopped);
}

TEST(serial_receive, overflow_fails_the_next_read_and_keeps_the_buffer_readable) {
  SimulatedChannel sim;
  auto channel = sim.open("1200,N,8,1");
  const std::string text = numbered_text(receive_buffer_size + 100);
  sim.line->receive(text);
  EXPECT_EQ(failure_of([&] { channel->read_char(); }), textio::failure_codes::communication_buffer_overflow);
  std::string got;
  for (std::size_t i = 0; i < receive_buffer_size; ++i) got += channel->read_char();
  EXPECT_EQ(got, text.substr(0, receive_buffer_size));
  sim.line->receive("Z");
  EXPECT_EQ(channel->read_char(), 'Z');
}

TEST(serial_receive, exactly_a_full_buffer_is_no_overflow) {
  SimulatedChannel sim;
  auto channel = sim.open("1200,N,8,1");
  sim.line->receive(std::string(receive_buffer_size, 'q'));
  EXPECT_EQ(channel->read_char(), 'q');
}

TEST(serial_receive, flags_fail_one_read_each_before_the_put_back_character) {
  SimulatedChannel sim;
  auto channel = sim.open("1200,N,8,1");
  sim.line->receive("ab");
  EXPECT_EQ(channel->read_char(), 'a');
  channel->put_back('a');
  sim.line->receive("c", true);  // a character with a line error
  sim.line->receive(std::string(receive_buffer_size, 'x'));
  EXPECT_EQ(failure_of([&] { channel->read_char(); }), textio::failure_codes::communication_buffer_overflow);
  EXPECT_EQ(failure_of([&] { channel->read_char(); }), textio::failure_codes::device_io_error);
  EXPECT_EQ(channel->read_char(), 'a');  // the put-back character
  EXPECT_EQ(channel->read_char(), 'b');
  EXPECT_EQ(channel->read_char(), 'c');  // the character with the error is kept
  EXPECT_EQ(channel->read_char(), 'x');
}

TEST(serial_receive, discarding_input_drops_characters_and_pending_failures) {
  SimulatedChannel sim;
  auto channel = sim.open("1200,N,8,1");
  sim.line->receive("ab");
  EXPECT_EQ(channel->read_char(), 'a');
  channel->put_back('a');
  sim.line->receive("c", true);
  sim.line->receive(std::string(receive_buffer_size, 'x'));
  channel->discard_input();
  sim.line->receive("Z");
  EXPECT_EQ(channel->read_char(), 'Z');  // no failure, nothing from before
  sim.line->receive(std::string(receive_buffer_size, 'y'));  // the whole buffer is free again
  EXPECT_EQ(channel->read_char(), 'y');
}

TEST(serial_receive, a_waiting_read_takes_characters_from_another_thread_in_order) {
  SimulatedChannel sim;
  auto channel = sim.open("1200,N,8,1");
  const std::string text = numbered_text(50000);
  std::atomic<std::size_t> taken{0};
  std::thread sender([&] {
    // Stay below the buffer's size so that nothing overflows: this is about hand-over, not loss.
    constexpr std::size_t chunk = 300;
    for (std::size_t at = 0; at < text.size(); at += chunk) {
      while (at - taken.load() > receive_buffer_size - chunk) std::this_thread::yield();
      sim.line->receive(std::string_view(text).substr(at, chunk));
    }
  });
  std::string got;
  while (got.size() < text.size()) {
    got += channel->read_char();
    taken.store(got.size());
  }
  sender.join();
  EXPECT_EQ(got, text);
}

// Each wait of a serial channel ends at a break signal (the test sends itself SIGINT).
class BreakInWait : public ::testing::TestWithParam<const char*> {};

TEST_P(BreakInWait, ends_the_wait) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string wait = GetParam();
  EXPECT_EXIT(
      {
        textio::install_break_signals();
        auto line = std::make_shared<SimulatedLine>(steady_clock());
        SerialSettings settings = parse_serial_options("9600,N,8,1,CS65535,DS65535");
        std::unique_ptr<SerialChannel> channel;
        if (wait != "open") channel = std::make_unique<SerialChannel>(make_simulated_port(line), settings, steady_clock());
        std::thread signaller([] {
          std::this_thread::sleep_for(std::chrono::milliseconds(100));
          ::kill(::getpid(), SIGINT);
        });
        signaller.detach();
        try {
          if (wait == "open") {
            line->set_lines({true, false, true});
            channel = std::make_unique<SerialChannel>(make_simulated_port(line), settings, steady_clock());
          } else if (wait == "receive") {
            channel->read_char();
          } else if (wait == "handshake") {
            line->set_lines({false, true, true});
            channel->write("A");
          } else if (wait == "room") {
            line->hold(true);
            channel->write(std::string(send_queue_size + 10, 'r'));
          } else if (wait == "close") {
            line->hold(true);
            channel->write("abc");
            channel->close();  // never throws: returns once the break is seen
            std::_Exit(4);
          }
        } catch (const textio::BreakRequested&) {
          std::_Exit(3);
        }
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(wait == "close" ? 4 : 3), "");
}

INSTANTIATE_TEST_SUITE_P(waits, BreakInWait, ::testing::Values("open", "receive", "handshake", "room", "close"));

}  // namespace
}  // namespace mapsheet::serial
