#include "textio/device_registry.h"

#include <utility>

namespace mapsheet::textio {
namespace {

DeviceOpener& opener() {
  static DeviceOpener registered;
  return registered;
}

}  // namespace

void set_device_opener(DeviceOpener new_opener) { opener() = std::move(new_opener); }

const DeviceOpener& registered_device_opener() { return opener(); }

}  // namespace mapsheet::textio
