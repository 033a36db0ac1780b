#pragma once
// The opener registered for COM names, as open_channel looks it up.

#include "textio/device.h"

namespace mapsheet::textio {

// The registered opener; empty when none was registered.
const DeviceOpener& registered_device_opener();

}  // namespace mapsheet::textio
