/*
 * Packs three separate colour planes into the 32-bit pixels of a Qt image.
 */
#include "Workspace/internal/ImageConversion.h"

#include <cstdint>

namespace WorkspaceImages {

QImage fromPlanarRgb(const unsigned char* rgb, int width, int height)
{
    if (!rgb || width <= 0 || height <= 0)
        return QImage();
    QImage image(width, height, QImage::Format_RGB32);
    // QImage yields a null image when it cannot allocate, and scanLine must not be written then.
    if (image.isNull())
        return image;
    const std::size_t plane = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
        const std::size_t row = static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
        for (int x = 0; x < width; ++x) {
            // In a 2 x 2 image plane is 4, so pixel (1, 1) has i = 3 and takes its red, green and
            // blue from rgb[3], rgb[7] and rgb[11].
            const std::size_t i = row + static_cast<std::size_t>(x);
            line[x] = 0xFF000000u | (std::uint32_t(rgb[i]) << 16) | (std::uint32_t(rgb[plane + i]) << 8) |
                      std::uint32_t(rgb[2 * plane + i]);
        }
    }
    return image;
}

} // namespace WorkspaceImages
