#pragma once
// Numbering of the corners, edges and faces of a cube and of a square, the
// marching-squares case table and the crossing tests of the extraction.
//   cube corner c = x | y << 1 | z << 2; edge e = 4 o + i + 2 j with o the
//   orientation and (i, j) the fixed coordinates on the other two axes in
//   axis order; face f = 2 d + s.
//   square corner c = x | y << 1; edges 0: y = 0, 1: x = 1, 2: y = 1, 3: x = 0.
//   Case indices: a corner is below when its value is less than the iso value;
//   square bit positions 0, 1, 3, 2 for corners 0..3, cube bit positions
//   0, 1, 3, 2, 4, 5, 7, 6 for corners 0..7.

namespace Poisson {

int cubeCornerIndex(int x, int y, int z);
void factorCubeCorner(int c, int& x, int& y, int& z);
int antipodalCubeCorner(int c);
int cubeEdgeIndex(int o, int i, int j);
void factorCubeEdge(int e, int& o, int& i, int& j);
void cubeEdgeCorners(int e, int& c1, int& c2);
int cubeFaceIndex(int d, int s);
void factorCubeFace(int f, int& d, int& s);
void faceDirection(int f, int& dx, int& dy, int& dz);
int faceFromDirection(int dx, int dy, int dz);
void faceCorners(int f, int corners[4]);
void edgeFaces(int e, int& f1, int& f2);
int faceOfEdges(int e1, int e2);

int reflectCornerAcrossFace(int c, int f);
int reflectEdgeAcrossFace(int e, int f);
int reflectFaceAcrossFace(int f, int g);
int reflectCornerAcrossEdge(int c, int e);
int oppositeParallelEdge(int e);
bool cornerOnFace(int c, int f);
bool cornerOnEdge(int c, int e);

int squareCornerIndex(int x, int y);
void factorSquareCorner(int c, int& x, int& y);
int antipodalSquareCorner(int c);
int squareEdgeIndex(int orientation, int position);
void factorSquareEdge(int e, int& orientation, int& position);
void squareEdgeCorners(int e, int& c1, int& c2);
int reflectSquareCorner(int c, int k);
int reflectSquareEdge(int e, int k);

int squareCaseIndex(const float values[4], float iso);
int squareCaseIndex(const double values[4], double iso);
int cubeCaseIndex(const float values[8], float iso);
int cubeCaseIndex(const double values[8], double iso);
// The square case of face f read from a cube case.
int faceCaseFromCubeCase(int cubeCase, int f);
int faceCaseFromValues(const float values[8], float iso, int f);
int faceCaseFromValues(const double values[8], double iso, int f);
// Up to two (from edge, to edge) pairs; returns their count.
int squareSegments(int squareCase, int edges[4]);
bool cubeEdgeCrossed(int cubeCase, int e);
bool squareEdgeCrossed(int squareCase, int e);
inline bool cubeCaseCrossed(int index) { return index != 0 && index != 255; }
inline bool squareCaseCrossed(int index) { return index != 0 && index != 15; }
inline bool squareCaseAmbiguous(int index) { return index == 5 || index == 10; }
bool faceCrossed(int cubeCase, int f);
bool faceAmbiguous(int cubeCase, int f);
// The edge mask of a cube case: bit e when edge e is crossed.
int cubeEdgeMask(int cubeCase);
// The segments of a square with their crossing points on the unit square
// (one thread: the points live in a process-wide table); returns their count.
int squareSegmentsWithPoints(const double values[4], double iso, double segments[2][2][2]);
// The marching-cubes triangles of a cube case: up to five triples of edge
// indices written to triangles (16 entries, padded with -1); returns their
// count. Each triangle turns its right-hand normal away from the corners
// below the iso value.
int cubeTriangles(int cubeCase, int triangles[16]);
// The same with the crossing points on the unit cube (one thread: the points
// live in a process-wide table); returns the triangle count.
int cubeTrianglesWithPoints(const double values[8], double iso, double triangles[5][3][3]);

inline float crossingFraction(float a, float b) { return a / (a - b); }
inline double crossingFraction(double a, double b) { return a / (a - b); }

} // namespace Poisson
