#pragma once
// One project of the mobile acquisition app found on a device: where its
// metadata and photos are, and what the metadata says.
#include <cstdint>
#include <string>
#include <vector>

#include <QDateTime>
#include <QString>

struct VistrelProjectInfo {
    std::wstring metadataId;
    // The folder holding the metadata file: the project folder.
    std::wstring folderId;
    // The photos directly in the project folder, in enumeration order, with
    // the sizes the device lists (0 when it lists none).
    std::vector<std::wstring> photoIds;
    std::vector<std::uint64_t> photoSizes;
    // The app's project version; projects without one count as current.
    bool hasAppVersion = false;
    float appVersion = 0.0f;
    QString name;
    // The desired overlap followed by "%".
    QString overlap;
    QDateTime date;
    bool completed = false;
    bool synced = false;

    // Projects before version 1.1 keep their photos scrambled.
    bool photosScrambled() const { return hasAppVersion && appVersion < 1.1f; }
    // The Sync column: scrambled projects count as synced.
    bool showsSynced() const { return synced || photosScrambled(); }
};
