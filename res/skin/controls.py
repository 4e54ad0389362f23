"""Buttons, sliders and the time display digits of the Dashview skin."""
from art_kit import (ACCENT, ACCENT_DEEP, ACCENT_LIGHT, BED, INK, INK_DIM, LINE,
                     LINE_HI, circle, group, line, place, rect, rgrad, stops_grad,
                     svg, text, vgrad)

# Faces of a button by state: fill top, fill bottom, rim, glyph colour,
# whether it glows.  "up"/"down" for push buttons, b0..b3 for toggles.
FACES = {
    "up":   ("#2a3038", "#181b20", LINE_HI, INK, False),
    "hover": ("#333a44", "#1f242a", "#525c68", "#f2f5f8", False),
    "down": ("#0d1013", "#171b20", ACCENT, ACCENT, True),
    "on":   ("#0f3d4a", "#0a252e", ACCENT, ACCENT_LIGHT, True),
    "on_hover": ("#15546a", "#0e3341", ACCENT_LIGHT, "#c9f6ff", True),
}
TOGGLE_STATES = ("up", "hover", "on", "on_hover")  # B0..B3


def round_button(size, glyph, state, glyph_px=None, primary=False):
    """A round transport button: raised graphite at rest, an inset face with
    an accent ring while pressed."""
    top, bottom, rim, ink, glow = FACES[state]
    c = size / 2.0
    r = c - 1.5
    defs = vgrad("face", top, bottom) + vgrad("rim", "#4a535e", "#15181c")
    body = ""
    if glow:
        defs += rgrad("halo", ACCENT, ACCENT, 0.0, 0.0)
        body += circle(c, c, c - 0.5, stroke=ACCENT, sw=1, extra=' stroke-opacity="0.35"')
    else:
        body += circle(c, c + 0.8, c - 0.8, fill="#000000", extra=' fill-opacity="0.45"')
    body += circle(c, c, r, fill="url(#face)",
                   stroke=(rim if glow else "url(#rim)"), sw=1.4 if glow else 1)
    if not glow:
        # A soft top highlight makes the resting face look raised.
        body += ('<path d="M%g %g A%g %g 0 0 1 %g %g" fill="none" stroke="#ffffff" '
                 'stroke-opacity="0.10" stroke-width="1"/>\n'
                 % (c - r * 0.7, c - r * 0.55, r - 1.2, r - 1.2, c + r * 0.7, c - r * 0.55))
        if primary:
            body += circle(c, c, r - 3, stroke=ACCENT, sw=1.2, extra=' stroke-opacity="0.55"')
    else:
        body += circle(c, c, r - 3, stroke=ACCENT, sw=0.8, extra=' stroke-opacity="0.30"')
    gp = glyph_px or size * 0.5
    ink = ACCENT_LIGHT if (primary and not glow) else ink
    body += place(glyph, ink, 2.0, c - gp / 2.0, c - gp / 2.0, gp)
    return svg(size, size, body, defs)


def square_button(size, glyph, state, label=None):
    """A rounded-square tool button; `label` replaces the glyph with text."""
    top, bottom, rim, ink, glow = FACES[state]
    defs = vgrad("face", top, bottom)
    body = rect(0.5, 1.5, size - 1, size - 1.5, fill="#000000", rx=8,
                extra=' fill-opacity="0.45"')
    body += rect(0.5, 0.5, size - 1, size - 1.5, fill="url(#face)", stroke=rim,
                 sw=1.2 if glow else 1, rx=7.5)
    if glow:
        body += rect(2.5, 2.5, size - 5, size - 5.5, stroke=ACCENT, sw=0.8, rx=5.5,
                     extra=' stroke-opacity="0.30"')
    else:
        body += line(7, 1.5, size - 7, 1.5, "#ffffff", 1, ' stroke-opacity="0.10"')
    if label:
        body += text(size / 2.0, size / 2.0 + 4.3, label, 12.5, ink, "bold", "middle")
    else:
        gp = size * 0.56
        body += place(glyph, ink, 1.9, (size - gp) / 2.0, (size - gp) / 2.0 - 0.5, gp)
    return svg(size, size, body, defs)


def window_button(glyph, pressed, danger=False, centre=(12, 12)):
    """Title-bar buttons: a bare glyph at rest, a lit disc while pressed.
    `centre` moves the glyph for a button placed off the row's grid."""
    cx, cy = centre
    body = ""
    ink = "#b7c0ca"
    if pressed:
        fill = "#b3322a" if danger else "#0f3d4a"
        rim = "#e0554b" if danger else ACCENT
        r = min(11.3, cx - 0.5, cy - 0.5, 23.5 - cx, 23.5 - cy)
        body += circle(cx, cy, r, fill=fill, stroke=rim, sw=1)
        ink = "#ffffff" if danger else ACCENT_LIGHT
    body += place(glyph, ink, 2.4, cx - 7.5, cy - 7.5, 15)
    return svg(24, 24, body)


def filter_tab(width, label, state):
    top, bottom, rim, ink, glow = FACES[state]
    if not glow:
        ink = INK_DIM if state == "up" else "#eef2f5"
    defs = vgrad("face", top, bottom)
    body = rect(0.5, 0.5, width - 1, 19, fill="url(#face)", stroke=rim, sw=1, rx=3.5)
    if glow:
        body += rect(6, 17, width - 12, 2, fill=ACCENT, rx=1)
    body += text(width / 2.0, 14, label, 11, ink, "bold" if glow else "normal", "middle")
    return svg(width, 20, body, defs)


def slider_channel(width, active):
    """The groove of a slider on the flat slider bed; the active one is lit.
    Square ends: a narrower control shows only the channel's left part."""
    defs = ""
    body = rect(0, 0, width, 27, fill=BED)
    body += rect(0, 11.5, width, 5, fill="#1d2228")
    body += line(0, 11.75, width, 11.75, "#050607", 0.5)
    if active:
        defs += stops_grad("lit", [(0, ACCENT_DEEP, 1), (1, ACCENT, 1)], 0, 0, 1, 0)
        body += rect(0, 10.5, width, 7, fill=ACCENT, extra=' fill-opacity="0.16"')
        body += rect(0, 12, width, 4, fill="url(#lit)")
        body += line(0, 12.25, width, 12.25, "#ffffff", 0.5, ' stroke-opacity="0.35"')
    else:
        body += line(0, 16.25, width, 16.25, "#2c333b", 0.5)
    return svg(width, 27, body, defs)


def slider_thumb(pressed):
    defs = vgrad("knob", "#f4f7f9", "#a9b2bc")
    body = ""
    if pressed:
        defs = vgrad("knob", ACCENT_LIGHT, ACCENT)
        body += circle(9, 9, 8.6, fill=ACCENT, extra=' fill-opacity="0.30"')
        body += circle(9, 9, 6.8, fill="url(#knob)", stroke="#0b4a5a", sw=0.8)
        body += circle(9, 9, 2.2, fill="#ffffff")
    else:
        body += circle(9, 9.6, 7.6, fill="#000000", extra=' fill-opacity="0.55"')
        body += circle(9, 9, 6.8, fill="url(#knob)", stroke="#0b0d10", sw=0.8)
        body += circle(9, 9, 2.2, fill=ACCENT)
    return svg(18, 18, body, defs)


# Seven segments on the pixel grid of an 8 x 13 digit cell, so the small
# clock stays crisp at 1x: (x, y, w, h) per segment a..g.
SEGMENTS = {
    "a": (2, 0, 4, 2), "b": (6, 1, 2, 5), "c": (6, 7, 2, 5), "d": (2, 11, 4, 2),
    "e": (0, 7, 2, 5), "f": (0, 1, 2, 5), "g": (2, 5, 4, 2),
}
DIGIT_SEGMENTS = ["abcdef", "bc", "abged", "abgcd", "fgbc", "afgcd", "afgedc",
                  "abc", "abcdefg", "abcdfg"]


def time_digit(n, colour):
    body = rect(0, 0, 8, 13, fill=BED)
    lit = DIGIT_SEGMENTS[n]
    for name, (x, y, w, h) in SEGMENTS.items():
        on = name in lit
        body += rect(x, y, w, h, fill=colour, rx=0.6,
                     extra='' if on else ' fill-opacity="0.09"')
    return svg(8, 13, body)


def time_colon(colour):
    return svg(3, 13, rect(0, 0, 3, 13, fill=BED) + rect(0.5, 3, 2, 2, fill=colour)
               + rect(0.5, 8, 2, 2, fill=colour))


def time_background():
    return svg(39, 13, rect(0, 0, 39, 13, fill=BED))


# Segments of the 51 x 74 speed digit: (x, y, w, h) per segment a..g, with
# bevelled ends drawn as hexagons so the large digits read as a dashboard.
SPEED_SEGMENTS = {
    "a": (10, 4, 31, 7, "h"), "b": (40, 9, 7, 26, "v"), "c": (40, 39, 7, 26, "v"),
    "d": (10, 63, 31, 7, "h"), "e": (4, 39, 7, 26, "v"), "f": (4, 9, 7, 26, "v"),
    "g": (10, 33.5, 31, 7, "h"),
}


def _segment_path(x, y, w, h, kind):
    if kind == "h":
        e = h / 2.0
        pts = ((x, y + e), (x + e, y), (x + w - e, y), (x + w, y + e),
               (x + w - e, y + h), (x + e, y + h))
    else:
        e = w / 2.0
        pts = ((x + e, y), (x + w, y + e), (x + w, y + h - e), (x + e, y + h),
               (x, y + h - e), (x, y + e))
    return "M" + " L".join("%g %g" % p for p in pts) + " Z"


def speed_digit(n):
    """One digit of the speed readout on its own recess."""
    defs = vgrad("seg", ACCENT_LIGHT, ACCENT)
    body = rect(0, 0, 51, 74, fill=BED)
    lit = DIGIT_SEGMENTS[n]
    for name, (x, y, w, h, kind) in SPEED_SEGMENTS.items():
        if name in lit:
            body += '<path d="%s" fill="url(#seg)"/>\n' % _segment_path(x, y, w, h, kind)
        else:
            body += ('<path d="%s" fill="%s" fill-opacity="0.07"/>\n'
                     % (_segment_path(x, y, w, h, kind), ACCENT))
    return svg(51, 74, body, defs)


def graph_background():
    """The accelerometer strip: +2 g at the top, 0 g in the middle, -2 g at
    the bottom, 15 pixels per g; the recording runs over 591 pixels."""
    body = rect(0, 0, 592, 60, fill="#08090b")
    for y in (15, 45):
        body += line(0, y + 0.5, 592, y + 0.5, "#171b20")
    body += line(0, 30.5, 592, 30.5, "#2a3037")
    for i in range(1, 10):
        x = round(i * 591 / 10.0)
        body += line(x + 0.5, 0, x + 0.5, 60, "#121519")
    body += rect(0.5, 0.5, 591, 59, stroke=LINE)
    return svg(592, 60, body)
