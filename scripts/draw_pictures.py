#!/usr/bin/env python3
"""Draws the pictures under resources/pictures/: page backgrounds, icons, the tip bubble, the
application icon (all SVG) and the three particle sprites (PNG).

Everything is generated from simple shapes with a fixed random seed, so running it again gives the
same files. Only the standard library is needed, except for the tip bubble: its hint text is turned
into outlines (so the picture does not depend on the fonts of the machine that shows it), which needs
fontTools and a CJK font (Noto Serif CJK). Without them the bubble files already in the tree are kept.

The SVGs stay within what QtSvg draws: paths, circles, ellipses, linear and radial gradients and
opacity; no filters, masks, clip paths or text.

    python3 scripts/draw_pictures.py [output folder]
"""

import math
import os
import random
import struct
import sys
import zlib

W, H = 750, 1334
OUT = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "resources", "pictures")


def f(v):
    return f"{v:.1f}".rstrip("0").rstrip(".")


# ---------------------------------------------------------------------------------------------------
# A small SVG writer with gradient bookkeeping


class Svg:
    def __init__(self, width, height, view=None):
        self.width, self.height = width, height
        self.view = view or (0, 0, width, height)
        self.defs, self.body = [], []
        self.count = 0

    def _id(self, kind):
        self.count += 1
        return f"{kind}{self.count}"

    def linear(self, stops, x1=0, y1=0, x2=0, y2=1, units=None):
        gid = self._id("l")
        u = f' gradientUnits="{units}"' if units else ""
        s = "".join(f'<stop offset="{f(o)}" stop-color="{c}" stop-opacity="{f(a) if a != 1 else 1}"/>' for o, c, a in stops)
        self.defs.append(f'<linearGradient id="{gid}" x1="{f(x1)}" y1="{f(y1)}" x2="{f(x2)}" y2="{f(y2)}"{u}>{s}</linearGradient>')
        return f"url(#{gid})"

    def radial(self, stops, cx=0.5, cy=0.5, r=0.5, units=None):
        gid = self._id("r")
        u = f' gradientUnits="{units}"' if units else ""
        s = "".join(f'<stop offset="{f(o)}" stop-color="{c}" stop-opacity="{f(a) if a != 1 else 1}"/>' for o, c, a in stops)
        self.defs.append(f'<radialGradient id="{gid}" cx="{f(cx)}" cy="{f(cy)}" r="{f(r)}" fx="{f(cx)}" fy="{f(cy)}"{u}>{s}</radialGradient>')
        return f"url(#{gid})"

    def add(self, element):
        self.body.append(element)

    def rect(self, x, y, w, h, fill, extra=""):
        self.add(f'<rect x="{f(x)}" y="{f(y)}" width="{f(w)}" height="{f(h)}" fill="{fill}"{extra}/>')

    def circle(self, cx, cy, r, fill, extra=""):
        self.add(f'<circle cx="{f(cx)}" cy="{f(cy)}" r="{f(r)}" fill="{fill}"{extra}/>')

    def ellipse(self, cx, cy, rx, ry, fill, extra=""):
        self.add(f'<ellipse cx="{f(cx)}" cy="{f(cy)}" rx="{f(rx)}" ry="{f(ry)}" fill="{fill}"{extra}/>')

    def path(self, d, fill="none", extra=""):
        self.add(f'<path d="{d}" fill="{fill}"{extra}/>')

    def glow(self, cx, cy, r, color, alpha):
        """A soft round glow: a circle whose radial gradient fades to nothing at its edge."""
        self.circle(cx, cy, r, self.radial([(0, color, alpha), (0.45, color, alpha * 0.45), (1, color, 0)]))

    def mist(self, cx, cy, rx, ry, color, alpha):
        """A soft band of cloud or mist: an ellipse fading out towards its rim."""
        self.ellipse(cx, cy, rx, ry, self.radial([(0, color, alpha), (0.55, color, alpha * 0.6), (1, color, 0)]))

    def text(self):
        vb = " ".join(f(v) for v in self.view)
        return (f'<svg xmlns="http://www.w3.org/2000/svg" version="1.1" width="{f(self.width)}" height="{f(self.height)}" viewBox="{vb}">\n'
                f'<defs>{"".join(self.defs)}</defs>\n' + "\n".join(self.body) + "\n</svg>\n")


def save(name, content):
    os.makedirs(OUT, exist_ok=True)
    with open(os.path.join(OUT, name), "w", encoding="utf-8") as out:
        out.write(content)


# ---------------------------------------------------------------------------------------------------
# Landscape pieces


def smooth_noise(rng, n, passes=3):
    values = [rng.uniform(-1, 1) for _ in range(n)]
    for _ in range(passes):
        values = [(values[max(i - 1, 0)] + 2 * values[i] + values[min(i + 1, n - 1)]) / 4 for i in range(n)]
    return values


def ridge_points(rng, base, peaks, rough=14, step=6, x0=-20, x1=W + 20):
    """The top line of a range: a base height, bell-shaped peaks (x, height, half width) and a
    little smoothed noise for the brush."""
    xs = list(range(x0, x1 + step, step))
    noise = smooth_noise(rng, len(xs))
    fine = smooth_noise(rng, len(xs), passes=1)
    pts = []
    for i, x in enumerate(xs):
        y = base
        for px, ph, pw in peaks:
            t = (x - px) / pw
            y -= ph * math.exp(-t * t) * (1 + 0.06 * math.sin(x / 9.0))
        y -= rough * noise[i] + rough * 0.25 * fine[i]
        pts.append((x, y))
    return pts


def poly(pts):
    return "M" + " L".join(f"{f(x)},{f(y)}" for x, y in pts)


def mountains(svg, rng, base, peaks, color, foot, top_alpha=1.0, foot_alpha=0.0, rough=14, outline=None, mid=None):
    """A range of mountains in ink or mineral colour that fades into mist towards its foot."""
    pts = ridge_points(rng, base, peaks, rough)
    top = min(y for _, y in pts)
    d = poly(pts) + f" L{W + 20},{f(foot)} L-20,{f(foot)} Z"
    stops = [(0, color, top_alpha)]
    if mid:
        stops.append((mid[0], mid[1], mid[2]))
    stops.append((1, color, foot_alpha))
    fill = svg.linear(stops, 0, top, 0, foot, units="userSpaceOnUse")
    svg.path(d, fill)
    if outline:
        svg.path(poly(pts), "none", f' stroke="{outline[0]}" stroke-opacity="{f(outline[1])}" stroke-width="2" stroke-linejoin="round"')
    return pts


def water(svg, y, color_top, color_bottom, ripple, ripple_alpha, rng, lines=14):
    svg.rect(0, y, W, H - y, svg.linear([(0, color_top, 1), (1, color_bottom, 1)], 0, y, 0, H, units="userSpaceOnUse"))
    for i in range(lines):
        ly = y + 12 + (H - y - 20) * (i / lines) ** 1.3
        x = rng.uniform(-40, W - 120)
        length = rng.uniform(80, 260) * (0.6 + i / lines)
        svg.path(f"M{f(x)},{f(ly)} q{f(length / 2)},{f(rng.uniform(-3, 3))} {f(length)},0", "none",
                 f' stroke="{ripple}" stroke-opacity="{f(ripple_alpha)}" stroke-width="{f(1.5 + i * 0.12)}" stroke-linecap="round"')


def pine(svg, x, y, s, ink, leaf, lean=1, snow=None):
    """A pine on a rock: a leaning trunk and flat, layered tufts of needles."""
    trunk = (f"M{f(x - 10 * s)},{f(y)} C{f(x - 4 * s)},{f(y - 90 * s)} {f(x + lean * 30 * s)},{f(y - 150 * s)} {f(x + lean * 20 * s)},{f(y - 250 * s)} "
             f"L{f(x + lean * 28 * s)},{f(y - 250 * s)} C{f(x + lean * 42 * s)},{f(y - 150 * s)} {f(x + 10 * s)},{f(y - 90 * s)} {f(x + 12 * s)},{f(y)} Z")
    svg.path(trunk, ink)
    rock = f"M{f(x - 70 * s)},{f(y + 22 * s)} Q{f(x - 50 * s)},{f(y - 18 * s)} {f(x)},{f(y - 8 * s)} Q{f(x + 55 * s)},{f(y - 14 * s)} {f(x + 80 * s)},{f(y + 22 * s)} Z"
    svg.path(rock, ink)
    tufts = [(-60, -120, 62, 15), (55, -160, 70, 16), (-30, -205, 58, 14), (40, -235, 48, 13), (5, -262, 36, 11)]
    for dx, dy, rx, ry in tufts:
        cx, cy = x + lean * dx * s + lean * 18 * s * (-dy / 260), y + dy * s
        # the branch reaching the tuft
        bx = x + lean * 22 * s * (-dy / 260)
        svg.path(f"M{f(bx)},{f(cy + 8 * s)} Q{f((bx + cx) / 2)},{f(cy - 2 * s)} {f(cx)},{f(cy + 2 * s)}", "none",
                 f' stroke="{ink}" stroke-width="{f(4 * s)}" stroke-linecap="round"')
        svg.ellipse(cx, cy, rx * s, ry * s, leaf)
        for k in (-0.55, 0, 0.55):
            svg.ellipse(cx + k * rx * s, cy - ry * (0.55 - abs(k) * 0.4) * s, rx * 0.42 * s, ry * 0.75 * s, leaf, ' opacity="0.9"')
        # needles: short strokes along the lower rim
        for k in range(-4, 5):
            nx = cx + k * rx * 0.2 * s
            svg.path(f"M{f(nx)},{f(cy + ry * 0.4 * s)} l{f(3 * s)},{f(ry * 0.7 * s)}", "none",
                     f' stroke="{leaf}" stroke-width="{f(2 * s)}" stroke-linecap="round"')
        if snow:
            svg.ellipse(cx, cy - ry * 0.8 * s, rx * 0.8 * s, ry * 0.35 * s, snow)


def bird(x, y, s):
    return f"M{f(x - 10 * s)},{f(y - 3 * s)} Q{f(x - 5 * s)},{f(y - 6 * s)} {f(x)},{f(y)} Q{f(x + 5 * s)},{f(y - 6 * s)} {f(x + 10 * s)},{f(y - 3 * s)}"


def crescent(cx, cy, r, ox, oy, orad):
    """The part of the disc (cx, cy, r) outside the disc (ox, oy, orad), as one path."""
    d = math.hypot(ox - cx, oy - cy)
    a = (r * r - orad * orad + d * d) / (2 * d)
    h = math.sqrt(r * r - a * a)
    ux, uy = (ox - cx) / d, (oy - cy) / d
    mx, my = cx + a * ux, cy + a * uy
    p1 = (mx + h * uy, my - h * ux)
    p2 = (mx - h * uy, my + h * ux)
    return (f"M{f(p1[0])},{f(p1[1])} A{f(r)},{f(r)} 0 1 0 {f(p2[0])},{f(p2[1])} "
            f"A{f(orad)},{f(orad)} 0 0 1 {f(p1[0])},{f(p1[1])} Z")


def stars(svg, rng, n, y0, y1, color="#ffffff", rmax=1.8, amax=0.9):
    for _ in range(n):
        svg.circle(rng.uniform(0, W), rng.uniform(y0, y1), rng.uniform(0.6, rmax), color, f' opacity="{f(rng.uniform(0.25, amax))}"')


def sky(svg, stops):
    svg.rect(0, 0, W, H, svg.linear(stops, 0, 0, 0, H, units="userSpaceOnUse"))


# ---------------------------------------------------------------------------------------------------
# The twelve backgrounds


def sunny():
    rng = random.Random(1)
    s = Svg(W, H)
    sky(s, [(0, "#6fa9dd", 1), (0.45, "#a9d0ee", 1), (0.7, "#e2eef2", 1), (1, "#f3f0e4", 1)])
    s.glow(560, 250, 230, "#fff6d8", 0.85)
    s.circle(560, 250, 46, "#fffaf0")
    for cx, cy, rx, ry in [(180, 430, 210, 26), (520, 520, 240, 22), (330, 600, 300, 30)]:
        s.mist(cx, cy, rx, ry, "#ffffff", 0.75)
    mountains(s, rng, 880, [(120, 250, 90), (300, 170, 120), (610, 300, 100), (720, 190, 80)], "#7fa8c9", 1000, 0.9, 0.0, rough=10)
    mountains(s, rng, 960, [(40, 180, 80), (250, 260, 70), (420, 150, 90), (560, 210, 70)], "#4f8aa6", 1070, 0.95, 0.0, rough=12,
              outline=("#2f5f7a", 0.35))
    s.mist(375, 1010, 460, 50, "#ffffff", 0.85)
    mountains(s, rng, 1070, [(600, 170, 90), (740, 120, 70), (460, 60, 80)], "#3f7f6e", 1140, 1, 0.2, rough=9, outline=("#24564a", 0.4))
    water(s, 1120, "#d7e6ea", "#b7d1dc", "#6f9bb3", 0.35, rng)
    # The pines stand right of x 575: the today rows (bottom left of the first row) and the lower
    # couplet (centred on the second, nine characters at most) take the rest.
    pine(s, 700, 1180, 0.9, "#33403a", "#3c6b52", lean=-1)
    for i in range(3):
        s.path(bird(420 + i * 34, 360 + (i % 2) * 16, 1.1), "none", ' stroke="#35506a" stroke-width="2" stroke-linecap="round" stroke-opacity="0.7"')
    return s.text()


def cloudy():
    rng = random.Random(2)
    s = Svg(W, H)
    sky(s, [(0, "#2c3846", 1), (0.5, "#3c4a5a", 1), (1, "#4b5866", 1)])
    # heavy layered clouds: darker lower edges, lighter crowns
    for cx, cy, rx, ry, a in [(120, 170, 260, 70, 0.55), (560, 240, 300, 80, 0.5), (300, 380, 340, 70, 0.45),
                              (640, 520, 280, 60, 0.4), (150, 620, 300, 60, 0.35)]:
        s.mist(cx, cy, rx, ry, "#8d9aa8", a)
        s.mist(cx + 30, cy - ry * 0.35, rx * 0.7, ry * 0.5, "#a7b3bf", a * 0.7)
    mountains(s, rng, 900, [(100, 220, 90), (330, 280, 100), (620, 240, 110)], "#56636f", 1020, 0.9, 0, rough=12)
    s.mist(375, 930, 480, 60, "#6a7784", 0.6)
    mountains(s, rng, 1000, [(30, 160, 80), (230, 200, 70), (500, 150, 90), (720, 230, 80)], "#222b33", 1120, 1, 0.1, rough=12,
              outline=("#10161b", 0.4))
    s.mist(375, 1090, 460, 50, "#4b5866", 0.8)
    water(s, 1130, "#36424e", "#28323b", "#7b8794", 0.35, rng)
    pine(s, 700, 1190, 0.9, "#141a1f", "#26332e", lean=-1)
    return s.text()


def rainy():
    rng = random.Random(3)
    s = Svg(W, H)
    sky(s, [(0, "#28323c", 1), (0.55, "#3a4650", 1), (1, "#46525a", 1)])
    for cx, cy, rx, ry, a in [(200, 150, 320, 80, 0.5), (600, 300, 300, 70, 0.45), (260, 470, 340, 60, 0.35)]:
        s.mist(cx, cy, rx, ry, "#6c7883", a)
    # slanting veils of rain far away
    for i in range(26):
        x = rng.uniform(-100, W)
        y = rng.uniform(300, 760)
        s.path(f"M{f(x)},{f(y)} l{f(-50)},{f(330)}", "none",
               f' stroke="#aab6c0" stroke-opacity="{f(rng.uniform(0.02, 0.045))}" stroke-width="{f(rng.uniform(20, 50))}" stroke-linecap="round"')
    mountains(s, rng, 920, [(150, 230, 100), (420, 180, 90), (650, 260, 90)], "#4f5b65", 1040, 0.8, 0, rough=12)
    s.mist(375, 960, 480, 60, "#5d6972", 0.7)
    mountains(s, rng, 1020, [(60, 170, 70), (300, 120, 90), (560, 200, 80), (740, 140, 60)], "#1d252c", 1140, 1, 0.1, rough=12,
              outline=("#0d1216", 0.4))
    water(s, 1130, "#323d46", "#232c33", "#8794a0", 0.3, rng, lines=18)
    # a moored boat with a rain cover
    s.path("M470,1196 q70,16 150,0 l-18,14 q-57,10 -114,0 Z", "#12181c")
    s.path("M505,1194 q38,-30 80,0 Z", "#12181c")
    s.path("M545,1160 l0,36", "none", ' stroke="#12181c" stroke-width="2"')
    return s.text()


def snowy():
    rng = random.Random(4)
    s = Svg(W, H)
    sky(s, [(0, "#cfd9e3", 1), (0.5, "#e5ebf1", 1), (1, "#f4f6f8", 1)])
    for cx, cy, rx, ry in [(200, 260, 300, 50), (560, 420, 300, 40)]:
        s.mist(cx, cy, rx, ry, "#ffffff", 0.7)
    mountains(s, rng, 860, [(140, 260, 90), (380, 320, 110), (650, 240, 100)], "#9fb1c2", 1000, 0.75, 0, rough=10,
              mid=(0.25, "#c7d3de", 0.6))
    mountains(s, rng, 960, [(60, 170, 70), (260, 220, 70), (520, 160, 90), (730, 200, 70)], "#6d8194", 1080, 0.85, 0, rough=12,
              outline=("#4b5e70", 0.2), mid=(0.12, "#e9eef3", 0.8))
    s.mist(375, 1050, 480, 50, "#ffffff", 0.9)
    s.rect(0, 1080, W, H - 1080, s.linear([(0, "#eef2f6", 1), (1, "#dfe6ec", 1)], 0, 1080, 0, H, units="userSpaceOnUse"))
    for i in range(8):
        x = rng.uniform(0, W)
        s.ellipse(x, rng.uniform(1120, 1300), rng.uniform(60, 160), rng.uniform(6, 12), "#c5d0da", ' opacity="0.5"')
    pine(s, 700, 1200, 0.95, "#3a4048", "#41584f", lean=-1, snow="#ffffff")
    pine(s, 590, 1240, 0.7, "#3a4048", "#41584f", lean=1, snow="#ffffff")
    return s.text()


def hazy():
    rng = random.Random(5)
    s = Svg(W, H)
    sky(s, [(0, "#b6ab8e", 1), (0.5, "#cbc2a6", 1), (1, "#d6cfb7", 1)])
    s.glow(520, 300, 160, "#efe4c2", 0.6)
    s.circle(520, 300, 40, "#e9dcb4", ' opacity="0.9"')
    for cx, cy, rx, ry in [(250, 420, 380, 50), (520, 560, 360, 40)]:
        s.mist(cx, cy, rx, ry, "#ddd4bb", 0.6)
    mountains(s, rng, 900, [(120, 220, 100), (400, 260, 100), (660, 200, 90)], "#9a927c", 1040, 0.6, 0, rough=10)
    s.mist(375, 980, 480, 70, "#d4cbb1", 0.7)
    mountains(s, rng, 1010, [(40, 140, 70), (280, 180, 80), (560, 150, 90)], "#7b7462", 1130, 0.8, 0.1, rough=10)
    water(s, 1130, "#c4bba1", "#b2a98f", "#8b836d", 0.25, rng)
    # the outline of a city wall and tower, half lost in the haze
    s.path("M430,1130 L430,1084 L470,1084 L470,1066 L540,1066 L540,1084 L720,1084 L720,1130 Z", "#8a826e", ' opacity="0.55"')
    s.path("M458,1068 L505,1046 L552,1068 Z", "#8a826e", ' opacity="0.55"')
    return s.text()


def foggy():
    rng = random.Random(6)
    s = Svg(W, H)
    sky(s, [(0, "#c3c9ce", 1), (0.5, "#d7dcdf", 1), (1, "#e3e6e8", 1)])
    mountains(s, rng, 820, [(170, 300, 80), (330, 230, 70), (600, 340, 90)], "#8e979e", 960, 0.7, 0, rough=12)
    for cy in (700, 830):
        s.mist(375, cy, 520, 60, "#eef0f1", 0.95)
    mountains(s, rng, 990, [(60, 200, 70), (250, 150, 80), (520, 230, 70), (720, 170, 60)], "#5f6870", 1100, 0.8, 0, rough=12,
              outline=("#464e55", 0.3))
    s.mist(375, 1060, 520, 70, "#eef0f1", 0.95)
    water(s, 1120, "#d9dde0", "#cdd2d6", "#8e979e", 0.25, rng)
    pine(s, 700, 1190, 0.85, "#454c52", "#59645f", lean=-1)
    s.mist(700, 1130, 220, 30, "#eef0f1", 0.7)
    return s.text()


def sandy():
    rng = random.Random(7)
    s = Svg(W, H)
    sky(s, [(0, "#c9a468", 1), (0.45, "#dcbd86", 1), (1, "#e6cc9b", 1)])
    s.glow(200, 280, 150, "#f6e6bd", 0.6)
    s.circle(200, 280, 38, "#f3dfb0", ' opacity="0.85"')
    for cx, cy, rx, ry in [(450, 430, 380, 40), (250, 600, 400, 40)]:
        s.mist(cx, cy, rx, ry, "#e9d3a6", 0.55)
    # drifting dust
    for i in range(14):
        y = rng.uniform(380, 900)
        x = rng.uniform(-100, W)
        s.path(f"M{f(x)},{f(y)} q120,-20 240,6 t200,-4", "none",
               f' stroke="#f1ddb2" stroke-opacity="{f(rng.uniform(0.15, 0.35))}" stroke-width="{f(rng.uniform(3, 9))}" stroke-linecap="round"')
    mountains(s, rng, 930, [(150, 160, 120), (500, 200, 140)], "#b28a52", 1060, 0.7, 0, rough=8)
    # dunes: long soft curves with a lit and a shaded side
    s.path("M-20,1080 Q180,960 380,1040 T780,1000 L780,1334 L-20,1334 Z", s.linear([(0, "#d5ae70", 1), (1, "#c49858", 1)], 0, 0, 0, 1))
    s.path("M-20,1180 Q220,1060 460,1150 T780,1120 L780,1334 L-20,1334 Z", s.linear([(0, "#c9a060", 1), (1, "#b98c4c", 1)], 0, 0, 0, 1))
    s.path("M180,1105 Q280,1080 380,1040", "none", ' stroke="#e8cc95" stroke-width="3" stroke-opacity="0.7"')
    # a small caravan crossing the far dune
    for i, x in enumerate((520, 562, 604)):
        y = 1130 - i * 5
        s.path(f"M{x},{y} q6,-16 14,-14 q4,-10 10,0 q8,0 10,10 l0,12 l-3,0 l0,-8 l-22,0 l0,8 l-3,0 Z", "#6e5330", ' opacity="0.8"')
    return s.text()


def clear_night():
    rng = random.Random(8)
    s = Svg(W, H)
    sky(s, [(0, "#070b1f", 1), (0.55, "#121a3a", 1), (1, "#1c2548", 1)])
    stars(s, rng, 120, 0, 820)
    # crescent: a bright disc with a sky-coloured disc over it; between the double hour (top left)
    # and the couplet (top right), below the title bar
    s.glow(372, 272, 150, "#dfe6ff", 0.25)
    s.path(crescent(372, 272, 44, 394, 258, 42), "#f4f1de")
    for cx, cy, rx, ry in [(520, 560, 300, 24), (200, 700, 280, 20)]:
        s.mist(cx, cy, rx, ry, "#3a4670", 0.35)
    mountains(s, rng, 930, [(140, 230, 90), (420, 290, 110), (680, 210, 90)], "#1f2a4d", 1060, 1, 0.2, rough=12)
    mountains(s, rng, 1030, [(50, 150, 70), (290, 170, 70), (560, 130, 90), (730, 180, 60)], "#0b1028", 1140, 1, 0.4, rough=12)
    water(s, 1130, "#111834", "#0a0f24", "#7f8cc0", 0.25, rng)
    # the moon's path on the water, right of the today rows
    for i in range(7):
        y = 1150 + i * 22
        s.path(f"M{600 - 40 + i * 3},{y} l{70 - i * 5},0", "none", f' stroke="#e8e6d0" stroke-opacity="{f(0.45 - i * 0.05)}" stroke-width="3" stroke-linecap="round"')
    return s.text()


def osmanthus_branch(s, rng, x, y, length, angle, flip=1):
    """A branch of sweet osmanthus: dark leaves and clusters of small golden flowers."""
    ex = x + math.cos(angle) * length
    ey = y + math.sin(angle) * length
    s.path(f"M{f(x)},{f(y)} Q{f((x + ex) / 2)},{f((y + ey) / 2 - 40 * flip)} {f(ex)},{f(ey)}", "none",
           ' stroke="#2b1d14" stroke-width="7" stroke-linecap="round"')
    for i in range(9):
        t = 0.15 + i * 0.1
        bx = x + (ex - x) * t
        by = y + (ey - y) * t - 40 * flip * 4 * t * (1 - t)
        for side in (-1, 1):
            a = angle + side * 0.9 + rng.uniform(-0.2, 0.2)
            lx, ly = bx + math.cos(a) * 44, by + math.sin(a) * 44
            deg = math.degrees(a)
            s.add(f'<ellipse cx="{f((bx + lx) / 2)}" cy="{f((by + ly) / 2)}" rx="27" ry="9" fill="#243b2c" transform="rotate({f(deg)} {f((bx + lx) / 2)} {f((by + ly) / 2)})"/>')
        for _ in range(9):
            fx, fy = bx + rng.uniform(-16, 16), by + rng.uniform(-8, 16)
            s.circle(fx, fy, rng.uniform(3.5, 5.5), "#f2b93b")
            s.circle(fx, fy, 1.4, "#c9801c")


def zhongqiu():
    rng = random.Random(9)
    s = Svg(W, H)
    sky(s, [(0, "#0c1133", 1), (0.55, "#1a2150", 1), (1, "#232a58", 1)])
    stars(s, rng, 50, 0, 700, rmax=1.4, amax=0.6)
    s.glow(440, 400, 270, "#ffe7a8", 0.32)
    s.circle(440, 400, 104, s.radial([(0, "#fff6d6", 1), (0.8, "#fbe3a0", 1), (1, "#f1cf7e", 1)]))
    # faint marks on the moon
    s.ellipse(412, 382, 28, 17, "#e9cf8a", ' opacity="0.5"')
    s.ellipse(472, 432, 21, 13, "#e9cf8a", ' opacity="0.45"')
    for cx, cy, rx, ry in [(300, 470, 300, 20), (580, 600, 260, 18)]:
        s.mist(cx, cy, rx, ry, "#4a5288", 0.4)
    mountains(s, rng, 960, [(120, 200, 90), (380, 150, 100), (660, 240, 90)], "#222b5c", 1070, 1, 0.2, rough=12)
    # a pavilion on the near shore
    s.path("M100,1090 L100,1040 L190,1040 L190,1090 Z", "#0b0f2a")
    s.path("M70,1046 Q145,1030 220,1046 L205,1030 Q145,1000 85,1030 Z", "#0b0f2a")
    s.path("M95,1030 L145,990 L195,1030 Z", "#0b0f2a")
    s.path("M-20,1100 L260,1090 L280,1110 L-20,1120 Z", "#0b0f2a")
    water(s, 1110, "#161c44", "#0c1030", "#8d8fc0", 0.25, rng)
    # the moon's path on the water, right of the today rows
    for i in range(8):
        y = 1140 + i * 22
        s.path(f"M{620 - 60 + i * 4},{y} l{110 - i * 8},0", "none",
               f' stroke="#ffe5a0" stroke-opacity="{f(0.55 - i * 0.06)}" stroke-width="4" stroke-linecap="round"')
    # from the left edge towards the moon, between the double hour and the temperature: clear of
    # the title bar and its clock, and of the longest couplet on the right
    osmanthus_branch(s, rng, -30, 540, 380, math.radians(-12), flip=1)
    return s.text()


def qixi():
    rng = random.Random(10)
    s = Svg(W, H)
    sky(s, [(0, "#140c2e", 1), (0.5, "#24163f", 1), (1, "#2e1f4a", 1)])
    # the Milky Way: a broad soft band from the top right down to the left, dense with small stars
    band = 'transform="rotate(-58 375 520)"'
    s.add(f'<ellipse cx="375" cy="520" rx="760" ry="150" fill="{s.radial([(0, "#c9b8f0", 0.35), (0.5, "#9a86d0", 0.18), (1, "#6a56a0", 0)])}" {band}/>')
    s.add(f'<ellipse cx="375" cy="520" rx="700" ry="60" fill="{s.radial([(0, "#f0e8ff", 0.3), (1, "#c9b8f0", 0)])}" {band}/>')
    a = math.radians(-58)
    for _ in range(260):
        t = rng.uniform(-1, 1)
        off = rng.gauss(0, 45)
        x = 375 + t * 700 * math.cos(a) - off * math.sin(a)
        y = 520 + t * 700 * math.sin(a) + off * math.cos(a)
        s.circle(x, y, rng.uniform(0.5, 1.6), "#ffffff", f' opacity="{f(rng.uniform(0.3, 0.9))}"')
    stars(s, rng, 60, 0, 900, rmax=1.3, amax=0.6)
    # Vega and Altair on either bank
    for x, y in ((150, 300), (610, 700)):
        s.glow(x, y, 36, "#dfe8ff", 0.7)
        s.circle(x, y, 4, "#ffffff")
    # the magpie bridge across the river of stars
    for i in range(34):
        t = (i // 2) / 16 + (i % 2) / 32
        x = 150 + (610 - 150) * t
        y = 300 + (700 - 300) * t - 170 * math.sin(math.pi * t) + (i % 2) * 14
        sc = 1.0 + 0.2 * math.sin(math.pi * t)
        s.path(f"M{f(x - 16 * sc)},{f(y - 6 * sc)} Q{f(x - 6 * sc)},{f(y - 14 * sc)} {f(x)},{f(y)} Q{f(x + 6 * sc)},{f(y - 14 * sc)} {f(x + 16 * sc)},{f(y - 6 * sc)} "
               f"Q{f(x + 5 * sc)},{f(y - 2 * sc)} {f(x)},{f(y + 4 * sc)} Q{f(x - 5 * sc)},{f(y - 2 * sc)} {f(x - 16 * sc)},{f(y - 6 * sc)} Z", "#f5f0ff", ' opacity="0.85"')
        s.path(f"M{f(x)},{f(y + 3 * sc)} l{f(-2 * sc)},{f(10 * sc)} l{f(4 * sc)},0 Z", "#f5f0ff", ' opacity="0.6"')
    mountains(s, rng, 1010, [(120, 160, 90), (420, 120, 100), (680, 190, 80)], "#1b1236", 1120, 1, 0.3, rough=12)
    water(s, 1110, "#211640", "#150d2c", "#b8a8e8", 0.2, rng)
    # a willow at the water's edge, its long strands hanging down
    s.path("M700,1150 C690,1080 700,1020 740,960 L770,950 L770,1150 Z", "#0e0920")
    s.path("M715,1010 C680,980 640,975 600,985", "none", ' stroke="#0e0920" stroke-width="7" stroke-linecap="round"')
    s.path("M735,975 C720,940 690,925 650,925", "none", ' stroke="#0e0920" stroke-width="5" stroke-linecap="round"')
    for i in range(26):
        x0 = 600 + i * 6.5
        y0 = 985 - (i % 9) * 7
        s.path(f"M{f(x0)},{f(y0)} q{f(-8 + (i % 4) * 2)},{f(70)} {f(-4 - (i % 5) * 2)},{f(140 + (i % 4) * 28)}", "none",
               ' stroke="#0e0920" stroke-width="2" stroke-opacity="0.85" stroke-linecap="round"')
    return s.text()


def dragon_boat(s, x, y, sc, hull, trim):
    d = (f"M{f(x)},{f(y)} L{f(x + 200 * sc)},{f(y)} Q{f(x + 222 * sc)},{f(y - 4 * sc)} {f(x + 226 * sc)},{f(y - 30 * sc)} "
         f"L{f(x + 240 * sc)},{f(y - 40 * sc)} L{f(x + 226 * sc)},{f(y - 42 * sc)} Q{f(x + 214 * sc)},{f(y - 16 * sc)} {f(x + 200 * sc)},{f(y - 10 * sc)} "
         f"L{f(x - 6 * sc)},{f(y - 10 * sc)} Q{f(x - 20 * sc)},{f(y - 14 * sc)} {f(x - 28 * sc)},{f(y - 30 * sc)} Q{f(x - 16 * sc)},{f(y - 4 * sc)} {f(x)},{f(y)} Z")
    s.path(d, hull)
    s.path(f"M{f(x)},{f(y - 5 * sc)} L{f(x + 200 * sc)},{f(y - 5 * sc)}", "none", f' stroke="{trim}" stroke-width="{f(2.5 * sc)}" stroke-dasharray="{f(6 * sc)},{f(5 * sc)}"')
    # the dragon's head and its eye
    s.circle(x + 230 * sc, y - 38 * sc, 2.2 * sc, trim)
    # rowers and their oars
    for i in range(8):
        rx = x + 14 * sc + i * 23 * sc
        s.circle(rx, y - 20 * sc, 4 * sc, "#2a2a2a")
        s.path(f"M{f(rx)},{f(y - 16 * sc)} l0,{f(6 * sc)}", "none", f' stroke="#2a2a2a" stroke-width="{f(5 * sc)}" stroke-linecap="round"')
        s.path(f"M{f(rx + 3 * sc)},{f(y - 14 * sc)} l{f(-14 * sc)},{f(22 * sc)}", "none", f' stroke="#5a3d22" stroke-width="{f(2 * sc)}" stroke-linecap="round"')
    # the drummer at the bow
    s.circle(x + 190 * sc, y - 18 * sc, 6 * sc, trim)


def leaf(s, x, y, length, width, angle, color, vein):
    """A long reed or bamboo leaf (the kind zongzi are wrapped in)."""
    deg = math.degrees(angle)
    d = f"M0,0 Q{f(length * 0.35)},{f(-width)} {f(length)},0 Q{f(length * 0.35)},{f(width)} 0,0 Z"
    s.add(f'<g transform="translate({f(x)} {f(y)}) rotate({f(deg)})"><path d="{d}" fill="{color}"/>'
          f'<path d="M4,0 L{f(length - 8)},0" stroke="{vein}" stroke-width="1.5" stroke-opacity="0.6" fill="none"/></g>')


def zongzi(s, x, y, sc):
    s.path(f"M{f(x)},{f(y - 44 * sc)} L{f(x + 40 * sc)},{f(y + 24 * sc)} L{f(x - 40 * sc)},{f(y + 24 * sc)} Z", "#5e8a3a")
    s.path(f"M{f(x)},{f(y - 44 * sc)} L{f(x + 12 * sc)},{f(y + 24 * sc)} L{f(x - 40 * sc)},{f(y + 24 * sc)} Z", "#739f48")
    s.path(f"M{f(x - 30 * sc)},{f(y + 6 * sc)} L{f(x + 30 * sc)},{f(y + 6 * sc)}", "none", f' stroke="#c7a46a" stroke-width="{f(4 * sc)}"')
    s.path(f"M{f(x - 14 * sc)},{f(y - 18 * sc)} L{f(x + 14 * sc)},{f(y - 18 * sc)}", "none", f' stroke="#c7a46a" stroke-width="{f(4 * sc)}"')


def duanwu():
    rng = random.Random(11)
    s = Svg(W, H)
    sky(s, [(0, "#b9d9cf", 1), (0.5, "#d6e9df", 1), (1, "#e3efe6", 1)])
    s.glow(560, 230, 140, "#fffbe8", 0.7)
    s.circle(560, 230, 36, "#fffdf2")
    for cx, cy, rx, ry in [(220, 400, 320, 34), (540, 520, 300, 30)]:
        s.mist(cx, cy, rx, ry, "#ffffff", 0.7)
    mountains(s, rng, 860, [(100, 210, 90), (360, 280, 100), (640, 220, 90)], "#7fb09d", 980, 0.9, 0, rough=10)
    mountains(s, rng, 930, [(20, 140, 70), (250, 190, 70), (500, 130, 90), (720, 170, 70)], "#3f8a72", 1030, 0.95, 0, rough=12,
              outline=("#2a6552", 0.35))
    s.mist(375, 1000, 480, 40, "#ffffff", 0.8)
    water(s, 1020, "#a9d2c6", "#8dbfb2", "#4f8f80", 0.35, rng, lines=16)
    dragon_boat(s, 150, 1110, 1.1, "#b8322a", "#f2c14e")
    dragon_boat(s, 360, 1200, 1.2, "#2f7d5c", "#f2c14e")
    # reed leaves and zongzi in the lower corners
    for i in range(5):
        leaf(s, -20, 1334 - i * 25, 260 - i * 20, 22, math.radians(-50 - i * 8), "#4e7d35", "#2c4f1d")
    for i in range(4):
        leaf(s, 770, 1334 - i * 30, 240 - i * 20, 20, math.radians(-130 + i * 8), "#5b8c3e", "#2c4f1d")
    zongzi(s, 110, 1270, 1.0)
    zongzi(s, 640, 1285, 0.85)
    return s.text()


def lantern(s, x, top, y, sc):
    s.path(f"M{f(x)},{f(top)} L{f(x)},{f(y - 52 * sc)}", "none", ' stroke="#3a0d0d" stroke-width="2"')
    s.rect(x - 14 * sc, y - 52 * sc, 28 * sc, 10 * sc, "#e2b34a")
    s.ellipse(x, y, 50 * sc, 44 * sc, s.radial([(0, "#ff6a4a", 1), (0.7, "#d62a20", 1), (1, "#9e1612", 1)]))
    for k in (-0.55, 0, 0.55):
        s.ellipse(x, y, 50 * sc * abs(k) if k else 1.5 * sc, 44 * sc, "none",
                  f' stroke="#8e1410" stroke-width="{f(1.8 * sc)}" stroke-opacity="0.8"')
    s.rect(x - 14 * sc, y + 40 * sc, 28 * sc, 10 * sc, "#e2b34a")
    for i in range(7):
        s.path(f"M{f(x - 10 * sc + i * 3.3 * sc)},{f(y + 50 * sc)} l0,{f(34 * sc)}", "none", f' stroke="#e2b34a" stroke-width="{f(1.6 * sc)}"')


def plum_branch(s, rng, pts, width):
    d = "M" + " L".join(f"{f(x)},{f(y)}" for x, y in pts)
    s.path(d, "none", f' stroke="#2a0c0a" stroke-width="{f(width)}" stroke-linecap="round" stroke-linejoin="round"')


def plum_flower(s, x, y, r, color, heart):
    for k in range(5):
        a = math.radians(k * 72 - 90)
        s.circle(x + math.cos(a) * r * 0.62, y + math.sin(a) * r * 0.62, r * 0.5, color)
    s.circle(x, y, r * 0.28, heart)


def yuandan():
    rng = random.Random(12)
    s = Svg(W, H)
    sky(s, [(0, "#7a1414", 1), (0.5, "#9a1c18", 1), (1, "#a8261c", 1)])
    # gold clouds drifting
    for cx, cy, rx, ry in [(375, 560, 340, 30), (200, 760, 260, 22)]:
        s.mist(cx, cy, rx, ry, "#f0b85a", 0.18)
    # lanterns hung from the top corners
    lantern(s, 78, 0, 200, 1.25)
    lantern(s, 190, 0, 120, 0.9)
    lantern(s, 668, 0, 230, 1.3)
    # far hills, darker red
    mountains(s, rng, 1020, [(150, 150, 100), (450, 190, 110), (700, 130, 90)], "#6a0f10", 1130, 0.9, 0.3, rough=10)
    s.rect(0, 1110, W, H - 1110, s.linear([(0, "#5c0c0e", 1), (1, "#470909", 1)], 0, 1110, 0, H, units="userSpaceOnUse"))
    # a plum branch reaching in from the lower left, with pink and white blossom
    main = [(-20, 1180), (90, 1100), (170, 1060), (260, 960), (330, 930), (420, 860)]
    plum_branch(s, rng, main, 14)
    plum_branch(s, rng, [(170, 1060), (250, 1080), (330, 1050), (400, 1070)], 8)
    plum_branch(s, rng, [(260, 960), (250, 880), (290, 820)], 7)
    plum_branch(s, rng, [(330, 930), (390, 950), (470, 930)], 6)
    for x, y, r in [(92, 1090, 16), (150, 1045, 14), (250, 1076, 15), (335, 1046, 13), (398, 1064, 12), (262, 948, 16),
                    (252, 880, 13), (292, 818, 14), (335, 918, 15), (392, 944, 12), (468, 926, 13), (420, 850, 15), (200, 1000, 11)]:
        plum_flower(s, x, y, r, "#ffd9dc" if (x + y) % 3 else "#fff4f2", "#e3a23b")
    for x, y in [(120, 1070), (300, 1065), (370, 900), (230, 915)]:
        s.circle(x, y, 5, "#f7b6be")
    # a few falling petals
    for _ in range(14):
        s.ellipse(rng.uniform(100, 740), rng.uniform(700, 1300), 4, 2.5, "#ffd9dc", f' opacity="{f(rng.uniform(0.4, 0.8))}"')
    return s.text()


BACKGROUNDS = {
    "SunnyBG": sunny, "CloudBG": cloudy, "RainBG": rainy, "SnowBG": snowy, "HazeBG": hazy, "FoggyBG": foggy,
    "SandBG": sandy, "ClearNightBG": clear_night, "ZhongQiuBG": zhongqiu, "QiXiBG": qixi, "DuanWuBG": duanwu,
    "YuanDanBG": yuandan,
}


# ---------------------------------------------------------------------------------------------------
# Particle sprites: white on transparent PNGs, written with the standard library alone


def write_png(name, width, height, alpha_at):
    """A white RGBA picture whose alpha at each pixel centre is alpha_at(x, y) in 0…1."""
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        for x in range(width):
            a = max(0.0, min(1.0, alpha_at(x + 0.5, y + 0.5)))
            rows += bytes((255, 255, 255, round(a * 255)))
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b"")
    os.makedirs(OUT, exist_ok=True)
    with open(os.path.join(OUT, name), "wb") as out:
        out.write(png)


def rain_alpha(x, y):
    # a thin streak, 3 px across, brightening towards its falling end
    across = math.exp(-((x - 4) / 1.1) ** 2)
    along = (y / 48) ** 1.5
    tip = 1 - max(0.0, (y - 44) / 4)
    return 0.85 * across * along * tip


def snow_alpha(x, y):
    # a soft round flake with a faint six-armed crystal in its middle
    dx, dy = x - 16, y - 16
    r = math.hypot(dx, dy)
    body = 1 / (1 + math.exp((r - 5.5) / 1.5))
    angle = math.atan2(dy, dx)
    arms = abs(math.cos(3 * angle)) ** 10 * max(0.0, 1 - r / 13)
    return min(1.0, 0.9 * body + 0.45 * arms)


def star_alpha(x, y):
    # a bright core in a wide glow, with a faint four-pointed sparkle
    dx, dy = x - 16, y - 16
    r = math.hypot(dx, dy)
    core = math.exp(-(r / 2.2) ** 2)
    halo = 0.45 * math.exp(-(r / 7.0) ** 2)
    spark = 0.35 * (math.exp(-(dx / 0.9) ** 2) + math.exp(-(dy / 0.9) ** 2)) * max(0.0, 1 - r / 15)
    return min(1.0, core + halo + spark)


def sprites():
    write_png("Rain.png", 8, 48, rain_alpha)
    write_png("Snow.png", 32, 32, snow_alpha)
    write_png("Star.png", 32, 32, star_alpha)


# ---------------------------------------------------------------------------------------------------
# Line icons: a 48 × 48 grid, 2 px strokes with round ends


INK, WHITE = "#111111", "#ffffff"
SUN, DROP, SAND, ICE = "#f6c445", "#8fcaff", "#e3bb78", "#cfe8ff"


def icon(parts, size=48):
    return (f'<svg xmlns="http://www.w3.org/2000/svg" version="1.1" width="{size}" height="{size}" viewBox="0 0 48 48">\n'
            + "\n".join(parts) + "\n</svg>\n")


def line(d, color, width=2.0, extra=""):
    return (f'<path d="{d}" fill="none" stroke="{color}" stroke-width="{f(width)}" '
            f'stroke-linecap="round" stroke-linejoin="round"{extra}/>')


def page_icons():
    for suffix, color in (("", INK), ("White", WHITE)):
        save(f"Menu{suffix}.svg", icon([line("M11,15 H37 M11,24 H37 M11,33 H37", color)]))
        save(f"Location{suffix}.svg", icon([
            line("M24,42 C20,37 12,28.5 12,20 A12,12 0 0 1 36,20 C36,28.5 28,37 24,42 Z", color),
            line("M28.5,20 A4.5,4.5 0 1 1 19.5,20 A4.5,4.5 0 1 1 28.5,20 Z", color)]))
        save(f"Close{suffix}.svg", icon([line("M14,14 L34,34 M34,14 L14,34", color)]))
        save(f"Plus{suffix}.svg", icon([line("M24,12 V36 M12,24 H36", color)]))
        # a gear of eight teeth round a hub
        pts = []
        for k in range(8):
            a = math.radians(k * 45)
            for da, r in ((-13, 12.5), (-8, 16.5), (8, 16.5), (13, 12.5)):
                b = a + math.radians(da)
                pts.append((24 + r * math.cos(b), 24 + r * math.sin(b)))
        gear = "M" + " L".join(f"{f(x)},{f(y)}" for x, y in pts) + " Z"
        save(f"Gear{suffix}.svg", icon([line(gear, color), line("M29.5,24 A5.5,5.5 0 1 1 18.5,24 A5.5,5.5 0 1 1 29.5,24 Z", color)]))


# Weather icons of the widget: white lines on the widget's dark card, with a colour accent each.
CLOUD = "M15,34 A7,7 0 0 1 13.6,20.1 A10,10 0 0 1 32.6,17.6 A8,8 0 0 1 35,34 Z"


def cloud(dy=0, heavy=False, scale=1.0, dx=0.0):
    fill = ' fill="#ffffff" fill-opacity="0.3"' if heavy else ""
    path = line(CLOUD, WHITE, 2 / scale).replace('fill="none" ', "") if heavy else line(CLOUD, WHITE, 2 / scale)
    if heavy:
        path = path.replace("<path ", f"<path{fill} ")
    return f'<g transform="translate({f(dx)} {f(dy)}) scale({f(scale)})">{path}</g>'


def sun(cx, cy, r, rays=8, ray=3.5, gap=3, color=SUN, arc=None, skip=()):
    parts = [line(f"M{f(cx + r)},{f(cy)} A{f(r)},{f(r)} 0 1 1 {f(cx - r)},{f(cy)} A{f(r)},{f(r)} 0 1 1 {f(cx + r)},{f(cy)} Z", color)]
    d = ""
    for k in range(rays):
        a = math.radians(k * 360 / rays - 90)
        if arc and not (arc[0] <= math.degrees(a) % 360 <= arc[1]) or k in skip:
            continue
        r0, r1 = r + gap, r + gap + ray
        d += f"M{f(cx + r0 * math.cos(a))},{f(cy + r0 * math.sin(a))} L{f(cx + r1 * math.cos(a))},{f(cy + r1 * math.sin(a))} "
    if d:
        parts.append(line(d.strip(), color))
    return "\n".join(parts)


def small_sun():
    # peeking out at the top right, above the cloud
    return sun(39, 10, 3.5, rays=5, ray=2.5, gap=2.5, arc=(180, 360))


def cloud_by_sun(dy):
    # the cloud moved aside for the small sun
    return cloud(dx=-3, dy=dy, scale=0.9)


def drops(xs, y=34, length=5, color=DROP):
    return line(" ".join(f"M{f(x)},{f(y)} l-2,{f(length)}" for x in xs), color)


def two_rows(xs, length=5):
    return drops(xs, 33, length) + "\n" + drops([x - 4 for x in xs], 40, length)


def flakes(points, color=WHITE, r=2.8):
    d = ""
    for x, y in points:
        for k in range(3):
            a = math.radians(90 + k * 60)
            d += f"M{f(x - r * math.cos(a))},{f(y - r * math.sin(a))} L{f(x + r * math.cos(a))},{f(y + r * math.sin(a))} "
    return line(d.strip(), color, 1.6)


def dots(points, color, r=1.3):
    return "\n".join(f'<circle cx="{f(x)}" cy="{f(y)}" r="{f(r)}" fill="{color}"/>' for x, y in points)


def hail(points):
    return "\n".join(line(f"M{f(x + 2)},{f(y)} A2,2 0 1 1 {f(x - 2)},{f(y)} A2,2 0 1 1 {f(x + 2)},{f(y)} Z", ICE) for x, y in points)


def bolt(x=25, y=30):
    return line(f"M{x},{y} L{x - 5},{y + 8} L{x},{y + 8} L{x - 4},{y + 15}", SUN)


def fog_lines(rows, color=WHITE):
    return line(" ".join(f"M{f(a)},{f(y)} H{f(b)}" for y, a, b in rows), color)


def wind(y, x0, x1, curl=True, color=WHITE):
    d = f"M{f(x0)},{f(y)} H{f(x1)}"
    if curl:
        d += f" A3.5,3.5 0 1 0 {f(x1 - 3.5)},{f(y - 3.5)}"
    return line(d, color)


def tornado(color):
    return line("M10,12 H38 M13,19 H35 M16,26 H32 M19,33 H29 M22,40 H26", color)


UP = -6  # the cloud lifted to leave room for rain or snow below


def weather_icons():
    r = {
        "QingLabel": [sun(24, 24, 8, rays=8, ray=4, gap=3.5)],
        "ShaoYunLabel": [sun(17, 17, 6, rays=8, ray=3, gap=3, skip=(3,)), cloud(dy=14, dx=16, scale=0.62)],
        "QingJianDuoYunLabel": [small_sun(), cloud_by_sun(2)],
        "DuoYunLabel": [cloud(dx=24, dy=2, scale=0.5), cloud(dx=-2, dy=6, scale=0.85)],
        "YinLabel": [cloud(dy=2, heavy=True)],
        "ZhenYuLabel": [small_sun(), cloud_by_sun(-4), drops([20, 28])],
        "QiangZhenYuLabel": [small_sun(), cloud_by_sun(-4), drops([16, 22, 28, 34], length=8)],
        "LeiZhenYuLabel": [cloud(dy=UP), bolt(), drops([17, 33])],
        "QiangLeiZhenYuLabel": [cloud(dy=UP, heavy=True), bolt(), drops([15, 19, 33, 37], length=8)],
        "BingBaoLabel": [cloud(dy=UP), hail([(17, 36), (25, 40), (33, 36)])],
        "XiaoYuLabel": [cloud(dy=UP), drops([24])],
        "ZhongYuLabel": [cloud(dy=UP), drops([18, 26, 34])],
        "DaYuLabel": [cloud(dy=UP), drops([15, 21, 27, 33], length=8)],
        "JiDuanJiangYuLabel": [cloud(dy=UP, heavy=True), two_rows([14, 20, 26, 32, 38], 5),
                               line("M24,14 V20", WHITE), dots([(24, 24)], WHITE, 1.3)],
        "XiYuLabel": [cloud(dy=UP), dots([(16, 35), (24, 35), (32, 35), (20, 41), (28, 41)], DROP)],
        "BaoYuLabel": [cloud(dy=UP, heavy=True), drops([15, 21, 27, 33], length=9)],
        "DaBaoYuLabel": [cloud(dy=UP, heavy=True), two_rows([17, 24, 31, 38], 5)],
        "TeDaBaoYuLabel": [cloud(dy=UP, heavy=True), two_rows([14, 19, 24, 29, 34, 39], 6)],
        "DongYuLabel": [cloud(dy=UP), drops([19, 29], y=33, length=5), line("M12,42 H36", ICE),
                        line("M17,42 l0,3 M24,42 l0,4 M31,42 l0,3", ICE)],
        "XiaoXueLabel": [cloud(dy=UP), flakes([(24, 38)])],
        "ZhongXueLabel": [cloud(dy=UP), flakes([(19, 37), (30, 39)])],
        "DaXueLabel": [cloud(dy=UP), flakes([(15, 37), (24, 40), (33, 37)])],
        "BaoXueLabel": [cloud(dy=UP, heavy=True), flakes([(14, 36), (22, 40), (30, 36), (38, 40)]), wind(45, 8, 30, curl=False)],
        "YuJiaXueLabel": [cloud(dy=UP), drops([17, 33]), flakes([(24, 38)])],
        "YuXueTianQiLabel": [cloud(dy=UP), drops([14, 30]), flakes([(21, 39), (37, 39)])],
        "ZhenYuJiaXueLabel": [small_sun(), cloud_by_sun(-4), drops([20]), flakes([(30, 38)])],
        "ZhenXueLabel": [small_sun(), cloud_by_sun(-4), flakes([(19, 37), (30, 39)])],
        "BoWuLabel": [sun(24, 18, 6, rays=5, ray=2.5, gap=2.5, arc=(180, 360)), fog_lines([(30, 12, 36), (36, 16, 32), (42, 12, 36)])],
        "WuLabel": [fog_lines([(14, 10, 38), (21, 14, 34), (28, 10, 38), (35, 14, 34), (42, 10, 38)])],
        "MaiLabel": [line("M32,24 A8,8 0 1 1 16,24 A8,8 0 1 1 32,24 Z", "#d9c48a"),
                     fog_lines([(28, 8, 40), (34, 12, 36), (40, 16, 32)]),
                     dots([(10, 14), (38, 12), (12, 40), (40, 42)], "#d9c48a", 1.2)],
        "YangShaLabel": [wind(18, 8, 34, color=SAND), wind(28, 12, 40, color=SAND), wind(38, 8, 28, curl=False, color=SAND),
                         dots([(36, 37), (40, 33), (42, 40), (34, 42)], SAND, 1.3)],
        "FuChenLabel": [dots([(12, 14), (22, 10), (33, 15), (16, 24), (28, 22), (38, 26), (12, 34), (24, 32), (35, 37)], SAND, 1.6),
                        line("M8,42 H40", SAND)],
        "HuoShanHuiLabel": [line("M6,42 L17,26 H21 L24,30 L27,26 H31 L42,42", WHITE),
                            line("M24,22 C20,20 18,14 22,12 C23,6 31,6 31,12 C36,12 36,19 31,19", "#b0b0b0"),
                            dots([(14, 14), (37, 24), (40, 14), (10, 22)], "#b0b0b0", 1.4)],
        "ShaChenBaoLabel": [tornado(SAND)],
        "QiangShaChenBaoLabel": [tornado(SAND), wind(44, 4, 20, curl=False, color=SAND), wind(44, 30, 44, curl=False, color=SAND),
                                 dots([(5, 16), (43, 22), (6, 30), (42, 34)], SAND, 1.5)],
    }
    for name, parts in r.items():
        save(name + ".svg", icon(parts))


# ---------------------------------------------------------------------------------------------------
# The tip bubble: the first-use hint, its words drawn as outlines


HINT = ("下拉可刷新天气", "左右滑动切换城市")
FONT = "/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc"


def text_outline(font, text, x_centre, baseline, size):
    """One line of text as a single path, centred on x_centre."""
    from fontTools.pens.svgPathPen import SVGPathPen
    from fontTools.pens.transformPen import TransformPen
    cmap, glyphs, metrics = font.getBestCmap(), font.getGlyphSet(), font["hmtx"]
    scale = size / font["head"].unitsPerEm
    width = sum(metrics[cmap[ord(ch)]][0] for ch in text) * scale
    x = x_centre - width / 2
    pen = SVGPathPen(glyphs, ntos=lambda v: f(v))
    for ch in text:
        name = cmap[ord(ch)]
        glyphs[name].draw(TransformPen(pen, (scale, 0, 0, -scale, x, baseline)))
        x += metrics[name][0] * scale
    return pen.getCommands()


def bubbles():
    try:
        from fontTools.ttLib import TTCollection
        fonts = TTCollection(FONT).fonts
    except (ImportError, OSError):
        print("fontTools or the CJK font is missing: Dialog.svg and DialogBlue.svg are left as they are")
        return
    font = next(ft for ft in fonts if "SC" in ft["name"].getDebugName(4))
    # a rounded bubble with its tail at the top centre, pointing up at the title bar
    body = ("M22,24 H166 L180,6 L194,24 H338 A16,16 0 0 1 354,40 V118 A16,16 0 0 1 338,134 "
            "H22 A16,16 0 0 1 6,118 V40 A16,16 0 0 1 22,24 Z")
    lines = [text_outline(font, HINT[0], 180, 70, 29), text_outline(font, HINT[1], 180, 114, 29)]
    for name, fill, alpha, edge, ink in (("Dialog", "#ffffff", 0.93, "#ffffff", "#2c3e50"),
                                         ("DialogBlue", "#2f5d8a", 0.95, "#24496d", "#ffffff")):
        parts = [f'<path d="{body}" fill="{fill}" fill-opacity="{f(alpha)}" stroke="{edge}" stroke-width="1.5" stroke-linejoin="round"/>']
        parts += [f'<path d="{d}" fill="{ink}"/>' for d in lines]
        save(name + ".svg", '<svg xmlns="http://www.w3.org/2000/svg" version="1.1" width="360" height="140" viewBox="0 0 360 140">\n'
             + "\n".join(parts) + "\n</svg>\n")


# ---------------------------------------------------------------------------------------------------
# The application icon: a full moon over ink mountains, with a red seal


def app_icon():
    rng = random.Random(13)
    s = Svg(512, 512)
    s.path("M112,0 H400 A112,112 0 0 1 512,112 V400 A112,112 0 0 1 400,512 H112 A112,112 0 0 1 0,400 V112 A112,112 0 0 1 112,0 Z",
           s.linear([(0, "#14213d", 1), (0.6, "#1f3a5a", 1), (1, "#2c5a6a", 1)]))
    s.glow(300, 190, 150, "#fff1c4", 0.35)
    s.circle(300, 190, 78, s.radial([(0, "#fffaf0", 1), (0.85, "#fbe7b0", 1), (1, "#f0d08a", 1)]))
    s.mist(250, 300, 220, 18, "#9fb7c8", 0.4)
    # QtSvg has no clip paths, so the ranges stop where the tile's bottom corners begin and a
    # rounded foot closes them
    def mountain(base, peaks, color, top_alpha, foot_alpha):
        pts = [(x * 512 / W, y) for x, y in ridge_points(rng, base, peaks, 5, step=6, x0=0, x1=W)]
        s.path(poly(pts) + " L512,400 L0,400 Z", s.linear([(0, color, top_alpha), (1, color, foot_alpha)], 0, 0, 0, 1))
    mountain(370, [(150, 150, 110), (560, 120, 120)], "#4f7f93", 0.95, 0.3)
    mountain(398, [(40, 90, 90), (330, 130, 100), (700, 70, 90)], "#1d3b47", 1, 1)
    s.path("M0,399 H512 V400 A112,112 0 0 1 400,512 H112 A112,112 0 0 1 0,400 Z", "#1d3b47")
    # the seal: a red square stamped at the lower right, with a carved mark
    s.rect(372, 372, 76, 76, "#c0392b", ' rx="8"')
    s.add(line("M388,392 L410,430 L432,392", "#f9e9e4", 7).replace('stroke-linecap="round"', 'stroke-linecap="square"'))
    s.add(line("M384,384 H436 V436 H384 Z", "#f9e9e4", 2.5))
    return s.text()


def main():
    for name, draw in BACKGROUNDS.items():
        save(name + ".svg", draw())
    sprites()
    page_icons()
    weather_icons()
    bubbles()
    save("velmora.svg", app_icon())


if __name__ == "__main__":
    main()
