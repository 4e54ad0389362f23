/*
 * Judges a name by its first offending byte; length is not tested here, so an empty name passes.
 */
#include "card_name.h"

namespace jekt::check {

std::string name_fault(const std::string &name) {
    for (unsigned char c : name) {
        if (c == '/')
            return "holds '/'";
        if (c < 0x20 || c == 0x7F)
            return "holds control characters";
        if (c > 0x7F)
            return "holds bytes above 0x7E";
    }
    return {};
}

} // namespace jekt::check
