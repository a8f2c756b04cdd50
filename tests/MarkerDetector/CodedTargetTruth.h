#pragma once
// The truth of the rendered coded_targets scene (targets.txt, see
// tools/scenes/README.md) and the score of a detector's finds against it,
// for the tests and the benchmark.
#include <algorithm>
#include <array>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <Eigen/Core>

#include "support/RenderedScene.h"

namespace CodedTargetTruth {

struct SceneTargets {
    std::map<int, std::array<Eigen::Vector3d, 5>> points; // number -> 4 corners, centre
    std::map<std::string, std::set<int>> seen;           // photo -> numbers seen whole
};

inline bool dataLine(std::istream& in, std::string& line)
{
    while (std::getline(in, line))
        if (!line.empty() && line[0] != '#')
            return true;
    return false;
}

inline SceneTargets readTargets(const std::string& path)
{
    SceneTargets t;
    std::ifstream in(path);
    std::string line;
    if (!dataLine(in, line))
        return t;
    const int count = std::stoi(line);
    for (int i = 0; i < count && dataLine(in, line); ++i) {
        std::istringstream s(line);
        int number = 0;
        s >> number;
        auto& p = t.points[number];
        for (auto& X : p)
            s >> X(0) >> X(1) >> X(2);
    }
    if (!dataLine(in, line))
        return t;
    const int views = std::stoi(line);
    for (int i = 0; i < views && dataLine(in, line); ++i) {
        std::istringstream s(line);
        std::string name;
        int n = 0;
        s >> name >> n;
        auto& seen = t.seen[name];
        for (int k = 0, number = 0; k < n && s >> number; ++k)
            seen.insert(number);
    }
    return t;
}

// A find: printed number, corners in print order, centre.
struct Find {
    int number;
    std::array<Eigen::Vector2d, 4> corners;
    Eigen::Vector2d centre;
};

// How the finds of one detector in all views compare with the truth.
struct Score {
    int visible = 0;      // targets seen whole
    int foundVisible = 0; // of them, found at their place
    int correct = 0;      // finds at the place of their number (seen whole or not)
    int wrong = 0;        // finds of a number not at its place
    double worstCentre = 0.0;
    std::vector<double> cornerErrors;
    std::string missed;    // visible targets not found: " view_03.jpg:7 ..."
    std::string misplaced; // finds away from their place, alike

    double recall() const { return visible ? static_cast<double>(foundVisible) / visible : 0.0; }
    double medianCorner()
    {
        if (cornerErrors.empty())
            return 0.0;
        std::nth_element(cornerErrors.begin(), cornerErrors.begin() + static_cast<long>(cornerErrors.size() / 2),
                         cornerErrors.end());
        return cornerErrors[cornerErrors.size() / 2];
    }
};

// Adds one photo's finds to the score; a find more than 3 pixels from the
// place of its number is counted as misplaced and said in s.misplaced.
inline void score(const VeskTest::SceneCamera& camera, const SceneTargets& targets, const std::vector<Find>& finds,
                  Score& s)
{
    const std::set<int>& seen = targets.seen.at(camera.name);
    s.visible += static_cast<int>(seen.size());
    for (int number : seen)
        if (std::none_of(finds.begin(), finds.end(), [&](const Find& f) { return f.number == number; }))
            s.missed += " " + camera.name + ":" + std::to_string(number);
    for (const Find& f : finds) {
        const auto truth = targets.points.find(f.number);
        const bool inFront = truth != targets.points.end() && camera.depth(truth->second[4]) > 0.0;
        const Eigen::Vector2d centre = inFront ? camera.project(truth->second[4]) : Eigen::Vector2d(-1e9, -1e9);
        const double off = (f.centre - centre).norm();
        if (off > 3.0) {
            ++s.wrong;
            s.misplaced += " " + camera.name + ":" + std::to_string(f.number);
            continue;
        }
        ++s.correct;
        if (!seen.count(f.number))
            continue;
        ++s.foundVisible;
        s.worstCentre = std::max(s.worstCentre, off);
        for (int k = 0; k < 4; ++k)
            s.cornerErrors.push_back((f.corners[static_cast<std::size_t>(k)] -
                                      camera.project(truth->second[static_cast<std::size_t>(k)]))
                                         .norm());
    }
}

} // namespace CodedTargetTruth
