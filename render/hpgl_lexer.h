#pragma once
// The HP-GL stream cut into instructions: two-letter mnemonics (either case) with their numeric
// parameters, labels and label terminators with their text, and ESC . device-control sequences.
// The stream ends at its end mark (character 26), as a plot file does, or at its last byte, as the
// online plotter's stream does. Line ends (CR, LF or both) part parameters like blanks and commas.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mapsheet::render {

inline constexpr char end_mark = 26;
inline constexpr char default_label_terminator = 3;  // ETX, until DT names another

struct Instruction {
  std::string mnemonic;            // "PA", "LB" ...; a device-control sequence is "ESC.L", "ESC.@" ...
  std::vector<double> parameters;  // numbers in stream order; device-control parameters are not kept
  std::string text;                // LB: the label without its terminator; DT: the new terminator
  std::size_t offset = 0;          // of the instruction's first byte
  std::string malformed;           // why the instruction cannot be taken as written; empty when it can
  std::size_t malformed_offset = 0;  // of the byte at fault
};

struct Lexer {
  std::string_view stream;  // up to the end mark, or the piece of it read so far
  std::size_t at = 0;
  char terminator = default_label_terminator;
  std::size_t base = 0;     // the stream offset of stream[0]: offsets in instructions count from the start
};

Lexer make_lexer(std::string_view stream);

// The next instruction, or nothing at the end of the stream. A byte that begins no instruction
// comes back as a malformed instruction with an empty mnemonic covering the run of such bytes;
// an instruction with a parameter that is not a number is malformed and runs to its ';'. Never
// fails otherwise.
std::optional<Instruction> next_instruction(Lexer& lexer);
// The same into `instruction`, whose buffers are reused; false at the end of the stream.
bool next_instruction(Lexer& lexer, Instruction& instruction);

}  // namespace mapsheet::render
