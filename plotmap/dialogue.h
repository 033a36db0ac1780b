#pragma once
// The plotting dialogue's questions: asked on the console, or in batch mode read from the answers
// file on channel 4 with nothing shown; and the yes and no tests of the answers.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "textio/value.h"

namespace mapsheet::plotmap {

inline constexpr int answers_channel = 4;

// Whether the answers come from the answers file.
struct Dialogue {
  bool batch = false;
};

// Asks "BATCH (Y/N)? " (a lone "y" counts as "Y") and, in batch mode, "ENTER FILENAME: ", whose
// file is opened for reading as the answers file. Opening raises 52/53 (untrapped: ends the run).
Dialogue start_dialogue();

// One question: in batch mode one field per kind from the answers file (62 when it has run out),
// otherwise the plain prompt and one typed line (redone until it fits). The question names the
// step of an untrapped failure.
std::vector<textio::Value> ask(const Dialogue& dialogue, std::string_view prompt,
                               std::initializer_list<textio::ValueKind> kinds);
std::string ask_text(const Dialogue& dialogue, std::string_view prompt);
std::int16_t ask_integer(const Dialogue& dialogue, std::string_view prompt);

// The name a question gives its step in an untrapped failure's report: the prompt without its
// trailing blanks, colon, equals sign or question mark.
std::string_view step_name_of(std::string_view prompt);

// The answer is exactly "Y" or "y".
bool passes_yes_test(std::string_view answer);
// The answer is exactly "N" or "n".
bool passes_no_test(std::string_view answer);

// Closes the answers file in batch mode.
void end_dialogue(const Dialogue& dialogue);

}  // namespace mapsheet::plotmap
