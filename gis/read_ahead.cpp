/*
 * Reads areas in batches through read_next_ and hands them out one at a time with their sizes
 * added. next() works through current_ and, when that runs out, has take_next_batch swap in
 * coming_, whose sizes were being worked out meanwhile, and read another behind it. Helpers hold
 * bare pointers into a batch's steps, so finish_sizing must come before that batch is moved, read
 * or dropped.
 */
#include "gis/read_ahead.h"

#include <cpl_conv.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

namespace mapsheet::gis {
namespace {

constexpr unsigned most_default_helpers = 4;

}  // namespace

unsigned sizing_helpers() {
  // hardware_concurrency may give 0 when the count is unknown; taken as 1, it keeps processors - 1
  // from wrapping round.
  const unsigned processors = std::max(1u, std::thread::hardware_concurrency());
  const char* setting = CPLGetConfigOption("GDAL_NUM_THREADS", nullptr);
  if (setting == nullptr) return std::min(most_default_helpers, processors - 1);
  if (EQUAL(setting, "ALL_CPUS")) return processors - 1;
  const long threads = std::strtol(setting, nullptr, 10);
  // The reading thread is taken off: "8" gives 7 helpers, "1" or a word gives 0, and "500" stops
  // at 64.
  return threads <= 1 ? 0 : static_cast<unsigned>(std::min(threads - 1, 64L));
}

SizedReadAhead::SizedReadAhead(ReadNext read_next, const AreaSizer& sizer, unsigned helpers, std::size_t batch_size)
    : read_next_(std::move(read_next)),
      sizers_(std::max(1u, helpers), sizer),
      helpers_(helpers),
      batch_size_(std::max<std::size_t>(1, batch_size)) {}

SizedReadAhead::~SizedReadAhead() {
  for (std::future<void>& sizing : sizing_) sizing.wait();
}

SizedReadAhead::Batch SizedReadAhead::read_batch() {
  Batch batch;
  batch.steps.reserve(batch_size_);
  while (batch.steps.size() < batch_size_) {
    Step step;
    try {
      step.feature = read_next_(step.problems);
    } catch (...) {
      // Raised in its place: after the areas before it, which the caller is still to get.
      batch.failure = std::current_exception();
      batch.ends = true;
      return batch;
    }
    const bool end = !step.feature;
    batch.steps.push_back(std::move(step));
    if (end) {
      batch.ends = true;
      break;
    }
  }
  return batch;
}

namespace {

void size_steps(std::vector<SheetFeature*> areas, AreaSizer& sizer) {
  for (SheetFeature* area : areas) add_sizes(*area, sizer);
}

}  // namespace

// The batch's areas in one share a helper, each share with a sizer of its own; the batch stays
// where it is until finish_sizing.
void SizedReadAhead::start_sizing(Batch& batch) {
  std::vector<SheetFeature*> areas;
  for (Step& step : batch.steps)
    if (step.feature) areas.push_back(&*step.feature);
  if (helpers_ == 0) {
    size_steps(std::move(areas), sizers_.front());
    return;
  }
  // Rounded up, so the shares never outnumber the sizers: 10 areas among 4 helpers go 3, 3, 3 and
  // 1, while 9 areas keep only three helpers busy.
  const std::size_t share = (areas.size() + helpers_ - 1) / helpers_;
  for (std::size_t helper = 0, begin = 0; begin < areas.size(); ++helper, begin += share) {
    std::vector<SheetFeature*> part(areas.begin() + static_cast<std::ptrdiff_t>(begin),
                                    areas.begin() + static_cast<std::ptrdiff_t>(std::min(areas.size(), begin + share)));
    AreaSizer& sizer = sizers_[helper];
    try {
      // The task gets a copy of part, which leaves part whole for the catch below.
      sizing_.push_back(std::async(std::launch::async, size_steps, part, std::ref(sizer)));
    } catch (const std::system_error&) {
      size_steps(std::move(part), sizer);  // no thread to be had: on this one
    }
  }
}

// Every helper is waited for before any failure of theirs is raised, so none is left at work.
void SizedReadAhead::finish_sizing() {
  for (std::future<void>& sizing : sizing_) sizing.wait();
  // Moved out first, so that sizing_ is empty for the next batch even when get() raises.
  std::vector<std::future<void>> done = std::move(sizing_);
  sizing_.clear();
  for (std::future<void>& sizing : done) sizing.get();
}

void SizedReadAhead::take_next_batch() {
  if (has_coming_) {
    has_coming_ = false;
    finish_sizing();
    current_ = std::move(coming_);
  } else {
    current_ = read_batch();
    start_sizing(current_);
    finish_sizing();
  }
  at_ = 0;
  // Nothing is read past an end or a failure until the caller asks again.
  if (current_.ends) return;
  coming_ = read_batch();
  has_coming_ = true;
  start_sizing(coming_);
}

std::optional<SheetFeature> SizedReadAhead::next(std::vector<FileProblem>& problems) {
  // A loop, since a batch whose first read failed has no steps, only the failure to raise.
  while (at_ == current_.steps.size()) {
    if (current_.failure) {
      const std::exception_ptr failure = std::exchange(current_.failure, nullptr);
      current_ = Batch{};
      at_ = 0;
      std::rethrow_exception(failure);
    }
    take_next_batch();
  }
  Step& step = current_.steps[at_++];
  for (FileProblem& problem : step.problems) problems.push_back(std::move(problem));
  return std::move(step.feature);
}

}  // namespace mapsheet::gis
