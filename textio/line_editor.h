#pragma once
// The line editor: one typed entry of at most 255 characters, edited with the keys of the keyboard
// (replace mode by default, Ins for insert mode), drawn on the screen from the cursor onwards.

#include <cstddef>
#include <string>

#include "textio/key_decoder.h"

namespace mapsheet::textio {

inline constexpr std::size_t longest_entry = 255;
inline constexpr int tab_stop_width = 8;

// An entry being edited. start_column is the screen column where it began (for the tab stops).
struct LineEntry {
  std::string text;
  std::size_t cursor = 0;
  bool insert_mode = false;
  int start_column = 0;
};

enum class EditOutcome { go_on, refused, entered, break_requested };

// Applies one key to the entry. A refused key (one beyond 255 characters, Up, Home, a control key
// ...) leaves it unchanged and asks for a beep; Enter ends the entry, Ctrl-C asks for a break.
EditOutcome apply_key(LineEntry& entry, const Key& key);

// Reads one entry with the line editor on the terminal (raw mode must be on), starting at the
// screen's cursor, and moves the screen to a new line after it. A Ctrl-C, a signal or the end of
// the terminal's input ends the run as a break does (BreakRequested, with the cursor after the entry).
std::string edit_line_on_terminal();

// Reads one entry from plain input lines: Tab becomes blanks to the next stop, other control
// characters are dropped as the editor refuses them (a Ctrl-C byte is a break), the entry is cut at
// 255 characters, and the line is echoed to the screen as typing would show it. The end of input
// ends the run (InputEnded).
std::string read_plain_entry();

}  // namespace mapsheet::textio
