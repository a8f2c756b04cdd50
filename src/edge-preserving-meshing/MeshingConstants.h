#pragma once
// Numbers shared by the edge-preserving mesher's classes.

namespace VeskQuillon {

// Ten times the smallest positive normal double: lengths, radii,
// determinants and distances below it count as zero.
constexpr double kTiny = 2.2250738585072014e-307;

} // namespace VeskQuillon

namespace VeskQuillon {

// Loops over fewer items than this run on the calling thread: waking the
// OpenMP team costs more than they take.
constexpr long kParallelMinimum = 50000;

} // namespace VeskQuillon
