#pragma once
// The text screen as an output channel: 80 columns, a current column, written at once to standard
// output whether or not it is a terminal (a prompt is visible before the program waits).

#include <string_view>

namespace mapsheet::textio {

inline constexpr int screen_width = 80;

// Writes printable text at the cursor; after the 80th character of a line the cursor moves to the
// start of the next line by itself (a line end is sent). Bytes below 32 are sent but take no
// column. A screen that has gone away (closed pipe) drops the text; nothing fails.
void screen_write(std::string_view text);
// Moves the cursor to the start of the next line.
void screen_new_line();
// Printable characters written since the last line end (0 to 79).
int screen_column();
// Sounds the terminal bell (BEL, the line editor's refusal). The column does not change.
void screen_beep();
// Sends bytes that take no column (cursor moves, erasing) to the screen as they stand.
void screen_send(std::string_view bytes);
// Tells the screen where the cursor stands after the line editor moved it (0 to 79; taken modulo 80).
void screen_set_column(int column);

}  // namespace mapsheet::textio
