/*
 * Turns each question into typed values, taken from the console or from the answers file.
 * start_dialogue has to run first: the flag it returns picks the source for each later ask, and
 * tells end_dialogue whether there is a file to close.
 */
#include "plotmap/dialogue.h"

#include "textio/channels.h"
#include "textio/console.h"
#include "textio/failure.h"

namespace mapsheet::plotmap {
namespace {

using textio::ValueKind;

constexpr std::string_view batch_prompt = "BATCH (Y/N)? ";
constexpr std::string_view answers_file_prompt = "ENTER FILENAME: ";

}  // namespace

Dialogue start_dialogue() {
  Dialogue dialogue;
  const std::string answer = std::get<std::string>(textio::ask_line(batch_prompt, false, {ValueKind::text})[0]);
  dialogue.batch = answer == "Y" || answer == "y";  // a lone "y" stands for "Y"
  if (dialogue.batch) {
    const std::string name = std::get<std::string>(textio::ask_line(answers_file_prompt, false, {ValueKind::text})[0]);
    textio::FailureStep step(step_name_of(answers_file_prompt));
    textio::open_channel(answers_channel, name, textio::OpenMode::read);
  }
  return dialogue;
}

std::vector<textio::Value> ask(const Dialogue& dialogue, std::string_view prompt,
                               std::initializer_list<ValueKind> kinds) {
  textio::FailureStep step(step_name_of(prompt));
  if (dialogue.batch) return textio::read_fields(answers_channel, kinds);
  return textio::ask_line(prompt, false, kinds);
}

std::string ask_text(const Dialogue& dialogue, std::string_view prompt) {
  return std::get<std::string>(ask(dialogue, prompt, {ValueKind::text})[0]);
}

std::int16_t ask_integer(const Dialogue& dialogue, std::string_view prompt) {
  return std::get<std::int16_t>(ask(dialogue, prompt, {ValueKind::integer})[0]);
}

std::string_view step_name_of(std::string_view prompt) {
  // "ENTER SIZE OF SYMBOL: " gives "ENTER SIZE OF SYMBOL"; a prompt of nothing but these
  // characters is kept whole. The result is a view into the prompt, which must outlive it.
  const std::size_t end = prompt.find_last_not_of(" :=?");
  return end == std::string_view::npos ? prompt : prompt.substr(0, end + 1);
}

// Not the opposite of passes_no_test: an empty answer fails both, so the test a caller picks
// decides what such an answer means.
bool passes_yes_test(std::string_view answer) { return answer == "Y" || answer == "y"; }

bool passes_no_test(std::string_view answer) { return answer == "N" || answer == "n"; }

void end_dialogue(const Dialogue& dialogue) {
  if (dialogue.batch) textio::close_channel(answers_channel);
}

}  // namespace mapsheet::plotmap
