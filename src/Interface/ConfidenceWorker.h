#pragma once
// Computes the per-point confidence of dense clouds with the dense engine's
// calculator. A QThread like the drivers, but its creator calls run()
// directly on a pool thread; it adds no element and has no controls. Before
// each cloud it writes the cloud's window size, working resolution and
// neighbour count (or their defaults) into the application's "Stereo"
// settings, which keep the last cloud's values.
#include <vector>

#include <QThread>

#include "VeskCore/memory/Pointer0.h"
#include "Workspace/WorkspaceStereoPointCloud.h"

class ConfidenceWorker : public QThread {
public:
    ConfidenceWorker();
    ~ConfidenceWorker() override;

    void setStereoPointClouds(std::vector<VeskCore::Pointer0<WorkspaceStereoPointCloud>> clouds);
    // Uses the application's settings, progress display and document (the
    // first sparse cloud); without a sparse cloud it logs why and computes
    // nothing.
    void run() override;

private:
    std::vector<VeskCore::Pointer0<WorkspaceStereoPointCloud>> mClouds;
};
