"""The window backgrounds, full-screen bands, fixed picture and program icon.

Control places follow the main window's two layouts; the full-screen pieces
keep the buttons' places relative to the centre piece's left edge.
"""
from art_kit import (ACCENT, ACCENT_DEEP, BED, INK, INK_DIM, INK_MUTED, LINE,
                     LINE_HI, WELL, circle, g_lens, g_speaker, g_sun, group, line,
                     place, rect, rgrad, stops_grad, svg, text, vgrad)

TITLE_TOP, TITLE_BOTTOM = "#22262c", "#16191d"
BAR_TOP, BAR_BOTTOM = "#1e2227", "#121417"


def _brand(x, baseline, size, subtitle=True):
    """The word mark: "Dash" in light ink, "view" in the accent."""
    s = ('<text x="%g" y="%g" font-family="DejaVu Sans" font-size="%g" font-weight="bold" '
         'fill="%s">Dash<tspan fill="%s">view</tspan></text>\n'
         % (x, baseline, size, INK, ACCENT))
    if subtitle:
        # The word mark is about 5.35 em wide in DejaVu Sans Bold.
        gap = x + size * 5.35 + 8
        s += line(gap + 0.5, baseline - size * 0.72, gap + 0.5, baseline + 1, LINE_HI)
        s += text(gap + 8, baseline - 1, "DASHCAM VIEWER", size * 0.52, INK_MUTED, "bold")
    return s


def _title_band(width, height, brand, accent_line=True):
    defs = vgrad("title", TITLE_TOP, TITLE_BOTTOM)
    body = rect(0, 0, width, height, fill="url(#title)")
    body += line(0, 0.5, width, 0.5, "#ffffff", 1, ' stroke-opacity="0.05"')
    body += line(0, height - 0.5, width, height - 0.5, LINE)
    if brand:
        body += place(g_lens, ACCENT, 2, 11, 8, 24)
        body += _brand(43, 26.5, 17)
    if accent_line:
        defs += stops_grad("fade", [(0, ACCENT, 0.9), (1, ACCENT, 0)], 0, 0, 1, 0)
        body += rect(0, height - 1, 360, 1, fill="url(#fade)")
    return defs, body


def _slider_recess(x, y, w, h, sun_cy, speaker_cy, glyph_cx):
    body = rect(x + 0.5, y + 0.5, w - 1, h - 1, fill=BED, stroke=LINE, rx=5)
    body += line(x + 8, (sun_cy + speaker_cy) / 2.0 + 0.5, x + w - 8,
                 (sun_cy + speaker_cy) / 2.0 + 0.5, "#1a1e23")
    body += place(g_sun, INK_DIM, 1.9, glyph_cx - 8, sun_cy - 8, 16)
    body += place(g_speaker, INK_DIM, 1.9, glyph_cx - 8, speaker_cy - 8, 16)
    return body


def _transport_separator(x, top, bottom):
    return (line(x - 0.5, top, x - 0.5, bottom, "#0a0b0d")
            + line(x + 0.5, top, x + 0.5, bottom, "#2c3239"))


def normal_background():
    defs, title = _title_band(1024, 41, True)
    defs += vgrad("page", "#181b20", "#0e1013")
    defs += vgrad("bar", BAR_TOP, BAR_BOTTOM)
    defs += rgrad("glow", ACCENT, ACCENT, 0.07, 0)
    body = rect(0, 0, 1024, 675, fill="url(#page)") + title

    # Video area 6,43 644x355: a well with viewfinder corners in the accent.
    body += rect(5.5, 42.5, 645, 356, fill=WELL, stroke=LINE)
    body += '<ellipse cx="328" cy="220" rx="260" ry="150" fill="url(#glow)"/>\n'
    body += group(place(g_lens, "#ffffff", 2, 293, 160, 70), extra=' opacity="0.06"')
    body += group(_brand(270, 262, 24, False), extra=' opacity="0.10"')
    for x, y, dx, dy in ((5.5, 42.5, 1, 1), (650.5, 42.5, -1, 1),
                         (5.5, 398.5, 1, -1), (650.5, 398.5, -1, -1)):
        body += ('<path d="M%g %g V%g H%g" fill="none" stroke="%s" stroke-width="1.2"/>\n'
                 % (x, y + 14 * dy, y, x + 14 * dx, ACCENT))

    # Map panel 657,41 361x239: a quiet road-map placeholder until a map loads.
    body += rect(656.5, 40.5, 362, 240, fill=WELL, stroke=LINE)
    for gx in range(687, 1018, 30):
        body += line(gx, 41, gx, 280, "#0d0f12")
    for gy in range(66, 280, 30):
        body += line(657, gy, 1018, gy, "#0d0f12")
    for d in ("M657 210 C740 190 780 120 860 110 S980 70 1018 60",
              "M720 280 C740 230 800 200 840 160 S900 90 930 41",
              "M657 120 C700 130 760 150 820 150 S960 200 1018 230"):
        body += '<path d="%s" fill="none" stroke="#1a1f25" stroke-width="5"/>\n' % d
        body += '<path d="%s" fill="none" stroke="#101317" stroke-width="2"/>\n' % d
    body += ('<path d="M837 168 C826 154 824 148 824 142 A13 13 0 0 1 850 142 '
             'C850 148 848 154 837 168 Z" fill="%s" fill-opacity="0.55"/>\n' % ACCENT_DEEP)
    body += circle(837, 142, 4.5, fill=WELL)
    body += text(837, 188, "GPS", 11, INK_MUTED, "bold", "middle")

    # Brightness and volume sliders at 884,293 and 884,339.
    body += _slider_recess(846, 287, 171, 83, 307, 353, 864)

    # Filter tabs (y 379) head the recordings list 658,401 360x171.
    body += rect(656.5, 377.5, 362, 196, fill=WELL, stroke=LINE, rx=3)
    body += rect(657, 378, 361, 22, fill="#14171b")
    body += line(657, 400.5, 1018, 400.5, LINE)

    # Position slider 16,424 624x27 with its two times at y 453.
    body += rect(5.5, 402.5, 645, 68, fill=BED, stroke=LINE, rx=4)
    for i in range(21):
        x = 25 + round(i * 606 / 20.0)
        major = i % 5 == 0
        body += line(x + 0.5, 418 if major else 419.5, x + 0.5, 421.5,
                     "#39414a" if major else "#22272d")

    # Car-data view 5,475 646x99.
    body += rect(4.5, 474.5, 647, 100, fill=WELL, stroke=LINE, rx=3)

    # Control bar behind the playback buttons (y 596..652).
    body += rect(5.5, 580.5, 1013, 87, fill="url(#bar)", stroke=LINE, rx=6)
    body += line(11, 581.5, 1013, 581.5, "#ffffff", 1, ' stroke-opacity="0.06"')
    body += _transport_separator(492, 602, 646)
    body += _transport_separator(652, 596, 652)
    body += place(g_lens, ACCENT, 2, 700, 612, 24)
    body += _brand(732, 630, 17)
    return svg(1024, 675, body, defs)


def top_band(width, brand):
    defs, body = _title_band(width, 40, brand, brand)
    return svg(width, 40, body, defs)


def _bottom_band(width):
    defs = vgrad("bar", BAR_TOP, BAR_BOTTOM)
    body = rect(0, 0, width, 98, fill="url(#bar)")
    body += line(0, 0.5, width, 0.5, LINE)
    body += line(0, 1.5, width, 1.5, "#ffffff", 1, ' stroke-opacity="0.05"')
    return defs, body


def bottom_tile():
    defs, body = _bottom_band(5)
    return svg(5, 98, body, defs)


def slider_bed(part):
    """The recess under the full-screen position slider: tile, left or right end."""
    defs, body = _bottom_band(5)
    x = {"tile": -10, "left": 0.5, "right": -15.5}[part]
    body += rect(x, 8.5, 20, 81, fill=BED, stroke=LINE, rx=5)
    return svg(5, 98, body, defs)


def bottom_centre():
    """The button bed right of the slider bed. Relative to its left edge the
    playback buttons start at x 39 and the tool buttons at x 651, give or
    take 3 pixels of the slider width's rounding."""
    defs, body = _bottom_band(1024)
    body += _transport_separator(494, 26, 70)
    body += _transport_separator(636, 14, 84)
    body += _slider_recess(842, 8, 176, 83, 27, 73, 860)
    return svg(1024, 98, body, defs)


def fixed_picture(words):
    defs = vgrad("card", "#161a1f", "#0a0c0f", 0, 0, 0.4, 1)
    defs += rgrad("glow", ACCENT, ACCENT, 0.12, 0)
    body = rect(0, 0, 322, 176, fill="url(#card)")
    body += '<ellipse cx="161" cy="74" rx="140" ry="70" fill="url(#glow)"/>\n'
    body += rect(0.5, 0.5, 321, 175, stroke="#222830")
    for x, y, dx, dy in ((10, 10, 1, 1), (312, 10, -1, 1), (10, 166, 1, -1), (312, 166, -1, -1)):
        body += ('<path d="M%g %g V%g H%g" fill="none" stroke="%s" stroke-width="1.5" '
                 'stroke-opacity="0.6"/>\n' % (x, y + 12 * dy, y, x + 12 * dx, ACCENT))
    body += place(g_lens, ACCENT, 2, 139, 30, 44)
    body += ('<text x="161" y="112" font-family="DejaVu Sans" font-size="22" '
             'font-weight="bold" fill="%s" text-anchor="middle">Dash<tspan fill="%s">view'
             '</tspan></text>\n' % (INK, ACCENT))
    body += line(101, 126.5, 221, 126.5, "#262c33")
    for i, (cx, label) in enumerate(((86, words["Front"]), (161, words["Rear"]),
                                          (236, words["Interior"]))):
        body += circle(cx - 22, 146, 7, stroke=ACCENT, sw=1, extra=' stroke-opacity="0.8"')
        body += text(cx - 22, 149.5, str(i + 1), 9, ACCENT, "bold", "middle")
        body += text(cx - 11, 150, label, 11, INK_DIM)
    return svg(322, 176, body, defs)


def app_icon():
    defs = vgrad("tile", "#2c323b", "#0e1013")
    defs += rgrad("glow", ACCENT, ACCENT, 0.35, 0)
    body = rect(10, 14, 236, 236, fill="#000000", rx=54, extra=' fill-opacity="0.35"')
    body += rect(10, 8, 236, 236, fill="url(#tile)", stroke="#46505b", sw=3, rx=52)
    body += circle(128, 126, 96, fill="url(#glow)")
    body += place(g_lens, ACCENT, 2, 40, 38, 176)
    body += circle(206, 50, 13, fill="#e5483c", stroke="#2a1412", sw=3)
    return svg(256, 256, body, defs)
