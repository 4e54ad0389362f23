#!/usr/bin/env python3
"""Writes the Dashview skin: one SVG per bitmap id into svg/, the Korean
variants of the bitmaps that carry words into svg/ko/, and skin.qrc.

The SVGs are checked in; run this again after changing the artwork:
    python3 res/skin/make_skin.py
Sizes here must agree with the table in skin_table.cpp (a test checks it).
"""
import os
import sys

sys.dont_write_bytecode = True  # keep the source folder free of caches

import art_kit as k
import backgrounds as bg
import controls as ui

HERE = os.path.dirname(os.path.abspath(__file__))


def push(table, up, down, make):
    table[up] = make("up")
    table[down] = make("down")


def toggles(table, ids, make):
    for bid, state in zip(ids, ui.TOGGLE_STATES):
        table[bid] = make(state)


# The words drawn into bitmaps, by language.
WORDS = {
    "en": {"All": "All", "Driving": "Driving", "Event": "Event", "Parked": "Parked",
           "Front": "Front", "Rear": "Rear", "Interior": "Interior"},
    "ko": {"All": "전체", "Driving": "주행", "Event": "이벤트", "Parked": "주차",
           "Front": "전방", "Rear": "후방", "Interior": "실내"},
}


def worded(words):
    """The bitmaps that carry words, drawn with `words`."""
    t = {277: bg.fixed_picture(words)}
    for ids, width, label in (((233, 235, 236, 237), 94, "All"),
                              ((238, 239, 240, 242), 88, "Driving"),
                              ((243, 244, 245, 246), 88, "Event"),
                              ((247, 248, 249, 250), 88, "Parked")):
        toggles(t, ids, lambda s, w=width, lb=words[label]: ui.filter_tab(w, lb, s))
    return t


def skin():
    t = {}
    t[128] = bg.app_icon()
    t[130] = bg.normal_background()
    t[220] = bg.top_band(760, True)
    t[222] = bg.top_band(5, False)
    t[221] = bg.top_band(158, False)
    t[218] = bg.bottom_centre()
    t[219] = bg.bottom_tile()
    t[274] = bg.slider_bed("tile")
    t[275] = bg.slider_bed("left")
    t[276] = bg.slider_bed("right")

    t[228] = ui.slider_channel(624, False)
    t[227] = ui.slider_channel(624, True)
    t[224] = ui.slider_channel(124, False)
    t[223] = ui.slider_channel(124, True)
    for normal, pressed in ((229, 230), (225, 226)):
        t[normal] = ui.slider_thumb(False)
        t[pressed] = ui.slider_thumb(True)

    for up, down, glyph in ((135, 136, k.g_minimise), (137, 138, k.g_restore),
                            (133, 134, k.g_fullscreen), (446, 447, k.g_info)):
        push(t, up, down, lambda s, g=glyph: ui.window_button(g, s == "down"))
    # Setting sits 2 pixels higher than the other window buttons and overlaps
    # Info by 3; its glyph moves so the row's glyphs line up evenly.
    push(t, 199, 200, lambda s: ui.window_button(k.g_gear, s == "down", centre=(8.5, 14)))
    push(t, 131, 132, lambda s: ui.window_button(k.g_close, s == "down", danger=True))

    for up, down, glyph, primary in ((183, 184, k.g_prev, False), (181, 182, k.g_back2, False),
                                     (179, 180, k.g_play, True), (177, 178, k.g_pause, True),
                                     (171, 172, k.g_fwd2, False), (173, 174, k.g_next, False),
                                     (195, 196, k.g_frame, False)):
        push(t, up, down, lambda s, g=glyph, p=primary: ui.round_button(56, g, s, primary=p))
    push(t, 185, 186, lambda s: ui.round_button(72, k.g_stop, s, glyph_px=30))

    for up, down, glyph in ((175, 176, k.g_card), (187, 188, k.g_camera),
                            (189, 190, k.g_download)):
        push(t, up, down, lambda s, g=glyph: ui.square_button(41, g, s))
    toggles(t, (449, 453, 450, 454), lambda s: ui.square_button(41, None, s, "0.5x"))
    toggles(t, (451, 455, 452, 456), lambda s: ui.square_button(41, None, s, "1x"))
    toggles(t, (191, 443, 192, 442), lambda s: ui.square_button(41, k.g_flip, s))
    toggles(t, (197, 444, 198, 445), lambda s: ui.square_button(41, k.g_mirror, s))

    t.update(worded(WORDS["en"]))

    t[251] = ui.time_background()
    for first, colour in ((252, k.ACCENT), (263, "#c3cad2")):
        for n in range(10):
            t[first + n] = ui.time_digit(n, colour)
        t[first + 10] = ui.time_colon(colour)

    for n in range(10):
        t[205 + n] = ui.speed_digit(n)
    t[216] = ui.graph_background()
    return t


def write_svgs(out, table):
    os.makedirs(out, exist_ok=True)
    for old in os.listdir(out):
        if old.endswith(".svg"):
            os.remove(os.path.join(out, old))
    for bid, text in sorted(table.items()):
        with open(os.path.join(out, "%d.svg" % bid), "w", encoding="utf-8") as f:
            f.write(text)


def main():
    table = skin()
    korean = worded(WORDS["ko"])
    write_svgs(os.path.join(HERE, "svg"), table)
    write_svgs(os.path.join(HERE, "svg", "ko"), korean)
    with open(os.path.join(HERE, "skin.qrc"), "w", encoding="utf-8") as f:
        f.write('<!DOCTYPE RCC>\n<RCC version="1.0">\n<qresource prefix="/dashview/skin">\n')
        for bid in sorted(table):
            f.write('  <file alias="%d.svg">svg/%d.svg</file>\n' % (bid, bid))
        for bid in sorted(korean):
            f.write('  <file alias="ko/%d.svg">svg/ko/%d.svg</file>\n' % (bid, bid))
        f.write("</qresource>\n</RCC>\n")
    print("wrote %d bitmaps, %d of them also in Korean" % (len(table), len(korean)))


if __name__ == "__main__":
    main()
