#include "VeskSBA/internal/EnvelopeCholesky.h"

#include <Eigen/Cholesky>

#include <algorithm>

namespace VeskSBA {

namespace {

constexpr int kBlock = 64;

} // namespace

void EnvelopeCholesky::setEnvelope(std::vector<int> first)
{
    mFirst = std::move(first);
    const int n = size();
    for (int c = 0; c < n; ++c)
        mFirst[static_cast<std::size_t>(c)] = std::clamp(mFirst[static_cast<std::size_t>(c)], 0, c);
    mReach.assign(static_cast<std::size_t>(n) + 1, 0);
    for (int c = 0; c < n; ++c) {
        // Column c reaches above every row after its first.
        const int k = mFirst[static_cast<std::size_t>(c)] + 1;
        mReach[static_cast<std::size_t>(k)] = std::max(mReach[static_cast<std::size_t>(k)], c + 1);
    }
    for (int k = 1; k <= n; ++k)
        mReach[static_cast<std::size_t>(k)] = std::max(mReach[static_cast<std::size_t>(k)], mReach[static_cast<std::size_t>(k) - 1]);
    mU = Eigen::MatrixXd::Zero(n, n);
}

double EnvelopeCholesky::envelopeSize() const
{
    double sum = 0.0;
    for (int c = 0; c < size(); ++c)
        sum += c - mFirst[static_cast<std::size_t>(c)] + 1;
    return sum;
}

bool EnvelopeCholesky::factorize(const Eigen::MatrixXd& a)
{
    const int n = size();
    if (a.rows() != n || a.cols() != n)
        return false;
    // Outside the envelope the factor stays zero from setEnvelope on.
    for (int c = 0; c < n; ++c) {
        const int f = mFirst[static_cast<std::size_t>(c)];
        mU.col(c).segment(f, c - f + 1) = a.col(c).segment(f, c - f + 1);
    }
    for (int k0 = 0; k0 < n; k0 += kBlock) {
        const int nb = std::min(kBlock, n - k0);
        const int k1 = k0 + nb;
        auto diagonal = mU.block(k0, k0, nb, nb);
        Eigen::LLT<Eigen::Ref<Eigen::MatrixXd>, Eigen::Upper> llt(diagonal);
        if (llt.info() != Eigen::Success)
            return false;
        // The later columns whose envelope reaches into rows k0 .. k1-1;
        // a column of the window that starts below them gets zeros.
        const int end = std::max(mReach[static_cast<std::size_t>(k1)], k1);
        if (end == k1)
            continue;
        auto panel = mU.block(k0, k1, nb, end - k1);
        mU.block(k0, k0, nb, nb).triangularView<Eigen::Upper>().transpose().solveInPlace(panel);
        mU.block(k1, k1, end - k1, end - k1).selfadjointView<Eigen::Upper>().rankUpdate(panel.transpose(), -1.0);
    }
    return mU.diagonal().allFinite();
}

void EnvelopeCholesky::solveInPlace(Eigen::VectorXd& x) const
{
    const int n = size();
    // U^T y = x, column by column: y_c = (x_c - U(f..c-1, c) . y(f..c-1)) / U(c, c).
    for (int c = 0; c < n; ++c) {
        const int f = mFirst[static_cast<std::size_t>(c)];
        x[c] = (x[c] - mU.col(c).segment(f, c - f).dot(x.segment(f, c - f))) / mU(c, c);
    }
    // U z = y from the last column back.
    for (int c = n - 1; c >= 0; --c) {
        const int f = mFirst[static_cast<std::size_t>(c)];
        x[c] /= mU(c, c);
        x.segment(f, c - f) -= x[c] * mU.col(c).segment(f, c - f);
    }
}

} // namespace VeskSBA
