// The telemetry of a recording as readable text, CSV or GPX 1.1; shared by
// dashview-telemetry and the programs that save a recording's telemetry.
#pragma once

#include "text_data.h"

#include <ostream>
#include <string>

namespace telemetry_tool {

void WriteText(std::ostream &out, const std::string &name, const dashview::CTextData &data);
// One row per record, in file order within each kind: all samples, then all
// fixes; the columns of the other kind are left empty.
void WriteCsv(std::ostream &out, const dashview::CTextData &data);
// One track of the valid fixes; the time after the first fix and the speed
// go into extensions, since GPX 1.1 has no element for either.
void WriteGpx(std::ostream &out, const std::string &name, const dashview::CTextData &data);

// Text escaped for XML character data and attribute values; characters XML
// 1.0 cannot carry become U+FFFD.
std::string XmlEscape(const std::string &text);

} // namespace telemetry_tool
