"""Palette, SVG helpers and the flat icon glyphs of the Dashview skin.

Glyphs are drawn on a 24-unit grid centred on (12, 12); the button makers
scale them into their bitmaps so one stroke weight holds across sizes.
"""
import math

# One graphite theme with a single cyan accent for everything that is "on".
ACCENT = "#2ec5e8"
ACCENT_DEEP = "#1588a6"
ACCENT_LIGHT = "#8fe9fb"
INK = "#dce2e8"        # glyphs and text at rest
INK_DIM = "#8d97a2"    # secondary text
INK_MUTED = "#5b646e"
LINE = "#2a3037"       # panel outlines
LINE_HI = "#3a424c"
BED = "#0c0e11"        # flat recess under sliders and time displays
WELL = "#060708"       # panels that other views cover (video, list, map)
FONT = "DejaVu Sans"


def svg(w, h, body, defs=""):
    head = ('<svg xmlns="http://www.w3.org/2000/svg" version="1.2" '
            'baseProfile="tiny" width="%d" height="%d" viewBox="0 0 %d %d">\n'
            % (w, h, w, h))
    if defs:
        head += "<defs>\n%s</defs>\n" % defs
    return head + body + "</svg>\n"


def vgrad(gid, top, bottom, x1=0, y1=0, x2=0, y2=1):
    return ('<linearGradient id="%s" x1="%g" y1="%g" x2="%g" y2="%g">'
            '<stop offset="0" stop-color="%s"/><stop offset="1" stop-color="%s"/>'
            '</linearGradient>\n' % (gid, x1, y1, x2, y2, top, bottom))


def stops_grad(gid, stops, x1=0, y1=0, x2=0, y2=1):
    s = "".join('<stop offset="%g" stop-color="%s" stop-opacity="%g"/>' % st
                for st in stops)
    return ('<linearGradient id="%s" x1="%g" y1="%g" x2="%g" y2="%g">%s'
            '</linearGradient>\n' % (gid, x1, y1, x2, y2, s))


def rgrad(gid, inner, outer, inner_op=1.0, outer_op=0.0):
    return ('<radialGradient id="%s" cx="0.5" cy="0.5" r="0.5">'
            '<stop offset="0" stop-color="%s" stop-opacity="%g"/>'
            '<stop offset="1" stop-color="%s" stop-opacity="%g"/>'
            '</radialGradient>\n' % (gid, inner, inner_op, outer, outer_op))


def rect(x, y, w, h, fill="none", stroke="none", sw=1, rx=0, extra=""):
    return ('<rect x="%g" y="%g" width="%g" height="%g" rx="%g" fill="%s" '
            'stroke="%s" stroke-width="%g"%s/>\n'
            % (x, y, w, h, rx, fill, stroke, sw, extra))


def line(x1, y1, x2, y2, stroke, sw=1, extra=""):
    return ('<line x1="%g" y1="%g" x2="%g" y2="%g" stroke="%s" stroke-width="%g"%s/>\n'
            % (x1, y1, x2, y2, stroke, sw, extra))


def circle(cx, cy, r, fill="none", stroke="none", sw=1, extra=""):
    return ('<circle cx="%g" cy="%g" r="%g" fill="%s" stroke="%s" stroke-width="%g"%s/>\n'
            % (cx, cy, r, fill, stroke, sw, extra))


def text(x, y, s, size, fill, weight="normal", anchor="start", extra=""):
    return ('<text x="%g" y="%g" font-family="%s" font-size="%g" font-weight="%s" '
            'fill="%s" text-anchor="%s"%s>%s</text>\n'
            % (x, y, FONT, size, weight, fill, anchor, extra, s))


def group(body, transform="", extra=""):
    t = ' transform="%s"' % transform if transform else ""
    return "<g%s%s>\n%s</g>\n" % (t, extra, body)


# ---------------------------------------------------------------- glyphs
# Each takes the colour and the stroke width (in grid units) and returns
# SVG drawn in the 24 x 24 grid.

def _stroke(c, sw):
    return (' fill="none" stroke="%s" stroke-width="%g" stroke-linecap="round" '
            'stroke-linejoin="round"' % (c, sw))


def _solid(c):
    return ' fill="%s" stroke="%s" stroke-width="1.2" stroke-linejoin="round"' % (c, c)


def g_play(c, sw):
    return '<path d="M8.5 5.2 L19 12 L8.5 18.8 Z"%s/>\n' % _solid(c)


def g_pause(c, sw):
    return rect(6.8, 5.5, 3.6, 13, fill=c, rx=1) + rect(13.6, 5.5, 3.6, 13, fill=c, rx=1)


def g_stop(c, sw):
    return rect(6, 6, 12, 12, fill=c, rx=1.6)


def g_prev(c, sw):
    return (rect(5, 6, 2.6, 12, fill=c, rx=0.8)
            + '<path d="M18.5 6.2 L9.6 12 L18.5 17.8 Z"%s/>\n' % _solid(c))


def g_next(c, sw):
    return group(g_prev(c, sw), "translate(24 0) scale(-1 1)")


def g_back2(c, sw):
    arc = '<path d="M12 4.6 A7.4 7.4 0 1 1 4.6 12"%s/>\n' % _stroke(c, sw)
    head = '<path d="M12.6 1.6 L8.2 4.6 L12.6 7.6 Z"%s/>\n' % _solid(c)
    return arc + head + text(12.3, 15.4, "2", 9, c, "bold", "middle")


def g_fwd2(c, sw):
    mirrored = group(
        '<path d="M12 4.6 A7.4 7.4 0 1 1 4.6 12"%s/>\n' % _stroke(c, sw)
        + '<path d="M12.6 1.6 L8.2 4.6 L12.6 7.6 Z"%s/>\n' % _solid(c),
        "translate(24 0) scale(-1 1)")
    return mirrored + text(11.8, 15.4, "2", 9, c, "bold", "middle")


def g_frame(c, sw):
    film = rect(3.5, 5.5, 10, 13, stroke=c, sw=sw * 0.8, rx=1.2)
    holes = "".join(rect(5.3 + i * 2.6, 7.2, 1.2, 1.4, fill=c)
                    + rect(5.3 + i * 2.6, 15.4, 1.2, 1.4, fill=c) for i in range(3))
    return film + holes + '<path d="M16 7.5 L21 12 L16 16.5 Z"%s/>\n' % _solid(c)


def g_card(c, sw):
    body = ('<path d="M7.5 3 H15.5 L19 6.5 V19.8 Q19 21 17.8 21 H7.2 Q6 21 6 19.8 '
            'V4.5 Q6 3 7.5 3 Z"%s/>\n' % _stroke(c, sw))
    pins = "".join(line(x, 5.6, x, 8.6, c, sw * 0.8, ' stroke-linecap="round"')
                   for x in (9.2, 11.8, 14.4))
    return body + pins + rect(9, 12, 7, 6, stroke=c, sw=sw * 0.7, rx=1)


def g_camera(c, sw):
    body = ('<path d="M3.2 9 Q3.2 7 5.2 7 H7.8 L9.6 4.6 H14.4 L16.2 7 H18.8 Q20.8 7 20.8 9 '
            'V17.8 Q20.8 19.8 18.8 19.8 H5.2 Q3.2 19.8 3.2 17.8 Z"%s/>\n' % _stroke(c, sw))
    return body + circle(12, 13.2, 3.8, stroke=c, sw=sw) + circle(17.6, 10, 0.9, fill=c)


def g_download(c, sw):
    return (line(12, 3.5, 12, 14, c, sw, ' stroke-linecap="round"')
            + '<path d="M7.5 9.8 L12 14.3 L16.5 9.8"%s/>\n' % _stroke(c, sw)
            + '<path d="M4 14.5 V19.5 Q4 20.5 5 20.5 H19 Q20 20.5 20 19.5 V14.5"%s/>\n'
            % _stroke(c, sw))


def g_gear(c, sw):
    teeth, ro, ri = 8, 10.2, 7.6
    pts = []
    for i in range(teeth):
        a = 2 * math.pi * i / teeth
        half = math.pi / teeth
        for da, r in ((-half * 0.62, ri), (-half * 0.36, ro), (half * 0.36, ro), (half * 0.62, ri)):
            pts.append((12 + r * math.cos(a + da), 12 + r * math.sin(a + da)))
    d = "M" + " L".join("%.2f %.2f" % p for p in pts) + " Z"
    r = 3.3  # the hub hole, cut out so the button face shows through
    d += " M%.2f 12 A%g %g 0 1 0 %.2f 12 A%g %g 0 1 0 %.2f 12 Z" % (12 - r, r, r, 12 + r, r, r, 12 - r)
    return '<path d="%s" fill="%s" fill-rule="evenodd"/>\n' % (d, c)


def g_flip(c, sw):
    arrow = (line(12, 3.5, 12, 20.5, c, sw, ' stroke-linecap="round"')
             + '<path d="M8.2 7.2 L12 3.4 L15.8 7.2"%s/>\n' % _stroke(c, sw)
             + '<path d="M8.2 16.8 L12 20.6 L15.8 16.8"%s/>\n' % _stroke(c, sw))
    axis = (line(3.5, 12, 8.5, 12, c, sw * 0.7, ' stroke-linecap="round" stroke-opacity="0.55"')
            + line(15.5, 12, 20.5, 12, c, sw * 0.7, ' stroke-linecap="round" stroke-opacity="0.55"'))
    return arrow + axis


def g_mirror(c, sw):
    return group(g_flip(c, sw), "rotate(90 12 12)")


def g_minimise(c, sw):
    return line(6, 16.5, 18, 16.5, c, sw, ' stroke-linecap="round"')


def g_restore(c, sw):
    return (rect(4.8, 9, 10.2, 10.2, stroke=c, sw=sw, rx=1.4)
            + '<path d="M9 6.2 V5.8 Q9 4.8 10 4.8 H18.2 Q19.2 4.8 19.2 5.8 V14 Q19.2 15 18.2 15 '
              'H17.8"%s/>\n' % _stroke(c, sw))


def g_fullscreen(c, sw):
    return "".join('<path d="%s"%s/>\n' % (d, _stroke(c, sw)) for d in (
        "M4.5 9.5 V4.5 H9.5", "M14.5 4.5 H19.5 V9.5",
        "M19.5 14.5 V19.5 H14.5", "M9.5 19.5 H4.5 V14.5"))


def g_close(c, sw):
    return (line(6.5, 6.5, 17.5, 17.5, c, sw, ' stroke-linecap="round"')
            + line(17.5, 6.5, 6.5, 17.5, c, sw, ' stroke-linecap="round"'))


def g_info(c, sw):
    return (circle(12, 12, 8.6, stroke=c, sw=sw) + circle(12, 7.9, 1.35, fill=c)
            + line(12, 11, 12, 16.6, c, sw * 1.1, ' stroke-linecap="round"'))


def g_sun(c, sw):
    rays = ""
    for i in range(8):
        a = 2 * math.pi * i / 8
        rays += line(12 + 6.6 * math.cos(a), 12 + 6.6 * math.sin(a),
                     12 + 9.4 * math.cos(a), 12 + 9.4 * math.sin(a), c, sw,
                     ' stroke-linecap="round"')
    return circle(12, 12, 3.9, fill=c) + rays


def g_speaker(c, sw):
    return ('<path d="M3.5 9.3 H7.4 L12.6 5 V19 L7.4 14.7 H3.5 Z"%s/>\n' % _solid(c)
            + '<path d="M15.6 9 Q17.6 12 15.6 15"%s/>\n' % _stroke(c, sw)
            + '<path d="M18.2 6.4 Q22 12 18.2 17.6"%s/>\n' % _stroke(c, sw))


def g_lens(c, sw):
    """The Dashview mark: a camera lens with a highlight."""
    return (circle(12, 12, 9.4, stroke=c, sw=2.4)
            + circle(12, 12, 5.2, fill=c, extra=' fill-opacity="0.9"')
            + circle(10.2, 10.2, 1.5, fill="#ffffff", extra=' fill-opacity="0.85"')
            + '<path d="M18.6 5.4 A9.4 9.4 0 0 1 21.2 9.6" fill="none" stroke="#ffffff" '
              'stroke-opacity="0.35" stroke-width="1.2" stroke-linecap="round"/>\n')


def place(glyph, c, sw, x, y, size):
    """The glyph scaled so its 24-unit grid spans `size` pixels at (x, y)."""
    s = size / 24.0
    return group(glyph(c, sw), "translate(%g %g) scale(%g)" % (x, y, s))
