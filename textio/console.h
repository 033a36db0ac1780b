#pragma once
// The keyboard and the text screen: prompted entry with the line editor, single keys, clearing.
// On a terminal the line editor runs in raw mode; when standard input is not a terminal each of
// its lines is one typed entry, echoed to the screen. The end of that input ends the run
// (InputEnded).

#include <initializer_list>
#include <span>
#include <string_view>
#include <vector>

#include "textio/value.h"

namespace mapsheet::textio {

// Shows the prompt (and "? " in the question-mark form), reads one edited line and splits it into
// one value per kind. A line that does not fit shows "?Redo from start" (after "Overflow" for a
// number out of range) and asks again; nothing is returned until the whole line fits. Never
// raises a numbered failure; Ctrl-C or a signal ends the run as a break does (BreakRequested), the
// end of plain input with InputEnded.
std::vector<Value> ask_line(std::string_view prompt, bool question_mark, std::span<const ValueKind> kinds);
std::vector<Value> ask_line(std::string_view prompt, bool question_mark, std::initializer_list<ValueKind> kinds);

// Waits for one key press, not echoed; returns its code (the character, 13 Enter, 27 Esc, 8
// Backspace, 9 Tab, 0 for keys without a code such as arrows). When standard input is not a
// terminal it takes one byte (a CR LF pair is one Enter). Ctrl-C or a signal ends the run as a break
// does; the end of plain input with InputEnded.
int wait_key();

// Clears the screen and puts the cursor at the top left. When standard output is not a terminal
// (a transcript) it sends no control bytes: only a line end when the cursor is not at a line start.
void clear_screen();

}  // namespace mapsheet::textio
