// The printable report of an evidence package as a PDF, drawn with Qt's own
// PDF writer: the case and each channel's picture at the marked moment, the
// route and the speed and G curves, then every file with its SHA-256.
#pragma once

#include "report_content.h"

#include <QByteArray>

namespace dashview::evidence {

inline constexpr const char *kReportName = "report.pdf";

// Needs a QGuiApplication (fonts); may run on any thread. Empty when the
// writer could not start.
QByteArray RenderReportPdf(const ReportContent &content);

} // namespace dashview::evidence
