// vesk-scene-photos: turns renders into the scene's photographs and masks.
//
//   vesk-scene-photos --size W H --margin MX MY [--quality Q] [--nearest] [--grey]
//                     [--camera F CX CY --distortion K1 K2 P1 P2 K3] IN OUT [IN OUT ...]
//
// Each render IN is (W + 2 MX) x (H + 2 MY) pixels of the pinhole camera
// whose principal point is the render's centre. Without --distortion OUT is
// the W x H middle of it. With it, OUT is the photo the same camera takes
// through the lens: every output pixel q samples the render at the
// undistorted position of q (the look-up table of the lens model, shifted by
// the margin), bilinearly or, with --nearest, at the nearest pixel. --grey
// keeps the first channel only. IN is a PNG file; OUT is written as JPEG
// (quality Q) or PNG by its extension.
//
//   vesk-scene-photos --versions   prints the image libraries' versions
#define cimg_use_jpeg 1
#define cimg_use_png 1
#include <CImg.h>

#include "MobCuda/MobImage.h"
#include "MobCuda/MobImageCImg.h"
#include "MobCuda/MobImageWarperLUT.h"
#include "VeskCore/Utils/LUTGenerator.h"

#include <Eigen/Core>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

namespace {

struct Options {
    unsigned int width = 0, height = 0, marginX = 0, marginY = 0, quality = 95;
    bool nearest = false;
    bool grey = false;
    bool distort = false;
    double focal = 0.0, cx = 0.0, cy = 0.0;
    Eigen::VectorXd distortion = Eigen::VectorXd::Zero(5);
    std::vector<std::string> files;
};

[[noreturn]] void fail(const std::string& message)
{
    std::fprintf(stderr, "vesk-scene-photos: %s\n", message.c_str());
    std::exit(1);
}

double number(const std::string& text)
{
    std::size_t used = 0;
    double value = 0.0;
    try {
        value = std::stod(text, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    if (used != text.size() || !std::isfinite(value))
        fail("not a number: " + text);
    return value;
}

unsigned int count(const std::string& text)
{
    const double v = number(text);
    if (v < 0 || v > 65535 || v != std::floor(v))
        fail("not a pixel count: " + text);
    return static_cast<unsigned int>(v);
}

Options parse(int argc, char** argv)
{
    Options o;
    std::vector<std::string> a(argv + 1, argv + argc);
    auto need = [&](std::size_t i, std::size_t n) {
        if (i + n >= a.size())
            fail(a[i] + " needs " + std::to_string(n) + " values");
    };
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] == "--size") {
            need(i, 2);
            o.width = count(a[i + 1]);
            o.height = count(a[i + 2]);
            i += 2;
        } else if (a[i] == "--margin") {
            need(i, 2);
            o.marginX = count(a[i + 1]);
            o.marginY = count(a[i + 2]);
            i += 2;
        } else if (a[i] == "--quality") {
            need(i, 1);
            o.quality = count(a[++i]);
        } else if (a[i] == "--nearest") {
            o.nearest = true;
        } else if (a[i] == "--grey") {
            o.grey = true;
        } else if (a[i] == "--camera") {
            need(i, 3);
            o.focal = number(a[i + 1]);
            o.cx = number(a[i + 2]);
            o.cy = number(a[i + 3]);
            i += 3;
        } else if (a[i] == "--distortion") {
            need(i, 5);
            for (int k = 0; k < 5; ++k)
                o.distortion(k) = number(a[i + 1 + k]);
            o.distort = true;
            i += 5;
        } else if (a[i].rfind("--", 0) == 0) {
            fail("unknown option " + a[i]);
        } else {
            o.files.push_back(a[i]);
        }
    }
    if (o.width == 0 || o.height == 0)
        fail("--size is required");
    if (o.files.empty() || o.files.size() % 2 != 0)
        fail("expected pairs of input and output files");
    if (o.distort && o.focal <= 0.0)
        fail("--distortion needs --camera");
    return o;
}

// Source position of every output pixel: 2 slices (x, y) of W x H.
MobImage<float> lensMap(const Options& o)
{
    Eigen::MatrixXd K = Eigen::MatrixXd::Identity(3, 3);
    K(0, 0) = K(1, 1) = o.focal;
    K(0, 2) = o.cx;
    K(1, 2) = o.cy;
    std::vector<double> table(static_cast<std::size_t>(o.width) * o.height * 2);
    VeskCore::ImageUtils::generateLUT(o.width, o.height, table.data(), K, o.distortion, 1.0, false);
    MobImage<float> map(o.width, o.height, 2, 1, -1.0f);
    for (unsigned int y = 0; y < o.height; ++y)
        for (unsigned int x = 0; x < o.width; ++x) {
            const double* p = &table[2 * (static_cast<std::size_t>(y) * o.width + x)];
            map.mData[map.index(x, y, 0, 0)] = static_cast<float>(p[0] + o.marginX);
            map.mData[map.index(x, y, 1, 0)] = static_cast<float>(p[1] + o.marginY);
        }
    return map;
}

cimg_library::CImg<unsigned char> convert(const cimg_library::CImg<unsigned char>& render, const Options& o,
                                          const MobImage<float>& map)
{
    if (static_cast<unsigned int>(render.width()) != o.width + 2 * o.marginX ||
        static_cast<unsigned int>(render.height()) != o.height + 2 * o.marginY)
        fail("render size does not match --size and --margin");
    if (!o.distort)
        return render.get_crop(o.marginX, o.marginY, o.marginX + o.width - 1, o.marginY + o.height - 1);
    const cimg_library::CImg<float> source(render);
    const MobImage<float> warped = MobImageWarperLUT::warp(toMobImage(source), map, o.width, o.height, !o.nearest);
    cimg_library::CImg<unsigned char> out(o.width, o.height, 1, render.spectrum());
    for (int c = 0; c < out.spectrum(); ++c)
        for (unsigned int y = 0; y < o.height; ++y)
            for (unsigned int x = 0; x < o.width; ++x) {
                const float v = warped.mData[warped.index(x, y, 0, c)];
                if (v < 0.0f)
                    fail("a photo pixel samples outside the render: the margin is too small");
                out(x, y, 0, c) = static_cast<unsigned char>(std::lround(v > 255.0f ? 255.0f : v));
            }
    return out;
}

bool endsWith(const std::string& s, const std::string& tail)
{
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

} // namespace

int main(int argc, char** argv)
{
    // The libraries whose versions decide the output's bytes, for the render
    // cache's key.
    if (argc == 2 && std::string(argv[1]) == "--versions") {
        std::printf("libjpeg %d, libpng %s, CImg %d\n", JPEG_LIB_VERSION, PNG_LIBPNG_VER_STRING, cimg_version);
        return 0;
    }
    const Options o = parse(argc, argv);
    cimg_library::cimg::exception_mode(0);
    const MobImage<float> map = o.distort ? lensMap(o) : MobImage<float>();
    for (std::size_t i = 0; i < o.files.size(); i += 2) {
        const std::string& in = o.files[i];
        const std::string& out = o.files[i + 1];
        try {
            // PNG only: the generic loader would compile in every format CImg knows.
            cimg_library::CImg<unsigned char> render;
            render.load_png(in.c_str());
            if (render.spectrum() == 4)
                render.channels(0, 2);
            if (o.grey)
                render.channel(0);
            const cimg_library::CImg<unsigned char> photo = convert(render, o, map);
            if (endsWith(out, ".jpg") || endsWith(out, ".jpeg"))
                photo.save_jpeg(out.c_str(), o.quality);
            else if (endsWith(out, ".png"))
                photo.save_png(out.c_str());
            else
                fail("output must end in .jpg or .png: " + out);
        } catch (const cimg_library::CImgException& e) {
            fail(in + " -> " + out + ": " + e.what());
        }
    }
    return 0;
}
