#include "DozuViD/PhotoContentKeys.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>

#include "DozuViD/Camera.h"
#include "VeskCore/RandomDraws.h"

namespace DozuViD {

void PhotoContentKeys::compute(const std::vector<VeskCore::Pointer0<Camera>>& cameras)
{
    mKeys.clear();
    std::vector<char> buffer(std::size_t(1) << 20);
    for (const VeskCore::Pointer0<Camera>& camera : cameras) {
        if (!camera)
            continue;
        std::uint64_t hash = 0;
        std::ifstream in(camera->getImagePath(), std::ios::binary);
        while (in) {
            in.read(buffer.data(), std::streamsize(buffer.size()));
            const std::size_t n = static_cast<std::size_t>(in.gcount());
            for (std::size_t k = 0; k < n; k += 8) {
                std::uint64_t word = 0;
                std::memcpy(&word, buffer.data() + k, std::min<std::size_t>(8, n - k));
                hash = VeskCore::mix64(hash ^ word);
            }
        }
        mKeys[camera.get()] = hash;
    }
}

std::uint64_t PhotoContentKeys::key(const Camera* camera) const
{
    const auto it = mKeys.find(camera);
    return it == mKeys.end() ? 0 : it->second;
}

bool PhotoContentKeys::before(const Camera* a, const Camera* b) const
{
    const std::uint64_t ka = key(a), kb = key(b);
    if (ka != kb)
        return ka < kb;
    if (a && b && a->getName() != b->getName())
        return a->getName() < b->getName();
    return std::less<const Camera*>()(a, b);
}

} // namespace DozuViD
