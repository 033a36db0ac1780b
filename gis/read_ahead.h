#pragma once
// A layer's areas read a batch ahead of the caller: the outlines come from the files on the
// caller's thread, and the sizes of the batch read ahead (the geodesic area above all, most of
// what an area costs) are worked out on helper threads while the caller hands out the batch
// before it, as a conversion writes each feature it is given. The areas, their values and the
// problems met come out in the order and at the place they would without it.

#include <cstddef>
#include <exception>
#include <functional>
#include <future>
#include <optional>
#include <vector>

#include "gis/area_sizes.h"
#include "gis/sheet_layers.h"

namespace mapsheet::gis {

// How many helper threads size a layer's areas: GDAL's GDAL_NUM_THREADS (a number or ALL_CPUS)
// counts the reading thread among them; unset, one fewer than the processors, at most 4. A value
// that is no number gives none.
unsigned sizing_helpers();

class SizedReadAhead {
 public:
  // Gives the next area without its sizes (none at the end), adding the problems met on the way to
  // `problems`; may raise. Called on the caller's thread alone, from next().
  using ReadNext = std::function<std::optional<SheetFeature>(std::vector<FileProblem>& problems)>;
  static constexpr std::size_t default_batch_size = 1024;

  // Reads nothing yet. `helpers` 0: the sizes are worked out on the caller's thread, as each batch
  // is taken; where no thread can be started, a share is sized on the caller's thread instead.
  SizedReadAhead(ReadNext read_next, const AreaSizer& sizer, unsigned helpers,
                 std::size_t batch_size = default_batch_size);
  // Waits for the batch being sized, which is dropped.
  ~SizedReadAhead();
  SizedReadAhead(const SizedReadAhead&) = delete;
  SizedReadAhead& operator=(const SizedReadAhead&) = delete;

  // The next area with its sizes, the problems met before it added to `problems`; none at the end.
  // What read_next raised is raised here, after the areas read before it; a call after the end or
  // after a failure asks read_next again.
  std::optional<SheetFeature> next(std::vector<FileProblem>& problems);

 private:
  struct Step {
    std::optional<SheetFeature> feature;  // none: the end
    std::vector<FileProblem> problems;     // met before it
  };
  struct Batch {
    std::vector<Step> steps;
    std::exception_ptr failure;  // raised by read_next after the steps
    bool ends = false;           // the last step is the end, or the failure follows
  };
  Batch read_batch();
  void start_sizing(Batch& batch);
  void finish_sizing();
  void take_next_batch();

  ReadNext read_next_;
  std::vector<AreaSizer> sizers_;  // one a helper (one, the caller's, when there are none)
  unsigned helpers_;
  std::size_t batch_size_;
  Batch current_;
  std::size_t at_ = 0;  // the next step of current_ to hand out
  Batch coming_;        // read ahead, its sizes being worked out while sizing_ runs
  bool has_coming_ = false;
  std::vector<std::future<void>> sizing_;  // last, so that it is waited for before the batches go
};

}  // namespace mapsheet::gis
