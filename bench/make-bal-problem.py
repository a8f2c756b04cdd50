#!/usr/bin/python3
"""A synthetic bundle-adjustment problem in the BAL text format.

    bench/make-bal-problem.py OUT.txt [CAMERAS [POINTS [SEED]]]

Defaults: 49 cameras and 7,776 points with about 4 observations per point
(about 31,200 observations), the size of the street-level BAL problems.
Cameras ride a street in groups of four looking left, right and ahead; the
points lie on the two house fronts and the ground. Each camera has its own
f, k1 and k2 (BAL: P = R X + t, p = -P / P.z, observed f (1 + k1 r^2 + k2 r^4) p);
a camera sees a point only inside the radius up to which its distortion
grows (beyond it a ray would fold back into the image).
The observations carry 0.7 px noise and 0.3 % gross errors; the start is
perturbed as an incremental reconstruction leaves it: rotations by 0.1
degrees, centres by 2 cm, focal lengths by 1 %, k1 by 0.005, k2 by 0.001,
points by 0.5 % of their depth.
Only the standard library: run it anywhere.
"""
import math
import random
import sys


def rodrigues_to_matrix(w):
    theta = math.sqrt(sum(v * v for v in w))
    if theta < 1e-15:
        return [[1.0, 0.0, 0.0], [0.0, 1.0, 0.0], [0.0, 0.0, 1.0]]
    k = [v / theta for v in w]
    c, s = math.cos(theta), math.sin(theta)
    x, y, z = k
    return [[c + x * x * (1 - c), x * y * (1 - c) - z * s, x * z * (1 - c) + y * s],
            [y * x * (1 - c) + z * s, c + y * y * (1 - c), y * z * (1 - c) - x * s],
            [z * x * (1 - c) - y * s, z * y * (1 - c) + x * s, c + z * z * (1 - c)]]


def matrix_to_rodrigues(R):
    trace = R[0][0] + R[1][1] + R[2][2]
    theta = math.acos(max(-1.0, min(1.0, 0.5 * (trace - 1.0))))
    if theta < 1e-12:
        return [0.0, 0.0, 0.0]
    s = 2.0 * math.sin(theta)
    return [theta * (R[2][1] - R[1][2]) / s, theta * (R[0][2] - R[2][0]) / s, theta * (R[1][0] - R[0][1]) / s]


def mul(A, B):
    return [[sum(A[i][k] * B[k][j] for k in range(3)) for j in range(3)] for i in range(3)]


def apply(R, x):
    return [sum(R[i][k] * x[k] for k in range(3)) for i in range(3)]


def look(yaw):
    # Camera looking along (cos yaw, sin yaw, 0) with the world's z up; BAL
    # cameras look down their -z axis with y up.
    d = [math.cos(yaw), math.sin(yaw), 0.0]
    right = [math.sin(yaw), -math.cos(yaw), 0.0]
    up = [0.0, 0.0, 1.0]
    return [right, up, [-d[0], -d[1], -d[2]]]


def project(cam, X):
    R, t, f, k1, k2 = cam
    P = [a + b for a, b in zip(apply(R, X), t)]
    if P[2] > -0.5:
        return None
    x, y = -P[0] / P[2], -P[1] / P[2]
    r2 = x * x + y * y
    if not radial_increasing(k1, k2, r2):
        return None
    s = f * (1.0 + k1 * r2 + k2 * r2 * r2)
    return s * x, s * y


def radial_increasing(k1, k2, r2):
    # The distorted radius r (1 + k1 r^2 + k2 r^4) grows up to this r^2:
    # beyond the radius where it turns, a ray would fold back into the
    # image, an observation no lens makes.
    def slope(u):
        return 1.0 + 3.0 * k1 * u + 5.0 * k2 * u * u
    if slope(r2) <= 0.0:
        return False
    if k2 > 0.0:
        turn = -3.0 * k1 / (10.0 * k2)
        if 0.0 < turn < r2 and slope(turn) <= 0.0:
            return False
    return True


def main():
    if len(sys.argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    out = sys.argv[1]
    n_cameras = int(sys.argv[2]) if len(sys.argv) > 2 else 49
    n_points = int(sys.argv[3]) if len(sys.argv) > 3 else 7776
    rng = random.Random(int(sys.argv[4]) if len(sys.argv) > 4 else 49)
    half_width, half_height = 600.0, 450.0

    yaws = [math.pi / 2, -math.pi / 2, math.pi / 4, -math.pi / 4]
    truth = []
    for c in range(n_cameras):
        centre = [0.6 * c + rng.gauss(0.0, 0.05), rng.gauss(0.0, 0.2), 1.5 + rng.gauss(0.0, 0.05)]
        R = look(yaws[c % 4] + rng.gauss(0.0, 0.05))
        t = [-v for v in apply(R, centre)]
        f = 500.0 * (1.0 + rng.gauss(0.0, 0.05))
        truth.append((R, t, f, -0.08 + rng.gauss(0.0, 0.02), 0.01 + rng.gauss(0.0, 0.005), centre))

    length = 0.6 * n_cameras
    points, tracks = [], []
    while len(points) < n_points:
        side = rng.random()
        u = -4.0 + (length + 8.0) * rng.random()
        if side < 0.45:
            X = [u, 7.0 + rng.gauss(0.0, 0.3), 6.0 * rng.random()]
        elif side < 0.9:
            X = [u, -7.0 + rng.gauss(0.0, 0.3), 6.0 * rng.random()]
        else:
            X = [u, -6.0 + 12.0 * rng.random(), rng.gauss(0.0, 0.02)]
        seen = []
        for c, cam in enumerate(truth):
            if math.dist(cam[5], X) > 40.0:
                continue
            p = project(cam[:5], X)
            if p and abs(p[0]) < half_width and abs(p[1]) < half_height:
                seen.append((c, p))
        if len(seen) < 2:
            continue
        keep = min(len(seen), 2 + int(rng.expovariate(1.0 / 2.7)))
        start = rng.randrange(len(seen) - keep + 1)
        points.append(X)
        tracks.append(seen[start:start + keep])

    observations = []
    for q, track in enumerate(tracks):
        for c, (x, y) in track:
            x += rng.gauss(0.0, 0.7)
            y += rng.gauss(0.0, 0.7)
            if rng.random() < 0.003:
                x += rng.uniform(-40.0, 40.0)
                y += rng.uniform(-40.0, 40.0)
            observations.append((c, q, x, y))
    observations.sort()

    with open(out, "w") as f:
        f.write(f"{n_cameras} {len(points)} {len(observations)}\n")
        for c, q, x, y in observations:
            f.write(f"{c} {q} {x:.6e} {y:.6e}\n")
        deg = math.pi / 180.0
        for R, t, focal, k1, k2, centre in truth:
            w = [rng.gauss(0.0, 0.1 * deg) for _ in range(3)]
            Rs = mul(rodrigues_to_matrix(w), R)
            c = [v + rng.gauss(0.0, 0.02) for v in centre]
            ts = [-v for v in apply(Rs, c)]
            values = matrix_to_rodrigues(Rs) + ts + [focal * (1.0 + rng.gauss(0.0, 0.01)),
                                                     k1 + rng.gauss(0.0, 0.005), k2 + rng.gauss(0.0, 0.001)]
            f.writelines(f"{v:.16e}\n" for v in values)
        for X, track in zip(points, tracks):
            depth = math.dist(truth[track[0][0]][5], X)
            f.writelines(f"{v + rng.gauss(0.0, 0.005 * depth / math.sqrt(3.0)):.16e}\n" for v in X)
    print(f"{out}: {n_cameras} cameras, {len(points)} points, {len(observations)} observations")
    return 0


if __name__ == "__main__":
    sys.exit(main())
