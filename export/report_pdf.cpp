/*
 * Lays the gathered content out as an A4 PDF in memory, in three parts: the case with its stills,
 * the car data, and the files with their notes. Pages holds the position down the page, which text
 * lines advance and the still pictures move by hand. The car data page ignores that position and
 * places its charts by fixed proportions. Each part after the first starts a new page.
 */
#include "report_pdf.h"

#include "report_charts.h"

#include <QBuffer>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

namespace dashview::evidence {
namespace {

// One painter unit is 1/96 inch, and the fixed gaps, pen widths and marks here and in the charts
// count in it. An A4 page less its two 15 mm margins is 180 mm wide, about 680 units. Another
// value would change the printed size of all these.
constexpr int kDpi = 96;

QString Text(const std::string &s) {
    return QString::fromStdString(s);
}

QString Duration(int64_t ms) {
    return QStringLiteral("%1 s").arg(double(ms) / 1000, 0, 'f', 1);
}

// Keeps the writer, the painter and the vertical position in step. It holds references only, so
// both must outlive it.
class Pages {
public:
    Pages(QPdfWriter &writer, QPainter &painter) : writer_(writer), painter_(painter) {}

    double Width() const { return painter_.viewport().width(); }
    double Height() const { return painter_.viewport().height(); }
    // The next free position from the top of the page. It is public because the page functions add
    // gaps and place pictures with it.
    double y = 0;

    void NewPage() {
        writer_.newPage();
        y = 0;
    }
    // Leaves room for `height` more, on a new page when this one is full.
    void Need(double height) {
        // A block taller than a whole page is not split; it starts at the top of a new page and
        // runs over the end.
        if (y + height > Height())
            NewPage();
    }
    void Line(const QString &text, const QFont &font) {
        painter_.setFont(font);
        const QFontMetricsF m(font);
        // The huge height leaves only the width to limit the text, so the box tells how tall the
        // wrapped text is.
        const QRectF box = m.boundingRect(QRectF(0, 0, Width(), 1e6), Qt::TextWordWrap, text);
        // Must come before y is used for drawing, since it may start a new page and set y to 0.
        Need(box.height());
        painter_.setPen(Qt::black);
        painter_.drawText(QRectF(0, y, Width(), box.height()), Qt::TextWordWrap, text);
        y += box.height() + 2;
    }

private:
    QPdfWriter &writer_;
    QPainter &painter_;
};

QFont Sized(QFont font, double points, bool bold = false) {
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

void CasePage(Pages &pages, QPainter &painter, const ReportContent &c) {
    const QFont body = Sized(QFontDatabase::systemFont(QFontDatabase::GeneralFont), 10);
    pages.Line(QStringLiteral("Evidence report"), Sized(body, 18, true));
    pages.y += 6;
    QString recordings;
    for (const std::string &r : c.recordings)
        recordings += (recordings.isEmpty() ? QString() : QStringLiteral(", ")) + Text(r);
    pages.Line(QStringLiteral("Source: ") + Text(c.source), body);
    pages.Line(QStringLiteral("Recordings: ") + recordings, body);
    // mid(11) drops the date and its space from the end time: "2024-05-17 08:30:16" becomes
    // "08:30:16".
    pages.Line(QStringLiteral("Range (camera clock): %1 to %2, %3")
                   .arg(Text(CameraTime(c.cameraFromMs)), Text(CameraTime(c.cameraToMs)).mid(11), Duration(c.lengthMs)),
               body);
    pages.Line(QStringLiteral("Made: ") + Text(c.created) + QStringLiteral(" (UTC)"), body);
    pages.y += 10;
    pages.Line(QStringLiteral("Each channel at the marked moment, ") + Text(CameraTime(c.cameraFromMs)),
               Sized(body, 12, true));
    // Two pictures a row: large enough to read a number plate on paper.
    const double gap = 12, width = (pages.Width() - gap) / 2;
    for (size_t i = 0; i < c.stills.size(); ++i) {
        const ReportStill &s = c.stills[i];
        // Keeps the picture's own proportions; a missing one gets a 16:9 frame to hold its note.
        const double height = s.picture.isNull() ? width * 9 / 16 : width * s.picture.height() / s.picture.width();
        const QRectF frame((i % 2) * (width + gap), pages.y, width, height);
        if (s.picture.isNull()) {
            painter.setPen(Qt::darkGray);
            painter.drawRect(frame);
            painter.drawText(frame.adjusted(8, 8, -8, -8), Qt::AlignCenter | Qt::TextWordWrap, Text(s.note));
        } else {
            painter.drawImage(frame, s.picture);
        }
        painter.setPen(Qt::black);
        painter.setFont(body);
        painter.drawText(QRectF(frame.left(), frame.bottom() + 2, width, 16), Qt::AlignLeft,
                         QStringLiteral("Channel %1").arg(s.channel));
        // y stays put after a left-hand picture so that the right-hand one shares its row. With
        // three stills it moves after the second and again after the third, the last. The 24
        // covers the channel label, 16 high and 2 below the frame, and a small gap.
        if (i % 2 == 1 || i + 1 == c.stills.size())
            pages.y = frame.bottom() + 24;
    }
}

void CarDataPage(Pages &pages, QPainter &painter, const ReportContent &c) {
    pages.NewPage();
    const QFont body = Sized(QFontDatabase::systemFont(QFontDatabase::GeneralFont), 9);
    painter.setFont(body);
    // The charts draw captions and legends outside their boxes, so the layout below reserves room
    // in multiples of this height.
    const double line = QFontMetricsF(body).height() + 4;
    const double width = pages.Width();
    const QRectF route(0, line, width, width * 0.6);
    DrawRoute(painter, route, c.route);
    Curve speed{QStringLiteral("speed (km/h)"), QColor(20, 90, 200), {}};
    // Fixes without a speed are left out, so the curve runs straight from the last known speed to
    // the next. A speed of 0 is a real value and stays.
    for (const ReportFix &f : c.route)
        if (f.kmh >= 0)
            speed.points.push_back({f.atMs, f.kmh});
    // The six lines are three between the route and the speed box, for the legend and a caption,
    // two between the curve boxes, and one spare under the last for its time labels' overhang.
    const double curveHeight = (pages.Height() - route.bottom() - 6 * line) / 2;
    const QRectF speedBox(0, route.bottom() + 3 * line, width, curveHeight);
    // 0 to 60 is the least the axis shows, so slow traffic is not stretched to look fast. The G
    // axis below works the same way with -1 to 1.
    DrawCurves(painter, speedBox, QStringLiteral("Speed over the range"), {speed}, c.lengthMs, 0, 60);
    Curve x{QStringLiteral("X"), QColor(0, 150, 0), {}}, y{QStringLiteral("Y"), QColor(200, 150, 0), {}},
        z{QStringLiteral("Z"), QColor(210, 0, 0), {}};
    for (const ReportG &g : c.g) {
        x.points.push_back({g.atMs, g.x});
        y.points.push_back({g.atMs, g.y});
        z.points.push_back({g.atMs, g.z});
    }
    const QRectF gBox(0, speedBox.bottom() + 2 * line, width, curveHeight);
    DrawCurves(painter, gBox, QStringLiteral("Accelerometer over the range (g)"), {x, y, z}, c.lengthMs, -1, 1);
}

void FilesPage(Pages &pages, const ReportContent &c) {
    pages.NewPage();
    const QFont body = Sized(QFontDatabase::systemFont(QFontDatabase::GeneralFont), 9);
    const QFont mono = Sized(QFontDatabase::systemFont(QFontDatabase::FixedFont), 8);
    pages.Line(QStringLiteral("Files of the package and their SHA-256"), Sized(body, 12, true));
    // A file cannot contain its own hash, since writing it in would change the file, so the text
    // points to where the report's hash is kept.
    pages.Line(QStringLiteral("manifest.json and SHA256SUMS hold the hash of this report; "
                              "`dashview-export --verify` or `sha256sum -c SHA256SUMS` rechecks every file."),
               body);
    pages.y += 6;
    for (const HashedFile &f : c.files) {
        // Asks for the name and its hash together; otherwise the page could break between the two
        // lines.
        pages.Need(2 * QFontMetricsF(mono).height() + 8);
        pages.Line(Text(f.file) + QStringLiteral("  (%1 bytes)").arg(f.size), body);
        pages.Line(Text(f.sha256), mono);
        pages.y += 4;
    }
    // Without notes the heading is left out too.
    if (c.notes.empty())
        return;
    pages.y += 8;
    pages.Line(QStringLiteral("Notes"), Sized(body, 12, true));
    for (const std::string &n : c.notes)
        pages.Line(QStringLiteral("- ") + Text(n), body);
}

} // namespace

QByteArray RenderReportPdf(const ReportContent &content) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    // Size, margins and resolution are set before the painter begins, because Pages takes its
    // width and height from the painter's viewport.
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
    writer.setResolution(kDpi);
    writer.setTitle(QStringLiteral("Evidence report ") + Text(content.recordings.empty() ? "" : content.recordings[0]));
    writer.setCreator(QStringLiteral("Dashview"));
    QPainter painter;
    // An empty array tells the caller that no report was made.
    if (!painter.begin(&writer))
        return {};
    painter.setRenderHint(QPainter::Antialiasing);
    Pages pages(writer, painter);
    CasePage(pages, painter, content);
    CarDataPage(pages, painter, content);
    FilesPage(pages, content);
    // Finishes the PDF, so it must come before the bytes are returned.
    painter.end();
    return bytes;
}

} // namespace dashview::evidence
