/*
 * Holds the image bucketing and the explicit instantiations of MobSac for the core models. The
 * bucketing turns each point into one cell number, which the estimator can use as a group so that
 * a sample does not take two points from the same cell.
 */
#include "VeskCore/Math/MobSacImpl.h"

#include "VeskCore/Math/AbsolutePPM.h"
#include "VeskCore/Math/Essential.h"
#include "VeskCore/Math/Fundamental.h"
#include "VeskCore/Math/Homography2D.h"
#include "VeskCore/Math/Homography3DPPM.h"
#include "VeskCore/Math/Pnp.h"
#include "VeskCore/Math/Resection.h"
#include "VeskCore/Math/gDLSPPM.h"

namespace VeskCore {

std::vector<std::int32_t> buildBuckets(const Eigen::MatrixXd& points, std::vector<std::int32_t> sizes,
                                       std::uint32_t bucketSize, std::vector<std::vector<std::int32_t>>* lists)
{
    const std::int32_t n = static_cast<std::int32_t>(points.cols());
    const std::size_t dims = sizes.size();
    VESK_CHECK(n != 0 && dims >= 1 && dims <= static_cast<std::size_t>(points.rows()), {},
               "Input Error building Buckets");
    // An image narrower than the bucket count still gets cells of one pixel.
    const std::uint32_t b = bucketSize == 0 ? 1u : bucketSize;
    std::vector<std::uint32_t> cells(dims);
    std::uint64_t total = 1;
    for (std::size_t i = 0; i < dims; ++i) {
        // Extents 640 and 480 with a bucket size of 100 give 7 and 5 cells; the point (250.7, 130)
        // falls in cells 2 and 1, so its id is 2 + 1 * 7 = 9.
        cells[i] = static_cast<std::uint32_t>(sizes[i]) / b + 1;
        total *= cells[i];
    }
    if (lists) {
        lists->assign(static_cast<std::size_t>(total), {});
        for (auto& list : *lists)
            list.reserve(static_cast<std::size_t>(n / total));
    }
    std::vector<std::int32_t> ids(static_cast<std::size_t>(n));
    for (std::int32_t c = 0; c < n; ++c) {
        std::uint32_t id = 0;
        std::uint32_t stride = 1;
        bool inside = true;
        for (std::size_t i = 0; i < dims; ++i) {
            const double v = points(static_cast<Eigen::Index>(i), c);
            // Converting a non-finite or too large double to int is undefined, so such a
            // coordinate is taken as 0.
            const std::int32_t a = std::isfinite(v) && std::fabs(v) < 2147483647.0 ? static_cast<std::int32_t>(v) : 0;
            const std::uint32_t cell = static_cast<std::uint32_t>(a) / b;
            inside = inside && a >= 0 && cell < cells[i];
            id += cell * stride;
            stride *= cells[i];
        }
        ids[static_cast<std::size_t>(c)] = static_cast<std::int32_t>(id);
        // Columns outside the grid still get an id; the test keeps that id from indexing past the
        // lists.
        if (lists && inside)
            (*lists)[id].push_back(c);
    }
    return ids;
}

// These emit the members whose bodies are in MobSacImpl.h; estimateLmeds has none there.
template class MobSac<Essential>;
template class MobSac<Fundamental>;
template class MobSac<Homography2D>;
template class MobSac<Homography3DPPM>;
template class MobSac<AbsolutePPM>;
template class MobSac<Resection>;
template class MobSac<Pnp>;
template class MobSac<gDLSPPM>;

} // namespace VeskCore
