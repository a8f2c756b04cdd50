#pragma once
// Scoped binding of a device image to a texture reference: clamp addressing
// in x and y, the filter mode asked for, width x channels texels per row and
// height x slices rows. Unbinds when it ends, also when an exception passes.
#include "MobCuda/MobDeviceImage.h"

namespace MobCuda {

class TextureBinding {
public:
    TextureBinding() = default;
    template <class T>
    TextureBinding(Platform::Device::TextureReference& texture, const MobDeviceImage<T>& image,
                   Platform::Device::FilterMode filter)
        : mTexture(&texture)
    {
        texture.addressMode[0] = Platform::Device::AddressMode::Clamp;
        texture.addressMode[1] = Platform::Device::AddressMode::Clamp;
        texture.filterMode = filter;
        std::size_t offset = 0;
        // The result is not examined: a failed binding shows at the launch.
        Platform::Device::bindTexture2D(&offset, &texture, image.mData, &texture.channelDesc,
                                        static_cast<std::size_t>(image.mWidth) * image.mChannels,
                                        static_cast<std::size_t>(image.mHeight) * image.mSlices, image.mPitch);
    }
    ~TextureBinding()
    {
        if (mTexture)
            Platform::Device::unbindTexture(mTexture);
    }
    TextureBinding(const TextureBinding&) = delete;
    TextureBinding& operator=(const TextureBinding&) = delete;

private:
    Platform::Device::TextureReference* mTexture = nullptr;
};

} // namespace MobCuda
