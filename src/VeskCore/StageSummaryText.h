#pragma once
// One stage of a run summary as text: "<name> <s> s (<n> <what>, ...)",
// e.g. "poisson 3.9 s (53211 points, 30412 triangles)"; RunSummary::line()
// joins these.
#include <string>

namespace VeskCore {

struct StageSummary;

std::string stageLine(const StageSummary& stage);

} // namespace VeskCore
