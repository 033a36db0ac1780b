#pragma once
// A record file read as plotmap reads it: text fields one after another (leading and trailing
// blanks dropped, a comma or a line end closing a field), through the text layer's own reader, with
// the line each field stands on for messages.

#include <optional>
#include <string>

#include "textio/field_reader.h"
#include "textio/text_file_reader.h"

namespace mapsheet::gis {

class TextFields {
 public:
  // Opens the file; raises the text layer's failures (53 when it is missing).
  explicit TextFields(const std::string& path);
  // The next field, or none at the end of the text. Raises 72 when the file cannot be read.
  std::optional<std::string> next();
  // The next field read as a double number (blanks end it, as in the corner file); none at the end.
  // Raises 6 for a number beyond a double, 72 when the file cannot be read.
  std::optional<double> next_number();
  // The line (from 1) the field last returned began on.
  long line() const { return field_line_; }

 private:
  // The file's characters, counting the line feeds passed.
  struct Source final : textio::CharSource {
    explicit Source(const std::string& path) : reader(textio::open_text_reader(path)) {}
    std::optional<char> next() override;
    void put_back(char c) override;
    bool is_serial() const override { return false; }
    textio::TextFileReader reader;
    std::optional<char> put_back_char;
    long line_feeds = 0;
  };
  template <typename T>
  std::optional<T> next_of(textio::ValueKind kind);
  Source source_;
  long field_line_ = 0;
};

}  // namespace mapsheet::gis
