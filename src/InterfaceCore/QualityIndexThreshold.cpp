/*
 * Keeps the selected photographs in step with the scores: addImage and setPercent both end in
 * select(), which rebuilds the list against the current limit.
 */
#include "InterfaceCore/QualityIndexThreshold.h"

void QualityIndexThreshold::addImage(const QString& path, double score)
{
    if (path.isEmpty())
        return;
    mImages.emplace_back(path, score);
    if (score > mMaxScore)
        mMaxScore = score;
    // A new best score raises the limit, so earlier photographs may drop out.
    select();
}

void QualityIndexThreshold::setPercent(int percent)
{
    mPercent = percent;
    select();
}

void QualityIndexThreshold::select()
{
    const double limit = threshold();
    mSelected.clear();
    for (const auto& image : mImages)
        if (image.second >= limit)
            mSelected.append(image.first);
}

QString QualityIndexThreshold::countText() const
{
    return QStringLiteral("Images (%1/%2)").arg(mSelected.size()).arg(mImages.size());
}
