#pragma once
// The polynomial system of the direct least-squares (DLS) rotation solver.
// A rotation is written with its Cayley parameters s = (s1, s2, s3); the
// least-squares cost J(s) = r(s)^T D r(s) is a quartic, r(s) being the
// column-major entries of the rotation of the quaternion (1, s1, s2, s3)
// times (1 + |s|^2) (equivalently the rows of that of (1, -s1, -s2, -s3)).
// Its stationary points are the common roots of the cubics dJ/ds_k, found
// through a 120x120 Macaulay matrix.
#include <Eigen/Core>

namespace VeskCore {
namespace Math {

// D: 81 doubles (9x9, column-major). f1, f2, f3: 20 coefficients each, for
// the monomials 1, s1^2 s2, s1 s2, s1 s3, s2 s3, s2^2 s3, s2^3, s1 s3^2, s1,
// s3, s2, s2 s3^2, s1^2, s3^2, s2^2, s3^3, s1 s2 s3, s1 s2^2, s1^2 s3, s1^3.
void dlsJacobianCoefficients(const double* D, double* f1, double* f2, double* f3);

// The 64 numbers the Macaulay matrix is made of: f1, f2, f3, then u.
void dlsMacaulaySource(const double* f1, const double* f2, const double* f3, const double* u, double* source);

// Fills M (120x120 column-major, 14400 doubles). Columns 0..26 are the basis
// monomials s1^a s2^b s3^c (a, b, c in 0..2) at column 9a + 3b + c; rows
// 0..26 are (u0 + u1 s1 + u2 s2 + u3 s3) times the basis monomials, the other
// rows multiples of f1, f2 and f3.
void dlsMacaulayMatrix(double* M, const double* f1, const double* f2, const double* f3, const double* u);

// The real roots of the system for the cost matrix D, in the order of the
// eigenvectors of the 27x27 multiplication matrix (Schur complement of the
// trailing 93x93 block, DlsElimination): for each eigenvector v,
// s = (v9, v3, v1) / v0, accepted when every imaginary part is below 1e-6.
// Writes at most 27 roots and returns their number. Needs about 80 KB of
// stack.
int dlsRealRoots(const double* D, const double* u, Eigen::Vector3d* roots);

// The rotation of the unit quaternion (1, -s1, -s2, -s3) / sqrt(1 + |s|^2):
// the R whose rows r(s) describes (the transpose of the Cayley rotation).
Eigen::Matrix3d dlsRotationFromCayley(const Eigen::Vector3d& s);

} // namespace Math

using Math::dlsJacobianCoefficients;
using Math::dlsMacaulayMatrix;

} // namespace VeskCore
