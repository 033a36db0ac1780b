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

#include <string_view>

#include "render/picture.h"

namespace mapsheet::render {

// The picture the stream draws. Never fails: every fault is one of Picture::problems.
Picture read_plot(std::string_view stream);

}  // namespace mapsheet::render
