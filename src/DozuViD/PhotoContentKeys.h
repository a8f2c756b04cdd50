#pragma once
// A key per photograph from its file's bytes: the engine's decisions that
// would otherwise go by a photograph's place in the list (a pair's
// direction, ties among equal scores, which cluster takes in another) go by
// these keys, so that the photographs' order and names do not change them.
#include <cstdint>
#include <map>
#include <vector>

#include "VeskCore/memory/Pointer0.h"

namespace DozuViD {

class Camera;

class PhotoContentKeys {
public:
    // Reads every camera's photograph (an unreadable one keys on nothing).
    void compute(const std::vector<VeskCore::Pointer0<Camera>>& cameras);
    void clear() { mKeys.clear(); }
    // 0 for a camera not computed.
    std::uint64_t key(const Camera* camera) const;
    // a before b: by key, then (the same bytes) by name, then by address.
    bool before(const Camera* a, const Camera* b) const;

private:
    std::map<const Camera*, std::uint64_t> mKeys;
};

} // namespace DozuViD
