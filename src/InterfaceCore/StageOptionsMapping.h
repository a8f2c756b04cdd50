#pragma once
// The one mapping between the settings store and the engine stages' typed
// options: read() takes the options from their groups, commit() writes back
// the fields whose value differs from the store's (the others keep their
// stored text, so an element's generation info reads as before).
namespace VeskCore {
class Settings;
}

namespace VeskBramor {
struct DenseCloudOptions;
struct MeshOptions;
struct RefinementOptions;
struct TextureOptions;
} // namespace VeskBramor

class StageOptionsMapping {
public:
    // Stereo group.
    static VeskBramor::DenseCloudOptions denseCloud(const VeskCore::Settings& settings);
    static void commit(const VeskBramor::DenseCloudOptions& options, VeskCore::Settings& settings);
    // Surface group; the refinement also takes Cuda/DeviceList and
    // Workspace/TempPath, which commit() leaves alone.
    static VeskBramor::MeshOptions mesh(const VeskCore::Settings& settings);
    static VeskBramor::RefinementOptions refinement(const VeskCore::Settings& settings);
    static void commit(const VeskBramor::MeshOptions& options, VeskCore::Settings& settings);
    // Texture group.
    static VeskBramor::TextureOptions texture(const VeskCore::Settings& settings);
    static void commit(const VeskBramor::TextureOptions& options, VeskCore::Settings& settings);
};
