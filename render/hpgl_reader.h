#pragma once
// The HP-GL interpreter: runs the instructions plotmap writes to a plot file or to the online
// plotter, as a pen plotter would, and keeps what it draws as a Picture.
//
// Drawn: IN SP PU PD PA PR IW LT SI DT LB PM CI FP EP. Taken and changing nothing on the page: IP
// (no scaling is ever set), RO (noted in the picture; the plot is drawn in the frame its
// coordinates are written in), VS and CV (pen speed, curve smoothing), FT 1 and 2 (solid fill, the
// only fill plotmap asks for) and the device-control sequences ESC . I N M T L @ (handshake and
// buffer set-up). Every other instruction is counted in Picture::skipped and not guessed at; a
// malformed one, or one with a parameter the plotter would refuse, goes to Picture::problems and
// changes nothing, as the plotter ignores it.

#include <cstddef>
#include <functional>
#include <string_view>

#include "render/picture.h"

namespace mapsheet::render {

// Takes each mark as the reader finishes it, in drawing order. The mark is the reader's: it is
// reused once the call returns. The plot so far (its windows among them) is the reader's too.
using MarkSink = std::function<void(const Mark& mark, const Picture& plot)>;
// Fills up to `size` bytes of `buffer` with the next bytes of the stream; returns how many, 0 at its
// end (or when it cannot be read: the caller of read_plot tells that apart itself).
using ByteSource = std::function<std::size_t(char* buffer, std::size_t size)>;

// The picture the stream draws. Never fails: every fault is one of Picture::problems.
Picture read_plot(std::string_view stream);

// The same read piece by piece from `source`, each mark handed to `sink` as it is finished instead of
// kept: the plot comes back without its marks, and memory stays that of the largest instruction
// whatever the plot's size. Never fails.
Picture read_plot(const ByteSource& source, const MarkSink& sink);

}  // namespace mapsheet::render
