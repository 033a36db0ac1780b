#include "textio/console.h"

#include "textio/break_watch.h"
#include "textio/key_decoder.h"
#include "textio/line_editor.h"
#include "textio/line_split.h"
#include "textio/screen.h"
#include "textio/terminal.h"

namespace mapsheet::textio {
namespace {

constexpr std::string_view question_mark = "? ";
constexpr std::string_view redo_message = "?Redo from start";
constexpr std::string_view overflow_message = "Overflow";
constexpr unsigned char carriage_return = '\r';
constexpr std::string_view clear_sequence = "\x1b[H\x1b[2J";

void show_line(std::string_view text) {
  screen_write(text);
  screen_new_line();
}

}  // namespace

std::vector<Value> ask_line(std::string_view prompt, bool question_mark_form, std::span<const ValueKind> kinds) {
  // Raw mode before the prompt shows: whatever is typed once the prompt is visible reaches the
  // editor as keys, not the terminal's own line editing.
  RawMode raw;
  bool editor = console_is_terminal();
  for (;;) {
    screen_write(prompt);
    if (question_mark_form) screen_write(question_mark);
    std::string line = editor ? edit_line_on_terminal() : read_plain_entry();
    LineSplit split = split_typed_line(line, kinds);
    if (split.status == LineSplit::Status::fits) return std::move(split.values);
    if (split.status == LineSplit::Status::overflow) show_line(overflow_message);
    show_line(redo_message);
  }
}

std::vector<Value> ask_line(std::string_view prompt, bool question_mark_form, std::initializer_list<ValueKind> kinds) {
  return ask_line(prompt, question_mark_form, std::span<const ValueKind>(kinds.begin(), kinds.size()));
}

int wait_key() {
  RawMode raw;
  if (!console_is_terminal()) {
    ByteRead read = read_input_byte(-1);
    if (read.status != ByteRead::Status::byte) throw InputEnded{};
    if (read.byte == key_code(Key{KeyKind::break_key})) {
      request_break();
      raise_break();
    }
    // A CR LF line end is one Enter: its LF must not become an empty answer to the next prompt.
    if (read.byte == carriage_return) take_line_feed_of_enter();
    return read.byte;
  }
  KeyDecoder decoder;
  Key key = decode_key(decoder, read_input_byte);
  if (key.kind == KeyKind::end_of_input || key.kind == KeyKind::break_key) {
    request_break();
    raise_break();
  }
  return key_code(key);
}

// A transcript (standard output not a terminal) gets no control bytes: the text after a clear
// simply starts on a line of its own.
void clear_screen() {
  if (screen_is_terminal()) {
    screen_send(clear_sequence);
    screen_set_column(0);
  } else if (screen_column() != 0) {
    screen_new_line();
  }
}

}  // namespace mapsheet::textio
