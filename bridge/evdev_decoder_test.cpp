// Which input devices --evdev auto takes for a tablet, and the button table a user changes.

#include "bridge/evdev_decoder.h"

#include <gtest/gtest.h>

#include <initializer_list>

#include "bridge/evdev_device.h"

namespace mapsheet::bridge {
namespace {

// A described device with X and Y axes and the given buttons (and multitouch axes when asked).
DevicePointer device_with(std::initializer_list<unsigned> buttons, bool multitouch = false) {
  DevicePointer device(libevdev_new());
  input_absinfo axis{0, 0, 10000, 0, 0, 100};
  libevdev_enable_event_code(device.get(), EV_ABS, ABS_X, &axis);
  libevdev_enable_event_code(device.get(), EV_ABS, ABS_Y, &axis);
  if (multitouch) libevdev_enable_event_code(device.get(), EV_ABS, ABS_MT_POSITION_X, &axis);
  for (unsigned code : buttons) libevdev_enable_event_code(device.get(), EV_KEY, code, nullptr);
  return device;
}

TEST(looks_like_tablet, takes_pens_pucks_and_cursors_and_leaves_touchpads_and_touch_screens) {
  const ButtonTable table = default_button_table();
  EXPECT_TRUE(looks_like_tablet(device_with({BTN_0, BTN_1, BTN_9}).get(), table));              // 16-button cursor
  EXPECT_TRUE(looks_like_tablet(device_with({BTN_TOOL_PEN, BTN_TOUCH, BTN_STYLUS}).get(), table));  // pen
  EXPECT_TRUE(looks_like_tablet(device_with({BTN_TOOL_MOUSE, BTN_LEFT, BTN_RIGHT}).get(), table));  // puck
  EXPECT_TRUE(looks_like_tablet(device_with({BTN_LEFT}).get(), table));  // an absolute mouse
  EXPECT_FALSE(looks_like_tablet(device_with({BTN_TOOL_FINGER, BTN_TOUCH, BTN_LEFT}).get(), table));  // touchpad
  EXPECT_FALSE(looks_like_tablet(device_with({BTN_TOUCH}, true).get(), table));                   // touch screen
  EXPECT_FALSE(looks_like_tablet(device_with({KEY_A}).get(), table));  // no button the table knows
  DevicePointer keyboard(libevdev_new());
  libevdev_enable_event_code(keyboard.get(), EV_KEY, BTN_0, nullptr);
  EXPECT_FALSE(looks_like_tablet(keyboard.get(), table));  // no axes
}

TEST(add_button, changes_the_table_by_name_or_number_and_refuses_anything_else) {
  ButtonTable table = default_button_table();
  EXPECT_TRUE(add_button(table, "BTN_LEFT=0"));
  EXPECT_TRUE(add_button(table, "0x10a=none"));
  EXPECT_TRUE(add_button(table, "331=9"));  // BTN_STYLUS
  EXPECT_EQ(table[BTN_LEFT], '0');
  EXPECT_EQ(table[0x10a], std::nullopt);
  EXPECT_EQ(table[BTN_STYLUS], '9');
  for (const char* bad : {"BTN_NOSUCH=1", "BTN_LEFT=", "BTN_LEFT=12", "=1", "BTN_LEFT", "0x10000=1", "BTN_LEFT= "})
    EXPECT_FALSE(add_button(table, bad)) << bad;
}

}  // namespace
}  // namespace mapsheet::bridge
