"""The scenes: geometry, textures, lights and cameras, each from a fixed seed.

A scene is built for one image size; everything that depends on the size
(focal length in pixels, the aerial grid spacing) is derived from it.
"""

import math
import os
import random
import struct

import scenegeometry as g

SIZES = {"test": (640, 480), "medium": (1536, 1024), "full": (3072, 2048)}

# Focal lengths as 35 mm equivalents (36 mm across the image width).
FOCAL_35MM = {"object_ring": 40.0, "sample_ring": 40.0, "large_ring": 40.0, "facade_walk": 35.0, "aerial_grid": 35.0, "markers": 40.0,
              "coded_targets": 40.0}
# The virtual sensor is 23.5 mm wide (the EXIF focal length follows from it).
SENSOR_WIDTH_MM = 23.5

# Largest tilt of an aerial view from the vertical about either axis.
AERIAL_TILT_DEGREES = 5.0

# Radial distortion of the distorted variants (k1, k2, p1, p2, k3).
DISTORTION = (-0.12, 0.05, 0.0, 0.0, 0.0)

FINISH = "finish { ambient 0.28 diffuse 0.72 specular 0 }"


def colour_map(colours, ramp=0.04):
    """Flat bands of distinct colours joined by short ramps: strong
    contrast without the aliasing of hard steps."""
    n = len(colours)
    entries = []
    for k, c in enumerate(colours):
        a, b = k / n, (k + 1) / n - ramp
        entries.append("[%.4f rgb <%s>]" % (a, c))
        entries.append("[%.4f rgb <%s>]" % (b, c))
    entries.append("[1.0 rgb <%s>]" % colours[0])
    return "colour_map { %s }" % " ".join(entries)


def texture(pattern, colours, size, turbulence=0.0, rotate=(0, 0, 0), translate=(0, 0, 0)):
    warp = " turbulence %.3f" % turbulence if turbulence else ""
    return "pigment { %s %s%s scale %.4f rotate %s translate %s } %s" % (
        pattern, colour_map(colours), warp, size, g.vec(rotate), g.vec(translate), FINISH)


PALETTES = [
    ["0.85,0.80,0.70", "0.35,0.22,0.15", "0.75,0.55,0.25", "0.15,0.15,0.18", "0.60,0.65,0.55"],
    ["0.90,0.90,0.85", "0.20,0.30,0.55", "0.65,0.20,0.15", "0.95,0.75,0.30", "0.10,0.10,0.10"],
    ["0.55,0.70,0.35", "0.20,0.25,0.10", "0.85,0.85,0.60", "0.45,0.30,0.20", "0.75,0.75,0.80"],
    ["0.80,0.35,0.25", "0.95,0.90,0.80", "0.25,0.20,0.30", "0.55,0.50,0.45", "0.30,0.45,0.60"],
]
PATTERNS = ["granite", "bozo", "marble", "agate", "crackle", "spotted"]


def random_texture(rng, size_lo, size_hi, least=None):
    """least (pattern -> size), when given, raises the drawn pattern's size
    to at least that; the draws stay the same."""
    pattern = PATTERNS[int(rng.random() * len(PATTERNS))]
    palette = PALETTES[int(rng.random() * len(PALETTES))]
    start = int(rng.random() * len(palette))
    colours = palette[start:] + palette[:start]
    size = size_lo + (size_hi - size_lo) * rng.random()
    turbulence = 0.6 if pattern in ("marble", "agate") else 0.0
    rot = (int(rng.random() * 90), int(rng.random() * 90), int(rng.random() * 90))
    shift = (rng.random() * 10, rng.random() * 10, rng.random() * 10)
    if least:
        size = max(size, least.get(pattern, 0.0))
    return texture(pattern, colours, size, turbulence, rot, shift)


class Scene:
    def __init__(self, name, seed, width, height, description):
        self.name = name
        self.seed = seed
        self.width = width
        self.height = height
        self.description = description
        self.parts = []
        self.views = []
        self.lights = []
        self.background = "0.62,0.72,0.85"
        self.antialias = "+A0.1 +AM2 +R2 -J"
        self.markers = []  # (centre, radius) of emissive marker spheres
        self.targets = []  # CodedTarget, numbered from 1 in print order
        self.buildings = []  # (x0, y0, x1, y1, base, top) of upright boxes
        # (x0, y0, x1, y1, pixel): an orthographic view straight down over
        # that extent (pixel corners), pixel metres a side, or None
        self.ortho = None
        self.fx = width * FOCAL_35MM[name] / 36.0

    def add(self, mesh, tex, is_object=True):
        self.parts.append(g.Part(mesh, tex, is_object))


def non_overlapping(rng, count, region, size_lo, size_hi, gap, tries=400):
    """Axis-aligned footprints (x0, y0, x1, y1) inside region, apart by gap."""
    rx0, ry0, rx1, ry1 = region
    placed = []
    for _ in range(tries):
        if len(placed) == count:
            break
        w = size_lo + (size_hi - size_lo) * rng.random()
        d = size_lo + (size_hi - size_lo) * rng.random()
        x0 = rx0 + (rx1 - rx0 - w) * rng.random()
        y0 = ry0 + (ry1 - ry0 - d) * rng.random()
        f = (x0, y0, x0 + w, y0 + d)
        if all(f[2] + gap <= p[0] or p[2] + gap <= f[0] or f[3] + gap <= p[1] or p[3] + gap <= f[1]
               for p in placed):
            placed.append(f)
    return placed


# The least size of a pattern in the sample ring, in metres. Agate and
# granite fold detail into every octave, so that at the object ring's sizes
# (0.02 to 0.07 m) most of it is finer than a pixel of the 640 x 480 views,
# 2.2 to 3 m away; at these sizes their share of energy above a third of
# the Nyquist frequency is near that of hard colour steps (0.20 to 0.46,
# tools/scenes/scene-spectrum). Bozo, spotted and crackle are resolved as
# they are: larger, they leave flat patches that match worse.
SAMPLE_LEAST_SIZE = {"granite": 0.4, "agate": 0.35}


def object_ring(width, height, name="object_ring", least=None, rings=((22.0, 0.0, 12),
                                                                      (48.0, 15.0, 12))):
    """least (pattern -> size): the parts' patterns at least that large,
    with the same colours, draws and layout. rings: (elevation, azimuth of
    the first view, views) per ring, the views evenly spaced in azimuth."""
    seed = 2701
    rng = random.Random(seed)
    s = Scene(name, seed, width, height,
              "a textured object of relief blocks, spheres, cylinders and a ramp on a textured ground disc, "
              "%d views on %s rings" % (sum(r[2] for r in rings), "two" if len(rings) == 2 else len(rings))
              + (", its textures resolvable in the views" if least else ""))

    def size(pattern, drawn):
        return max(drawn, least.get(pattern, 0.0)) if least else drawn

    step = 0.02
    s.add(g.disc((0, 0, 0), 4.0, 0.25), texture("granite", PALETTES[2], 0.35), is_object=False)
    plinth_h = 0.10
    s.add(g.box((-0.5, -0.4, 0), (0.5, 0.4, plinth_h), step, "-x +x -y +y +z"),
          texture("crackle", PALETTES[0], size("crackle", 0.06)))
    feet = non_overlapping(rng, 9, (-0.46, -0.36, 0.46, 0.36), 0.10, 0.26, 0.03)
    for k, (x0, y0, x1, y1) in enumerate(feet):
        tex = random_texture(rng, 0.02, 0.07, least)
        kind = k % 4
        cx, cy = (x0 + x1) / 2, (y0 + y1) / 2
        if kind == 0 or kind == 3:
            h = 0.05 + 0.30 * rng.random()
            s.add(g.box((x0, y0, plinth_h), (x1, y1, plinth_h + h), step, "-x +x -y +y +z"), tex)
        elif kind == 1:
            r = min(x1 - x0, y1 - y0) / 2
            s.add(g.sphere((cx, cy, plinth_h + r), r, step), tex)
        else:
            r = min(x1 - x0, y1 - y0) / 2 * 0.8
            h = 0.15 + 0.3 * rng.random()
            s.add(g.cylinder((cx, cy, plinth_h), r, h, step), tex)
    # A ramp along one side of the plinth, on the ground.
    s.add(g.wedge((-0.5, -0.65, 0), (0.1, -0.45, 0.12), step), texture("agate", PALETTES[3], size("agate", 0.05), 0.5))
    s.lights = ['light_source { <3, -4, 7> rgb 1.0 }', 'light_source { <-5, 3, 4> rgb 0.35 shadowless }']
    target = (0.0, 0.0, 0.18)
    first = 0
    for elevation, offset, count in rings:
        for k in range(count):
            az = math.radians(offset + 360.0 / count * k)
            el = math.radians(elevation)
            radius = 2.6
            c = (radius * math.cos(el) * math.cos(az), radius * math.cos(el) * math.sin(az),
                 target[2] + radius * math.sin(el))
            s.views.append(g.View.looking_at("view_%02d" % (first + k) if len(rings) == 2 else
                                             "view_%03d" % (first + k), c, target))
        first += count
    return s


# The large ring: 192 views on three rings of 64 (5.625° apart), each ring
# turned by a third of that against the one below.
LARGE_RING_RINGS = ((18.0, 0.0, 64), (34.0, 1.875, 64), (50.0, 3.75, 64))


def large_ring(width, height):
    """The sample ring's object and textures seen by many views."""
    return object_ring(width, height, "large_ring", SAMPLE_LEAST_SIZE, LARGE_RING_RINGS)


def sample_ring(width, height):
    """The object ring of the sample job, with patterns the views resolve."""
    return object_ring(width, height, "sample_ring", SAMPLE_LEAST_SIZE)


def facade_walk(width, height):
    seed = 2702
    rng = random.Random(seed)
    s = Scene("facade_walk", seed, width, height,
              "a building front with windows, doors, pilasters and a cornice beside a street, "
              "15 views walking along it")
    step = 0.25
    wall_y = 0.0
    x0, x1, top = -12.0, 12.0, 9.0
    openings, recesses = [], []
    bays = [-10.0 + 2.5 * i for i in range(9)]  # bay centres
    for i, bx in enumerate(bays):
        for floor in range(3):
            z0 = 3.4 + 1.9 * floor
            openings.append((bx - 0.55, bx + 0.55, z0, z0 + 1.3, 0.22, "window"))
        if i in (2, 6):
            openings.append((bx - 0.7, bx + 0.7, 0.0, 2.5, 0.35, "door"))
        else:
            openings.append((bx - 0.65, bx + 0.65, 0.9, 2.5, 0.22, "shop"))
    # Brick colour modulated by a large-scale granite so that bays differ.
    wall_tex = ("pigment { brick pigment { granite %s scale 1.3 } pigment { bozo %s scale 0.07 } "
                "brick_size <0.25, 0.08, 0.125> mortar 0.014 } %s" %
                (colour_map(["0.92,0.90,0.84", "0.72,0.70,0.66", "0.85,0.80,0.70"]),
                 colour_map(["0.66,0.30,0.20", "0.50,0.22,0.16", "0.74,0.42,0.26", "0.42,0.30,0.25"]),
                 FINISH))
    s.add(g.wall_with_openings(x0, x1, 0.0, top, wall_y, [o[:4] for o in openings], step), wall_tex)
    for (ox0, ox1, oz0, oz1, depth, kind) in openings:
        if kind == "door":
            tex = texture("wood", ["0.45,0.25,0.12", "0.30,0.15,0.07", "0.55,0.35,0.18"], 0.08, 0.3,
                          (90, 0, 0), (rng.random() * 5, 0, 0))
        else:
            tex = random_texture(rng, 0.05, 0.2)
        s.add(g.recess(ox0, ox1, oz0, oz1, wall_y, depth, step), tex)
        if kind == "window":
            s.add(g.box((ox0 - 0.1, wall_y - 0.12, oz0 - 0.12), (ox1 + 0.1, wall_y, oz0), 0.1,
                        "-x +x -y +z -z"), texture("marble", PALETTES[1], 0.3, 0.5))
    # Pilasters between the bays and a cornice on top of them.
    for i in range(len(bays) + 1):
        px = -11.25 + 2.5 * i
        s.add(g.box((px - 0.22, wall_y - 0.18, 0.0), (px + 0.22, wall_y, 8.5), step, "-x +x -y"),
              texture("granite", PALETTES[0], 0.25))
    s.add(g.box((x0, wall_y - 0.4, 8.5), (x1, wall_y, top), step, "-x +x -y +z -z"),
          texture("marble", PALETTES[3], 0.5, 0.6))
    # Returns of the building at both ends, so that the front ends in corners.
    s.add(g.box((x0 - 0.001, wall_y, 0.0), (x0, wall_y + 8.0, top), 0.5, "-x"), wall_tex)
    s.add(g.box((x1, wall_y, 0.0), (x1 + 0.001, wall_y + 8.0, top), 0.5, "+x"), wall_tex)
    # Street and pavement.
    s.add(g.grid((-30.0, -25.0, 0.0), (60.0, 0, 0), (0, 25.0, 0), 60, 25),
          texture("granite", ["0.35,0.35,0.37", "0.20,0.20,0.22", "0.50,0.48,0.45", "0.28,0.26,0.25"], 0.4),
          is_object=False)
    s.lights = ['light_source { <-20, -30, 40> rgb 1.0 }', 'light_source { <15, -20, 10> rgb 0.3 shadowless }']
    for k in range(15):
        x = -6.0 + 12.0 * k / 14 + 0.15 * (rng.random() - 0.5)
        y = -12.0 + 0.4 * (rng.random() - 0.5)
        z = 1.6 + 0.1 * (rng.random() - 0.5)
        yaw = math.radians(6.0 * (rng.random() - 0.5))
        pitch = math.radians(9.0 + 3.0 * (rng.random() - 0.5))
        forward = (math.sin(yaw) * math.cos(pitch), math.cos(yaw) * math.cos(pitch), math.sin(pitch))
        s.views.append(g.View("view_%02d" % k, (x, y, z), forward, (0.0, 0.0, 1.0)))
    return s


def aerial_grid(width, height):
    seed = 2703
    rng = random.Random(seed)
    s = Scene("aerial_grid", seed, width, height,
              "textured terrain with buildings under a nadir grid of 5 x 5 views at 70 % overlap")
    waves = [(rng.random() * 2 * math.pi, rng.random() * 2 * math.pi, 0.02 + 0.06 * rng.random(),
              0.02 + 0.06 * rng.random(), 0.6 + 1.6 * rng.random()) for _ in range(6)]

    def hills(x, y):
        return sum(a * math.sin(kx * x + px) * math.sin(ky * y + py) for px, py, kx, ky, a in waves)

    altitude = 60.0
    footprint_w = altitude * width / s.fx
    footprint_h = altitude * height / s.fx
    sx, sy = 0.3 * footprint_w, 0.3 * footprint_h
    half = 2 * max(sx, sy) + footprint_w / 2 + 15.0
    # Buildings stand on flat pads, so that no wall runs below the ground:
    # the terrain is flat up to pad_flat metres around a footprint and blends
    # back into the hills over the next pad_blend metres.
    pad_flat, pad_blend = 1.5, 5.0
    buildings = []
    for (bx0, by0, bx1, by1) in non_overlapping(rng, 16, (-half + 12, -half + 12, half - 12, half - 12),
                                                6.0, 16.0, 6.0 + 2 * pad_flat + pad_blend):
        buildings.append(((bx0, by0, bx1, by1), hills((bx0 + bx1) / 2, (by0 + by1) / 2), 4.0 + 10.0 * rng.random()))

    def terrain(x, y):
        z = hills(x, y)
        for (bx0, by0, bx1, by1), base, _ in buildings:
            d = math.hypot(max(bx0 - x, 0.0, x - bx1), max(by0 - y, 0.0, y - by1))
            if d < pad_flat + pad_blend:
                w = min(1.0, max(0.0, (d - pad_flat) / pad_blend))
                w = w * w * (3 - 2 * w)
                z = base + (z - base) * w
        return z

    # Fields: large patches, each of its own fine pattern (hard steps
    # between the patches keep their contrast). The outer scale applies to
    # the inner patterns too.
    fields = [
        "granite %s scale 0.08" % colour_map(["0.45,0.55,0.25", "0.22,0.30,0.12", "0.70,0.70,0.45"]),
        "bozo %s scale 0.032" % colour_map(["0.70,0.58,0.35", "0.40,0.30,0.20", "0.85,0.78,0.58"]),
        "crackle %s scale 0.06" % colour_map(["0.30,0.38,0.18", "0.60,0.62,0.38", "0.18,0.22,0.10"]),
    ]
    field_map = "[0.0 {0}] [0.35 {0}] [0.35 {1}] [0.65 {1}] [0.65 {2}] [1.0 {2}]".format(*fields)
    s.add(g.heightfield(-half, -half, half, half, 1.0, terrain),
          "pigment { granite pigment_map { %s } scale 25 } %s" % (field_map, FINISH), is_object=False)
    for (bx0, by0, bx1, by1), base, h in buildings:
        s.add(g.box((bx0, by0, base), (bx1, by1, base + h), 1.0, "-x +x -y +y +z"), random_texture(rng, 0.4, 1.5))
        s.buildings.append((bx0, by0, bx1, by1, base, base + h))
    # The orthophoto tests' extent and pixel, about the test photos' ground
    # sample distance (0.096 m).
    s.ortho = (-30.0, -20.0, 30.0, 20.0, 0.1)
    s.lights = ['light_source { <300, -200, 600> rgb 1.0 }', 'light_source { <-300, 200, 400> rgb 0.3 shadowless }']
    # Near-nadir views, as flown: each view tilts by up to AERIAL_TILT_DEGREES about
    # either axis and turns by up to a degree about the vertical. Views of one
    # attitude, translated only, would leave the focal length and the
    # principal point undetermined by the images (a stretch or shear of the
    # scene along the common axis explains them equally well).
    tilt = math.radians(AERIAL_TILT_DEGREES)
    k = 0
    for j in range(5):
        for i in range(5):
            c = ((i - 2) * sx, (2 - j) * sy, altitude)
            ax, ay = tilt * (2 * rng.random() - 1), tilt * (2 * rng.random() - 1)
            yaw = math.radians(2 * rng.random() - 1)
            forward = (math.tan(ax), math.tan(ay), -1.0)
            s.views.append(g.View("view_%02d" % k, c, forward, (math.sin(yaw), math.cos(yaw), 0.0)))
            k += 1
    return s


def markers(width, height):
    """Small emissive spheres in a lattice on black, for checking the
    projection to a fraction of a pixel."""
    seed = 2704
    rng = random.Random(seed)
    s = Scene("markers", seed, width, height, "emissive marker spheres in a lattice, 4 views")
    s.background = "0,0,0"
    s.antialias = "+A0.0 +AM1 +R5 -J"
    for ix in range(7):
        for iy in range(7):
            for iz in range(3):
                p = (-0.6 + 0.2 * ix + 0.02 * (rng.random() - 0.5), -0.6 + 0.2 * iy + 0.02 * (rng.random() - 0.5),
                     0.1 * iz + 0.02 * rng.random())
                s.markers.append((p, 0.006))
    target = (0.0, 0.0, 0.1)
    for k in range(4):
        az = math.radians(20.0 + 90.0 * k)
        el = math.radians(35.0 + 10.0 * k)
        c = (2.2 * math.cos(el) * math.cos(az), 2.2 * math.cos(el) * math.sin(az), target[2] + 2.2 * math.sin(el))
        s.views.append(g.View.looking_at("view_%02d" % k, c, target))
    for (p, r) in s.markers:
        s.add(g.sphere(p, r, r / 2), "pigment { rgb 1 } finish { ambient 1 diffuse 0 }")
    return s


# The dictionary the program prints its coded targets from.
MARKER_DICTIONARY = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "src", "Interface",
                                 "resources", "MarkersDictionary4x4.mib")
PRINTABLE_MARKERS = 24


def marker_codes(count):
    """The first count 4 x 4 codes of the dictionary image (MIB021, one
    unsigned char slice per marker): one list of 16 cells, row by row, 1
    for white."""
    with open(MARKER_DICTIONARY, "rb") as f:
        data = f.read()
    w, h, d, c = struct.unpack_from("<IIII", data, 7)
    if data[:6] != b"MIB021" or (w, h, c) != (4, 4, 1) or d < count or len(data) < 60 + w * h * d:
        raise RuntimeError("unexpected marker dictionary %s" % MARKER_DICTIONARY)
    pixels = data[60:]
    return [[1 if pixels[(z * h + y) * w + x] else 0 for y in range(h) for x in range(w)] for z in range(count)]


class CodedTarget:
    """A printed marker lying on a surface: centre, the page's right and down
    axes, the black outline's side. The white ring around the outline is one
    cell wide; the page faces the side from which right x down points away."""

    def __init__(self, number, centre, right, down, side):
        self.number = number
        self.centre = centre
        self.right = g.normalize(right)
        self.down = g.normalize(down)
        self.side = side
        self.normal = g.normalize(g.cross(self.down, self.right))

    def point(self, u, v):
        """The point at (u, v) in cells from the outline's top-left corner."""
        c = self.side / 6.0
        return g.add(self.centre, g.add(g.scale(self.right, (u - 3.0) * c), g.scale(self.down, (v - 3.0) * c)))

    def corners(self):
        return [self.point(0, 0), self.point(6, 0), self.point(6, 6), self.point(0, 6)]


def add_coded_target(s, target, cells):
    """The marker's 8 x 8 cells (ring, border, code) as two flat meshes,
    black and white, lifted 1 mm off its surface."""
    lift = g.scale(target.normal, 0.001)
    black, white = g.Mesh(), g.Mesh()
    for v in range(-1, 7):
        for u in range(-1, 7):
            ring = u in (-1, 6) or v in (-1, 6)
            border = not ring and (u in (0, 5) or v in (0, 5))
            bright = ring or (not border and cells[(v - 1) * 4 + (u - 1)] == 1)
            origin = g.add(target.point(u, v), lift)
            du = g.sub(target.point(u, v + 1), target.point(u, v))
            dv = g.sub(target.point(u + 1, v), target.point(u, v))
            (white if bright else black).quad_grid(origin, du, dv, 1, 1)
    finish = "finish { ambient 0.3 diffuse 0.7 specular 0 }"
    s.add(white, "pigment { rgb <0.9,0.9,0.88> } " + finish)
    s.add(black, "pigment { rgb <0.04,0.04,0.04> } " + finish)
    target.centre = g.add(target.centre, lift)
    s.targets.append(target)


def ray_hits_rectangle(origin, end, corner, du, dv):
    """Whether the segment origin -> end crosses the rectangle corner + a du +
    b dv (0 < a, b < 1) before its last 0.1 %."""
    n = g.cross(du, dv)
    d = g.sub(end, origin)
    den = g.dot(n, d)
    if abs(den) < 1e-12:
        return False
    t = g.dot(n, g.sub(corner, origin)) / den
    if not (1e-6 < t < 0.999):
        return False
    p = g.sub(g.add(origin, g.scale(d, t)), corner)
    a = g.dot(p, du) / g.dot(du, du)
    b = g.dot(p, dv) / g.dot(dv, dv)
    return 0.0 < a < 1.0 and 0.0 < b < 1.0


def seen_targets(s, view, occluders, min_cosine=0.42, min_side=16.0):
    """The targets a view sees whole: in front, at most 65 degrees from the
    page's normal, the white ring inside the photo, no surface in the way of
    its corners, edges and centre, and the outline at least min_side pixels
    a side."""
    cx, cy = s.width / 2 - 0.5, s.height / 2 - 0.5
    t = view.translation()

    def project(X):
        x = [g.dot(view.R[k], X) + t[k] for k in range(3)]
        if x[2] <= 0:
            return None
        return (s.fx * x[0] / x[2] + cx, s.fx * x[1] / x[2] + cy)

    seen = []
    for target in s.targets:
        to_camera = g.normalize(g.sub(view.centre, target.centre))
        if g.dot(to_camera, target.normal) < min_cosine:
            continue
        ring = [target.point(u, v) for u, v in ((-1, -1), (7, -1), (7, 7), (-1, 7))]
        pixels = [project(X) for X in ring]
        if any(p is None or not (1 <= p[0] <= s.width - 2 and 1 <= p[1] <= s.height - 2) for p in pixels):
            continue
        outline = [project(X) for X in target.corners()]
        if min(math.hypot(outline[k][0] - outline[k - 1][0], outline[k][1] - outline[k - 1][1])
               for k in range(4)) < min_side:
            continue
        probes = [target.point(u, v) for u in (-1, 3, 7) for v in (-1, 3, 7)]
        if any(ray_hits_rectangle(view.centre, X, *r) for X in probes for r in occluders):
            continue
        seen.append(target.number)
    return seen


def coded_targets(width, height):
    """The 24 printable markers on the ground, on four textured boxes and on
    a leaning board, 24 views on two rings."""
    seed = 2705
    rng = random.Random(seed)
    s = Scene("coded_targets", seed, width, height,
              "the 24 printable coded targets on the ground, on textured boxes and on a leaning board, "
              "24 views on two rings")
    codes = marker_codes(PRINTABLE_MARKERS)
    side = 0.16
    step = 0.05
    s.add(g.disc((0, 0, 0), 4.0, 0.25), texture("granite", PALETTES[2], 0.35), is_object=False)
    occluders = []
    places = []  # (centre, right, down)

    boxes = [((-0.75, -0.25, 0.0), (-0.35, 0.25, 0.40), ("+z", "-x", "+y", "-y")),
             ((0.30, 0.05, 0.0), (0.70, 0.50, 0.50), ("+z", "+x", "+y", "-y")),
             ((-0.15, -0.80, 0.0), (0.30, -0.40, 0.32), ("+z", "-y", "+x", "-x")),
             ((-0.20, 0.60, 0.0), (0.20, 0.95, 0.28), ("+z", "+y", "-x"))]
    normals = {"+x": (1, 0, 0), "-x": (-1, 0, 0), "+y": (0, 1, 0), "-y": (0, -1, 0), "+z": (0, 0, 1)}
    for lo, hi, faces in boxes:
        s.add(g.box(lo, hi, step, "-x +x -y +y +z"), random_texture(rng, 0.03, 0.08))
        x0, y0, z0 = lo
        x1, y1, z1 = hi
        occluders += [((x0, y0, z1), (x1 - x0, 0, 0), (0, y1 - y0, 0)),
                      ((x0, y0, z0), (x1 - x0, 0, 0), (0, 0, z1 - z0)), ((x0, y1, z0), (x1 - x0, 0, 0), (0, 0, z1 - z0)),
                      ((x0, y0, z0), (0, y1 - y0, 0), (0, 0, z1 - z0)), ((x1, y0, z0), (0, y1 - y0, 0), (0, 0, z1 - z0))]
        mid = ((x0 + x1) / 2, (y0 + y1) / 2, (z0 + z1) / 2)
        for face in faces:
            n = normals[face]
            centre = tuple(mid[k] + n[k] * (hi[k] - lo[k]) / 2 for k in range(3))
            if face == "+z":
                turn = math.radians(rng.uniform(0, 360))
                down = (math.cos(turn), math.sin(turn), 0.0)
            else:
                # Upright on the side, a little turned.
                turn = math.radians(rng.uniform(-20, 20))
                up = (0.0, 0.0, 1.0)
                across = g.cross(n, up)
                down = g.add(g.scale(up, -math.cos(turn)), g.scale(across, math.sin(turn)))
            places.append((centre, g.cross(n, down), down))

    # The ground, around the boxes.
    for k in range(7):
        az = math.radians(25.0 + 360.0 * k / 7)
        centre = (1.0 * math.cos(az), 1.0 * math.sin(az), 0.0)
        turn = math.radians(rng.uniform(0, 360))
        down = (math.cos(turn), math.sin(turn), 0.0)
        places.append((centre, g.cross((0, 0, 1), down), down))

    # A board leaning back at 50 degrees in the middle, facing -x -y.
    az, lean = math.radians(225.0), math.radians(50.0)
    n = (math.cos(az) * math.sin(lean), math.sin(az) * math.sin(lean), math.cos(lean))
    across = (-math.sin(az), math.cos(az), 0.0)
    up = g.cross(n, across)
    bottom = (-0.05, -0.05, 0.0)
    bw, bh = 0.5, 0.3
    corner = g.sub(bottom, g.scale(across, bw / 2))
    board = g.Mesh()
    board.quad_grid(corner, g.scale(across, bw), g.scale(up, bh), 10, 6)
    board.quad_grid(g.add(corner, g.scale(across, bw)), g.scale(across, -bw), g.scale(up, bh), 10, 6)
    s.add(board, texture("bozo", PALETTES[1], 0.04))
    occluders.append((corner, g.scale(across, bw), g.scale(up, bh)))
    for a in (-0.12, 0.12):
        centre = g.add(bottom, g.add(g.scale(across, a), g.scale(up, bh / 2)))
        down = g.scale(up, -1.0)
        places.append((centre, g.cross(n, down), down))

    assert len(places) == PRINTABLE_MARKERS
    # Numbers spread over the places by the scene's own draws (not
    # random.shuffle, whose algorithm Python does not promise to keep).
    keys = [rng.random() for _ in range(PRINTABLE_MARKERS)]
    order = sorted(range(PRINTABLE_MARKERS), key=lambda k: keys[k])
    for number, k in enumerate(order, 1):
        centre, right, down = places[k]
        add_coded_target(s, CodedTarget(number, centre, right, down, side), codes[number - 1])

    s.lights = ['light_source { <3, -4, 7> rgb 0.9 }', 'light_source { <-5, 3, 4> rgb 0.45 shadowless }']
    target = (0.0, 0.0, 0.15)
    for ring, (elevation, offset) in enumerate(((28.0, 0.0), (55.0, 15.0))):
        for k in range(12):
            az = math.radians(offset + 30.0 * k)
            el = math.radians(elevation)
            radius = 3.0
            c = (radius * math.cos(el) * math.cos(az), radius * math.cos(el) * math.sin(az),
                 target[2] + radius * math.sin(el))
            s.views.append(g.View.looking_at("view_%02d" % (ring * 12 + k), c, target))
    s.target_views = {v.name: seen_targets(s, v, occluders) for v in s.views}
    return s


SCENES = {"object_ring": object_ring, "sample_ring": sample_ring, "large_ring": large_ring, "facade_walk": facade_walk, "aerial_grid": aerial_grid,
          "markers": markers, "coded_targets": coded_targets}
