"""Triangle meshes of the scene parts, cameras and the POV-Ray text of both.

World frame: right-handed, metres, z up. POV-Ray only traces rays, so the
scene is written in world coordinates unchanged and every camera is given by
explicit direction, right and up vectors (never look_at), which fixes the
image axes: column u grows along the camera's right axis, row v along its
down axis.
"""

import math


def sub(a, b):
    return (a[0] - b[0], a[1] - b[1], a[2] - b[2])


def add(a, b):
    return (a[0] + b[0], a[1] + b[1], a[2] + b[2])


def scale(a, s):
    return (a[0] * s, a[1] * s, a[2] * s)


def dot(a, b):
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]


def cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def normalize(a):
    n = math.sqrt(dot(a, a))
    return (a[0] / n, a[1] / n, a[2] / n)


def num(x):
    """A coordinate as text: fixed precision, no negative zero."""
    s = "%.6f" % x
    s = s.rstrip("0").rstrip(".")
    return "0" if s in ("-0", "") else s


def vec(v):
    return "<%s,%s,%s>" % (num(v[0]), num(v[1]), num(v[2]))


class Mesh:
    """Vertices, triangles and optional per-vertex normals of one part."""

    def __init__(self):
        self.vertices = []
        self.faces = []
        self.normals = None

    def vertex(self, p):
        self.vertices.append(tuple(float(c) for c in p))
        return len(self.vertices) - 1

    def quad_grid(self, origin, du, dv, nu, nv):
        """A planar grid of nu x nv cells spanned by du and dv, facing du x dv."""
        base = len(self.vertices)
        for j in range(nv + 1):
            for i in range(nu + 1):
                self.vertex(add(origin, add(scale(du, i / nu), scale(dv, j / nv))))
        for j in range(nv):
            for i in range(nu):
                a = base + j * (nu + 1) + i
                b, c, d = a + 1, a + nu + 2, a + nu + 1
                self.faces.append((a, b, c))
                self.faces.append((a, c, d))

    def append(self, other):
        base = len(self.vertices)
        if (self.normals is None) != (other.normals is None) and self.vertices:
            raise ValueError("cannot join parts with and without normals")
        self.vertices.extend(other.vertices)
        self.faces.extend((a + base, b + base, c + base) for a, b, c in other.faces)
        if other.normals is not None:
            self.normals = (self.normals or []) + other.normals


def cells(length, step):
    return max(1, int(math.ceil(length / step - 1e-9)))


def box(lo, hi, step, faces="all"):
    """Outward-facing sides of an axis-aligned box; faces names the sides
    to keep from "-x +x -y +y -z +z" (the bottom is usually hidden)."""
    keep = set(("-x", "+x", "-y", "+y", "-z", "+z") if faces == "all" else faces.split())
    m = Mesh()
    x0, y0, z0 = lo
    x1, y1, z1 = hi
    sx, sy, sz = x1 - x0, y1 - y0, z1 - z0
    nx, ny, nz = cells(sx, step), cells(sy, step), cells(sz, step)
    if "-z" in keep:
        m.quad_grid((x0, y0, z0), (0, sy, 0), (sx, 0, 0), ny, nx)
    if "+z" in keep:
        m.quad_grid((x0, y0, z1), (sx, 0, 0), (0, sy, 0), nx, ny)
    if "-y" in keep:
        m.quad_grid((x0, y0, z0), (sx, 0, 0), (0, 0, sz), nx, nz)
    if "+y" in keep:
        m.quad_grid((x1, y1, z0), (-sx, 0, 0), (0, 0, sz), nx, nz)
    if "-x" in keep:
        m.quad_grid((x0, y1, z0), (0, -sy, 0), (0, 0, sz), ny, nz)
    if "+x" in keep:
        m.quad_grid((x1, y0, z0), (0, sy, 0), (0, 0, sz), ny, nz)
    return m


def wedge(lo, hi, step):
    """A ramp over the box lo..hi rising along +x: full height at x1, zero
    at x0; sloped top, two triangular sides and the tall back (+x)."""
    m = Mesh()
    x0, y0, z0 = lo
    x1, y1, z1 = hi
    sx, sy, sz = x1 - x0, y1 - y0, z1 - z0
    nx, ny, nz = cells(math.hypot(sx, sz), step), cells(sy, step), cells(sz, step)
    m.quad_grid((x0, y0, z0), (sx, 0, sz), (0, sy, 0), nx, ny)
    m.quad_grid((x1, y0, z0), (0, sy, 0), (0, 0, sz), ny, nz)
    # Triangular sides as fans of strips along x.
    for y, flip in ((y0, False), (y1, True)):
        base = len(m.vertices)
        for i in range(nx + 1):
            x = x0 + sx * i / nx
            m.vertex((x, y, z0))
            m.vertex((x, y, z0 + sz * i / nx))
        for i in range(nx):
            a, b, c, d = base + 2 * i, base + 2 * i + 2, base + 2 * i + 3, base + 2 * i + 1
            tris = [(a, b, c), (a, c, d)]
            if i == 0:
                tris = [(a, b, c)]
            for t in tris:
                m.faces.append((t[0], t[2], t[1]) if flip else t)
    return m


def sphere(centre, radius, step):
    """A UV sphere with smooth normals."""
    m = Mesh()
    m.normals = []
    nv = max(8, int(math.ceil(math.pi * radius / step)))
    nu = 2 * nv
    cx, cy, cz = centre
    for j in range(nv + 1):
        theta = math.pi * j / nv
        for i in range(nu):
            phi = 2 * math.pi * i / nu
            n = (math.sin(theta) * math.cos(phi), math.sin(theta) * math.sin(phi), math.cos(theta))
            if j in (0, nv):
                n = (0.0, 0.0, math.cos(theta))
            m.vertex((cx + radius * n[0], cy + radius * n[1], cz + radius * n[2]))
            m.normals.append(n)
    for j in range(nv):
        for i in range(nu):
            a = j * nu + i
            b = j * nu + (i + 1) % nu
            c = (j + 1) * nu + (i + 1) % nu
            d = (j + 1) * nu + i
            if j != 0:
                m.faces.append((a, c, b))
            if j != nv - 1:
                m.faces.append((a, d, c))
    return drop_unused(m)


def drop_unused(m):
    used = sorted(set(i for f in m.faces for i in f))
    remap = {old: new for new, old in enumerate(used)}
    out = Mesh()
    out.vertices = [m.vertices[i] for i in used]
    if m.normals is not None:
        out.normals = [m.normals[i] for i in used]
    out.faces = [tuple(remap[i] for i in f) for f in m.faces]
    return out


def cylinder(base, radius, height, step):
    """A vertical cylinder standing on base: smooth side and a flat top."""
    side = Mesh()
    side.normals = []
    nu = max(12, int(math.ceil(2 * math.pi * radius / step)))
    nz = cells(height, step)
    bx, by, bz = base
    for j in range(nz + 1):
        for i in range(nu):
            phi = 2 * math.pi * i / nu
            n = (math.cos(phi), math.sin(phi), 0.0)
            side.vertex((bx + radius * n[0], by + radius * n[1], bz + height * j / nz))
            side.normals.append(n)
    for j in range(nz):
        for i in range(nu):
            a, b = j * nu + i, j * nu + (i + 1) % nu
            c, d = b + nu, a + nu
            side.faces.append((a, b, c))
            side.faces.append((a, c, d))
    top = disc((bx, by, bz + height), radius, step, nu)
    top.normals = [(0.0, 0.0, 1.0)] * len(top.vertices)
    side.append(top)
    return side


def disc(centre, radius, step, segments=None):
    """A flat disc facing +z, in rings."""
    m = Mesh()
    nr = cells(radius, step)
    nu = segments or max(12, int(math.ceil(2 * math.pi * radius / step)))
    cx, cy, cz = centre
    m.vertex((cx, cy, cz))
    for j in range(1, nr + 1):
        r = radius * j / nr
        for i in range(nu):
            phi = 2 * math.pi * i / nu
            m.vertex((cx + r * math.cos(phi), cy + r * math.sin(phi), cz))
    for i in range(nu):
        m.faces.append((0, 1 + i, 1 + (i + 1) % nu))
    for j in range(1, nr):
        o, n = 1 + (j - 1) * nu, 1 + j * nu
        for i in range(nu):
            a, b = o + i, o + (i + 1) % nu
            c, d = n + (i + 1) % nu, n + i
            m.faces.append((a, d, c))
            m.faces.append((a, c, b))
    return m


def heightfield(x0, y0, x1, y1, step, height):
    """A terrain grid facing up, height(x, y) at every node."""
    m = Mesh()
    nx, ny = cells(x1 - x0, step), cells(y1 - y0, step)
    for j in range(ny + 1):
        for i in range(nx + 1):
            x = x0 + (x1 - x0) * i / nx
            y = y0 + (y1 - y0) * j / ny
            m.vertex((x, y, height(x, y)))
    for j in range(ny):
        for i in range(nx):
            a = j * (nx + 1) + i
            b, c, d = a + 1, a + nx + 2, a + nx + 1
            m.faces.append((a, b, c))
            m.faces.append((a, c, d))
    return m


def wall_with_openings(x0, x1, z0, z1, y, openings, step):
    """A wall in the plane y = const facing -y, with rectangular openings
    (x0, x1, z0, z1) left out: the wall is cut along every opening edge into
    a rectilinear grid whose cells are either wall or opening."""
    xs = sorted(set([x0, x1] + [o[0] for o in openings] + [o[1] for o in openings]))
    zs = sorted(set([z0, z1] + [o[2] for o in openings] + [o[3] for o in openings]))
    m = Mesh()
    for i in range(len(xs) - 1):
        for j in range(len(zs) - 1):
            cxm, czm = (xs[i] + xs[i + 1]) / 2, (zs[j] + zs[j + 1]) / 2
            if any(o[0] < cxm < o[1] and o[2] < czm < o[3] for o in openings):
                continue
            sx, sz = xs[i + 1] - xs[i], zs[j + 1] - zs[j]
            part = Mesh()
            part.quad_grid((xs[i], y, zs[j]), (sx, 0, 0), (0, 0, sz), cells(sx, step), cells(sz, step))
            m.append(part)
    return m


def recess(x0, x1, z0, z1, y, depth, step):
    """The four reveals and the back of an opening cut depth into a wall at
    y (the wall faces -y, so the back lies at y + depth)."""
    m = Mesh()
    sx, sz = x1 - x0, z1 - z0
    nx, nz, nd = cells(sx, step), cells(sz, step), cells(depth, step)
    back = y + depth
    m.append(grid((x0, back, z0), (sx, 0, 0), (0, 0, sz), nx, nz))
    m.append(grid((x0, y, z0), (sx, 0, 0), (0, depth, 0), nx, nd))  # sill reveal, faces +z
    m.append(grid((x1, y, z1), (-sx, 0, 0), (0, depth, 0), nx, nd))  # head reveal, faces -z
    m.append(grid((x0, y, z1), (0, 0, -sz), (0, depth, 0), nz, nd))  # left reveal, faces +x
    m.append(grid((x1, y, z0), (0, 0, sz), (0, depth, 0), nz, nd))  # right reveal, faces -x
    return m


def grid(origin, du, dv, nu, nv):
    m = Mesh()
    m.quad_grid(origin, du, dv, nu, nv)
    return m


class Part:
    """One mesh with its POV-Ray texture, and whether it belongs to the
    object (the masks show the object, not the ground)."""

    def __init__(self, mesh, texture, is_object):
        self.mesh = mesh
        self.texture = texture
        self.is_object = is_object


class View:
    """A pinhole camera: centre C and rotation rows (right, down, forward),
    so that x = K [R | t] X with t = -R C."""

    def __init__(self, name, centre, forward, up_hint):
        f = normalize(forward)
        r = normalize(cross(f, up_hint))
        d = cross(f, r)
        self.name = name
        self.centre = tuple(centre)
        self.R = (r, d, f)

    @staticmethod
    def looking_at(name, centre, target, up_hint=(0.0, 0.0, 1.0)):
        return View(name, centre, sub(target, centre), up_hint)

    def translation(self):
        return tuple(-dot(row, self.centre) for row in self.R)


def pov_mesh(mesh, texture, mask_colour=None):
    """A mesh2 block; with mask_colour the texture is a flat unlit colour."""
    out = ["mesh2 {", "  vertex_vectors { %d," % len(mesh.vertices)]
    out.extend("    " + vec(v) for v in mesh.vertices)
    out.append("  }")
    if mesh.normals is not None and mask_colour is None:
        out.append("  normal_vectors { %d," % len(mesh.normals))
        out.extend("    " + vec(n) for n in mesh.normals)
        out.append("  }")
    out.append("  face_indices { %d," % len(mesh.faces))
    out.extend("    <%d,%d,%d>" % f for f in mesh.faces)
    out.append("  }")
    if mask_colour is None:
        out.append("  texture { %s }" % texture)
    else:
        out.append("  texture { pigment { rgb %s } finish { ambient 1 diffuse 0 } }" % mask_colour)
        out.append("  no_shadow")
    out.append("}")
    return "\n".join(out)


def pov_camera(view, fx, width, height):
    """The camera whose image is width x height pixels with focal length fx
    and its principal point at the image centre."""
    r, d, f = view.R
    delta = fx / height
    return "camera {\n  perspective\n  location %s\n  direction %s\n  right %s\n  up %s\n}" % (
        vec(view.centre), vec(scale(f, delta)), vec(scale(r, width / height)), vec(scale(d, -1.0)))


def pov_ortho_camera(x0, y0, x1, y1, above):
    """An orthographic camera looking straight down (-z) from height above
    over the rectangle x0..x1, y0..y1: the image's columns run east (+x),
    its rows south (-y)."""
    return "camera {\n  orthographic\n  location %s\n  direction <0, 0, -1>\n  right %s\n  up %s\n}" % (
        vec(((x0 + x1) / 2, (y0 + y1) / 2, above)), vec((x1 - x0, 0, 0)), vec((0, y1 - y0, 0)))


def write_ply(path, parts):
    """Binary little-endian PLY of the joined parts (float positions)."""
    import struct
    vertices, faces = [], []
    for p in parts:
        base = len(vertices)
        vertices.extend(p.mesh.vertices)
        faces.extend((a + base, b + base, c + base) for a, b, c in p.mesh.faces)
    header = ("ply\nformat binary_little_endian 1.0\ncomment Vesk rendered scene ground truth, metres, z up\n"
              "element vertex %d\nproperty float x\nproperty float y\nproperty float z\n"
              "element face %d\nproperty list uchar int vertex_indices\nend_header\n" % (len(vertices), len(faces)))
    with open(path, "wb") as out:
        out.write(header.encode("ascii"))
        out.write(b"".join(struct.pack("<fff", *v) for v in vertices))
        out.write(b"".join(struct.pack("<Biii", 3, *f) for f in faces))
