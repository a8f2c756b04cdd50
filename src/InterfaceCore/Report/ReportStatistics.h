#pragma once
// The figures of the processing report computed from the project.
#include <vector>

namespace DozuViD {
class PointCloud;
}

namespace ReportStatistics {

// e * N / (O - U) with e the cloud's stored reprojection error, N its
// points, O its observations and U = 6 * orientedCameras + 3 * N - 6; 0
// when e is not above 0 or O does not exceed U.
float referenceVariance(const DozuViD::PointCloud& cloud, int orientedCameras);

// The root mean square over every observation of the cloud's points (in
// the cameras that see them) of the distance in pixels between the
// observation and the point's projection; 0 for none.
double rmsReprojectionError(const DozuViD::PointCloud& cloud);

// The mean over the cloud's points of the mean over each point's cameras of
// distance / fx (length units per pixel); points without cameras, and
// cameras without a calibration, are left out. 0 for none.
double meanGroundSamplingDistance(const DozuViD::PointCloud& cloud);

// 10 to 50 bins, a tenth of the camera count.
int errorHistogramBins(int cameras);

struct ErrorHistogram {
    double minError = 0.0;
    double range = 0.0;
    std::vector<int> counts;
    // [lower, upper] of each bin, in the errors' unit.
    std::vector<std::pair<float, float>> intervals;
};
// The cameras' errors in equal bins from the smallest to the largest, the
// largest in the last bin. When all are equal (or there is one) they fall
// into the first bin and the bins span one unit from the value; no errors
// give empty bins from 0.
ErrorHistogram errorHistogram(std::vector<double> errors);

} // namespace ReportStatistics
