// The table of the settings and card format dialogs' texts, which the
// string table consults for ids from IDS_SETTINGS_TITLE on.
#pragma once

#include <span>

namespace dashview::res {

struct DeviceText {
    int id;
    const char *english;
    const char *korean;
};

std::span<const DeviceText> DeviceTexts();
const DeviceText *FindDeviceText(int id); // nullptr for an id outside the table

} // namespace dashview::res
