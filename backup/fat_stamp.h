// The times a card keeps in its file entries: FAT date and time packed in
// 32 bits, local time, as CL_Marl_Get_FileTimes hands them out.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>

namespace dashview {

// The moment of a stamp (FAT date in the high 16 bits, FAT time in the low
// 16), or nothing for an entry without a date.
std::optional<std::time_t> FatStampTime(uint32_t stamp);

} // namespace dashview
