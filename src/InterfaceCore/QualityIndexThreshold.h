#pragma once
// The photographs that pass a quality-index threshold, given as a
// percentage of the best score: the threshold dialog's state without its
// widgets.
#include <utility>
#include <vector>

#include <QString>
#include <QStringList>

class QualityIndexThreshold {
public:
    // Fewer photographs than this cannot start a project.
    static constexpr int kMinimumSelection = 3;

    // An empty path is ignored.
    void addImage(const QString& path, double score);
    // percent of the best score (0 to 100); the selection follows.
    void setPercent(int percent);

    double threshold() const { return mPercent * 0.01 * mMaxScore; }
    // The passing paths, in the order they were added.
    const QStringList& selectedPaths() const { return mSelected; }
    int count() const { return static_cast<int>(mImages.size()); }
    bool canAccept() const { return mSelected.size() >= kMinimumSelection; }
    // "Images (selected/registered)".
    QString countText() const;

private:
    void select();

    std::vector<std::pair<QString, double>> mImages;
    QStringList mSelected;
    double mMaxScore = 0.0;
    int mPercent = 0;
};
