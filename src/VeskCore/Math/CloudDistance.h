#pragma once
// Two-way distances between point clouds (3xN, one point per column): for
// every point of each cloud its distance to the other cloud (nearest point,
// or optionally the smaller distance to the least-squares plane of the
// nearest point and its five nearest neighbours), and the statistics of the
// distances kept after
// a fixed threshold or, without one, the median-absolute-deviation rule.
#include <vector>

#include <Eigen/Core>

namespace VeskCore {

class CloudDistance {
public:
    // Does nothing when either cloud has fewer than 10 points. A threshold
    // <= 0 keeps every distance and then filters them by 3.5 MADs.
    void compute(const Eigen::MatrixXd& first, const Eigen::MatrixXd& second, double threshold, bool usePlanes);

    const std::vector<double>& getFirstDistances() const { return mFirstDistances; }
    const std::vector<double>& getSecondDistances() const { return mSecondDistances; }
    const std::vector<double>& getFirstToSecond() const { return mFirstDistances; }
    const std::vector<double>& getSecondToFirst() const { return mSecondDistances; }
    // First-cloud distances in point order, then second-cloud ones, each
    // only when kept.
    const std::vector<double>& getDistances() const { return mDistances; }

    double mean() const;
    double median() const;
    // Sample variance (divisor n - 1); 0 for fewer than two values.
    double variance() const;
    // The threshold, or the largest kept distance without one.
    double getMaxDistance() const { return mMaxDistance; }

private:
    std::vector<double> mFirstDistances;
    std::vector<double> mSecondDistances;
    std::vector<double> mDistances;
    double mMaxDistance = 0.0;
};

} // namespace VeskCore
