#pragma once
// The text screen as an output channel: 80 columns, a current column, written at once to standard
// output whether or not it is a terminal (a prompt is visible before the program waits).

#include <string_view>

namespace mapsheet::textio {

inline constexpr int screen_width = 80;

// Writes printable text at the cursor; after the 80th character of a line the cursor moves to the
// start of the next line by itself.
void screen_write(std::string_view text);
// Moves the cursor to the start of the next line.
void screen_new_line();
// Printable characters written since the last line end (0 to 79).
int screen_column();
// Sounds the terminal bell (the line editor's refusal).
void screen_beep();

}  // namespace mapsheet::textio
