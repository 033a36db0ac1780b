#include "textio/line_editor.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "textio/break_watch.h"
#include "textio/screen.h"
#include "textio/terminal.h"

namespace mapsheet::textio {
namespace {

constexpr char blank = ' ';
constexpr unsigned char first_printable = 32;
constexpr unsigned char ctrl_c = 0x03;

// Writes `count` copies of `c` at the cursor, replacing or inserting; refused when none fits.
EditOutcome put_chars(LineEntry& entry, char c, std::size_t count) {
  std::string& text = entry.text;
  std::size_t written = 0;
  for (; written < count; ++written) {
    bool grows = entry.insert_mode || entry.cursor == text.size();
    if (grows && text.size() >= longest_entry) break;
    if (entry.insert_mode)
      text.insert(entry.cursor, 1, c);
    else if (entry.cursor == text.size())
      text += c;
    else
      text[entry.cursor] = c;
    ++entry.cursor;
  }
  return written == count ? EditOutcome::go_on : EditOutcome::refused;
}

// How the entry stands on the screen, so that an edit redraws only what changed. Rows are counted
// from the row where the entry began and broken every 80 columns, as the screen breaks lines.
// After the 80th column of a row the terminal's column is not known (it may wait to wrap, or a
// wider terminal goes on), so the next move sets the column absolutely.
struct EntryScreen {
  int start_column = 0;
  std::string shown;  // the entry's characters now on the screen
  int row = 0;        // terminal cursor, relative to the entry's first row
  int column = 0;     // -1: not known
  std::string out;    // bytes for the screen, sent at once per key
};

int row_of(const EntryScreen& s, std::size_t position) {
  return (s.start_column + static_cast<int>(position)) / screen_width;
}
int column_of(const EntryScreen& s, std::size_t position) {
  return (s.start_column + static_cast<int>(position)) % screen_width;
}

void move_to(EntryScreen& s, std::size_t position) {
  int row = row_of(s, position);
  int column = column_of(s, position);
  if (row > s.row) {
    s.out.append(static_cast<std::size_t>(row - s.row), '\n');  // scrolls when the entry grows a row
    s.column = 0;
  } else if (row < s.row) {
    s.out += "\x1b[" + std::to_string(s.row - row) + "A";
  }
  s.row = row;
  if (s.column != column) {
    s.out += "\x1b[" + std::to_string(column + 1) + "G";
    s.column = column;
  }
}

void put_at(EntryScreen& s, std::size_t position, char c) {
  move_to(s, position);
  s.out += c;
  s.column = column_of(s, position) + 1 == screen_width ? -1 : s.column + 1;
}

// Redraws from the first character that changed, blanks what is no longer part of the entry and
// puts the cursor where the entry's cursor is.
void redraw(EntryScreen& s, const LineEntry& entry) {
  const std::string& text = entry.text;
  std::size_t first = 0;
  while (first < text.size() && first < s.shown.size() && text[first] == s.shown[first]) ++first;
  for (std::size_t p = first; p < text.size(); ++p) put_at(s, p, text[p]);
  for (std::size_t p = std::max(first, text.size()); p < s.shown.size(); ++p) put_at(s, p, blank);
  s.shown = text;
  move_to(s, entry.cursor);
}

void flush(EntryScreen& s) {
  screen_send(s.out);
  s.out.clear();
}

// Leaves the cursor after the entry's last character: at the start of a new line after Enter, or
// just after the text for the "*Break*" report.
void leave_entry(EntryScreen& s, const LineEntry& entry, bool new_line) {
  move_to(s, entry.text.size());
  int column = column_of(s, entry.text.size());
  if (new_line && (column != 0 || entry.text.empty())) {
    s.out += '\n';
    column = 0;
  }
  flush(s);
  screen_set_column(column);
}

[[noreturn]] void end_as_break() {
  request_break();
  raise_break();
}

// Blanks that Tab writes at `column`: up to the next stop, at least one.
int blanks_to_tab_stop(int column) { return tab_stop_width - column % tab_stop_width; }

}  // namespace

EditOutcome apply_key(LineEntry& entry, const Key& key) {
  std::string& text = entry.text;
  switch (key.kind) {
    case KeyKind::character: return put_chars(entry, key.ch, 1);
    case KeyKind::tab: {
      int column = (entry.start_column + static_cast<int>(entry.cursor)) % screen_width;
      return put_chars(entry, blank, static_cast<std::size_t>(blanks_to_tab_stop(column)));
    }
    case KeyKind::enter: entry.insert_mode = false; return EditOutcome::entered;
    case KeyKind::backspace:
      if (entry.cursor > 0) text.erase(--entry.cursor, 1);
      return EditOutcome::go_on;
    case KeyKind::del:
      if (entry.cursor < text.size()) text.erase(entry.cursor, 1);
      return EditOutcome::go_on;
    case KeyKind::left:
      entry.insert_mode = false;
      if (entry.cursor > 0) --entry.cursor;
      return EditOutcome::go_on;
    case KeyKind::right:
      entry.insert_mode = false;
      if (entry.cursor < text.size()) ++entry.cursor;
      return EditOutcome::go_on;
    case KeyKind::end:
      entry.insert_mode = false;
      entry.cursor = text.size();
      return EditOutcome::go_on;
    case KeyKind::ctrl_end:
      entry.insert_mode = false;
      text.erase(entry.cursor);
      return EditOutcome::go_on;
    case KeyKind::esc:
      entry.insert_mode = false;
      text.clear();
      entry.cursor = 0;
      return EditOutcome::go_on;
    case KeyKind::ins: entry.insert_mode = !entry.insert_mode; return EditOutcome::go_on;
    case KeyKind::break_key: return EditOutcome::break_requested;
    case KeyKind::other:
    case KeyKind::end_of_input: break;
  }
  return EditOutcome::refused;
}

std::string edit_line_on_terminal() {
  LineEntry entry;
  entry.start_column = screen_column();
  EntryScreen screen;
  screen.start_column = entry.start_column;
  screen.column = entry.start_column;
  KeyDecoder decoder;
  const ByteSource keyboard = read_input_byte;
  for (;;) {
    Key key;
    try {
      key = decode_key(decoder, keyboard);
    } catch (const BreakRequested&) {
      leave_entry(screen, entry, false);
      throw;
    }
    if (key.kind == KeyKind::end_of_input) {
      leave_entry(screen, entry, false);
      end_as_break();
    }
    EditOutcome outcome = apply_key(entry, key);
    redraw(screen, entry);
    flush(screen);
    switch (outcome) {
      case EditOutcome::go_on: break;
      case EditOutcome::refused: screen_beep(); break;
      case EditOutcome::entered: leave_entry(screen, entry, true); return entry.text;
      case EditOutcome::break_requested: leave_entry(screen, entry, false); end_as_break();
    }
  }
}

std::string read_plain_entry() {
  std::optional<std::string> line = read_input_line();
  if (!line) throw InputEnded{};
  int start_column = screen_column();
  std::string entry;
  for (char c : *line) {
    if (static_cast<unsigned char>(c) == ctrl_c) {
      screen_write(entry);
      end_as_break();
    }
    std::size_t count = 1;
    if (c == '\t') {
      count = static_cast<std::size_t>(blanks_to_tab_stop((start_column + static_cast<int>(entry.size())) % screen_width));
      c = blank;
    } else if (static_cast<unsigned char>(c) < first_printable) {
      continue;
    }
    for (; count > 0 && entry.size() < longest_entry; --count) entry += c;
  }
  screen_write(entry);
  if (screen_column() != 0 || entry.empty()) screen_new_line();
  return entry;
}

}  // namespace mapsheet::textio
