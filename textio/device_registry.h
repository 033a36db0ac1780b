#pragma once
// The opener registered for COM names (set_device_opener of device.h), as open_channel looks it up.
// The registry stands on the device seam alone; the seam knows nothing of it.

#include "textio/device.h"

namespace mapsheet::textio {

// The registered opener; empty when none was registered.
const DeviceOpener& registered_device_opener();

}  // namespace mapsheet::textio
