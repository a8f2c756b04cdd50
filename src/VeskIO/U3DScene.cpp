// The ECMA-363 encoder: the file header, the declaration blocks (nodes in
// modifier chains, resources, the mesh or point-set declaration, the
// texture declaration) and the continuation blocks (the base mesh or the
// points, the texture's PNG image), in the no-compression profile.
#include "VeskIO/U3DScene.h"
#include "VeskIO/internal/Binary.h"

#include "VeskCore/InputOutput/AtomicOutputFile.h"
#include "VeskCore/Logger.h"

#include <cmath>
#include <cstdio>
#include <fstream>

namespace VeskIO {

namespace {

using internal::appendLE;

// Profile bits: no compression mode (compressed values written plain).
constexpr std::uint32_t kNoCompression = 0x00000004;

class U3DData {
public:
    void u8(std::uint8_t v) { appendLE(mBytes, v); }
    void u16(std::uint16_t v) { appendLE(mBytes, v); }
    void u32(std::uint32_t v) { appendLE(mBytes, v); }
    void u64(std::uint64_t v) { appendLE(mBytes, v); }
    void i16(std::int16_t v) { appendLE(mBytes, v); }
    void f32(float v) { appendLE(mBytes, v); }
    void f64(double v) { appendLE(mBytes, v); }
    void string(const std::string& s)
    {
        u16(static_cast<std::uint16_t>(s.size()));
        mBytes += s;
    }
    void matrix(const Eigen::Matrix4f& m)
    {
        for (int i = 0; i < 16; ++i)
            f32(m.data()[i]);
    }
    void bytes(const std::string& b) { mBytes += b; }
    void pad4()
    {
        while (mBytes.size() % 4)
            mBytes += '\0';
    }
    const std::string& data() const { return mBytes; }

private:
    std::string mBytes;
};

// A whole block: type, data size, metadata size 0, data, padding.
std::string block(std::uint32_t type, const U3DData& data)
{
    std::string out;
    appendLE(out, type);
    appendLE(out, static_cast<std::uint32_t>(data.data().size()));
    appendLE<std::uint32_t>(out, 0);
    out += data.data();
    while (out.size() % 4)
        out += '\0';
    return out;
}

void parents(U3DData& d, const U3DScene::Node& node)
{
    d.string(node.name);
    d.u32(1);
    d.string(node.parent);
    d.matrix(node.transform);
}

// A modifier chain of one node (and its modifiers).
std::string nodeChain(const std::string& name, const std::vector<std::string>& blocks)
{
    U3DData d;
    d.string(name);
    d.u32(0); // node chain
    d.u32(0); // no bounds
    d.pad4();
    d.u32(static_cast<std::uint32_t>(blocks.size()));
    for (const std::string& b : blocks)
        d.bytes(b);
    return block(U3DBlock::ModifierChain, d);
}

std::string resourceChain(const std::string& name, const std::string& declaration)
{
    U3DData d;
    d.string(name);
    d.u32(1); // model-resource chain
    d.u32(0);
    d.pad4();
    d.u32(1);
    d.bytes(declaration);
    return block(U3DBlock::ModifierChain, d);
}

std::string textureChain(const std::string& name, const std::string& declaration)
{
    U3DData d;
    d.string(name);
    d.u32(2); // texture chain
    d.u32(0);
    d.pad4();
    d.u32(1);
    d.bytes(declaration);
    return block(U3DBlock::ModifierChain, d);
}

void shadingDescription(U3DData& d, const U3DScene::Model& m)
{
    d.u32(1); // one shading
    d.u32(m.colors.cols() > 0 ? 1u : 0u);
    const bool textured = m.texCoords.cols() > 0;
    d.u32(textured ? 1u : 0u);
    if (textured)
        d.u32(2);
    d.u32(0); // original shading id
}

// The quantisation step of the point set's position differences.
float positionStep(const Eigen::MatrixXf& positions)
{
    if (positions.cols() == 0)
        return 1.0f;
    // The first point's difference is from the origin, the others' from
    // the point before: every difference is within twice the largest
    // coordinate, which 2^31 steps cover.
    const float largest = positions.cwiseAbs().maxCoeff();
    return largest > 0 ? largest / float(1u << 30) : 1.0f;
}

} // namespace

bool U3DFileEncoder::write(const U3DScene& s, const std::string& path)
{
    const U3DScene::Model& m = s.model;
    const bool mesh = m.faces.cols() > 0;
    const auto n = static_cast<std::uint32_t>(m.positions.cols());
    std::vector<std::string> declarations, continuations;

    // The camera.
    {
        U3DData v;
        parents(v, s.view.node);
        v.string(s.view.resource);
        v.u32(s.view.attributes);
        v.f32(s.view.nearClip);
        v.f32(s.view.farClip);
        v.f32(s.view.projection);
        v.f32(s.view.width);
        v.f32(s.view.height);
        v.f32(0);
        v.f32(0);
        v.u32(0); // backdrops
        v.u32(0); // overlays
        declarations.push_back(nodeChain(s.view.node.name, {block(U3DBlock::ViewNode, v)}));
    }
    // The light.
    {
        U3DData l;
        parents(l, s.light.node);
        l.string(s.light.resource);
        declarations.push_back(nodeChain(s.light.node.name, {block(U3DBlock::LightNode, l)}));
    }
    // The model node with its shading modifier.
    {
        U3DData node;
        parents(node, m.node);
        node.string(m.resource);
        node.u32(3); // visible from front and back
        U3DData shading;
        shading.string(m.node.name);
        shading.u32(1); // chain index
        shading.u32(mesh ? 1u : 4u);
        shading.u32(1);
        shading.u32(1);
        shading.string(m.shader);
        declarations.push_back(
            nodeChain(m.node.name, {block(U3DBlock::ModelNode, node), block(U3DBlock::ShadingModifier, shading)}));
    }
    // The model resource.
    const bool normals = m.normals.cols() == m.positions.cols() && n > 0;
    if (mesh) {
        const auto faces = static_cast<std::uint32_t>(m.faces.cols());
        U3DData d;
        d.string(m.resource);
        d.u32(0);                     // chain index
        d.u32(normals ? 0u : 1u);     // mesh attributes: 1 excludes normals
        d.u32(faces);
        d.u32(n);
        d.u32(normals ? n : 0u);
        d.u32(static_cast<std::uint32_t>(m.colors.cols()));
        d.u32(0);
        d.u32(static_cast<std::uint32_t>(m.texCoords.cols()));
        shadingDescription(d, m);
        d.u32(n); // minimum resolution: the whole mesh is the base mesh
        d.u32(n);
        for (int k = 0; k < 3; ++k)
            d.u32(m.qualityFactor);
        for (int k = 0; k < 5; ++k)
            d.f32(1.0f / m.qualityFactor);
        d.f32(m.normalCrease);
        d.f32(m.normalUpdate);
        d.f32(m.normalTolerance);
        d.u32(0); // bones
        declarations.push_back(resourceChain(m.resource, block(U3DBlock::ClodMeshDeclaration, d)));

        U3DData b;
        b.string(m.resource);
        b.u32(0);
        b.u32(faces);
        b.u32(n);
        b.u32(normals ? n : 0u);
        b.u32(static_cast<std::uint32_t>(m.colors.cols()));
        b.u32(0);
        b.u32(static_cast<std::uint32_t>(m.texCoords.cols()));
        for (std::uint32_t i = 0; i < n; ++i)
            for (int k = 0; k < 3; ++k)
                b.f32(m.positions(k, i));
        if (normals)
            for (std::uint32_t i = 0; i < n; ++i)
                for (int k = 0; k < 3; ++k)
                    b.f32(m.normals(k, i));
        for (Eigen::Index i = 0; i < m.colors.cols(); ++i)
            for (int k = 0; k < 4; ++k)
                b.f32(m.colors(k, i));
        for (Eigen::Index i = 0; i < m.texCoords.cols(); ++i)
            for (int k = 0; k < 4; ++k)
                b.f32(m.texCoords(k, i));
        for (std::uint32_t f = 0; f < faces; ++f) {
            b.u32(0); // shading id
            for (int c = 0; c < 3; ++c) {
                const std::uint32_t v = m.faces(c, f);
                b.u32(v);
                if (normals)
                    b.u32(v);
                if (m.colors.cols() > 0)
                    b.u32(v);
                if (m.texCoords.cols() > 0)
                    b.u32(v);
            }
        }
        continuations.push_back(block(U3DBlock::ClodBaseMeshContinuation, b));
    } else {
        const float step = positionStep(m.positions);
        U3DData d;
        d.string(m.resource);
        d.u32(0);
        d.u32(0); // reserved
        d.u32(n); // points
        d.u32(n); // positions
        d.u32(normals ? n : 0u);
        d.u32(static_cast<std::uint32_t>(m.colors.cols()));
        d.u32(0);
        d.u32(0);
        shadingDescription(d, m);
        for (int k = 0; k < 3; ++k)
            d.u32(m.qualityFactor);
        d.f32(step);
        for (int k = 0; k < 4; ++k)
            d.f32(1.0f / m.qualityFactor);
        d.u32(0); // bones
        declarations.push_back(resourceChain(m.resource, block(U3DBlock::PointSetDeclaration, d)));

        // One resolution step per point: its position as a quantised
        // difference from the position it splits from (the previous one),
        // its normal, its colour.
        U3DData p;
        p.string(m.resource);
        p.u32(0);
        p.u32(0);
        p.u32(n);
        Eigen::Vector3f previous = Eigen::Vector3f::Zero();
        for (std::uint32_t i = 0; i < n; ++i) {
            p.u32(i == 0 ? 0u : i - 1); // split position
            const Eigen::Vector3f delta = m.positions.col(i) - previous;
            std::uint8_t signs = 0;
            std::uint32_t q[3];
            Eigen::Vector3f reached = previous;
            for (int k = 0; k < 3; ++k) {
                const double steps = std::round(std::fabs(double(delta[k])) / step);
                q[k] = static_cast<std::uint32_t>(std::min(steps, 4294967295.0));
                if (delta[k] < 0)
                    signs |= static_cast<std::uint8_t>(1u << k);
                reached[k] = previous[k] + (delta[k] < 0 ? -1.0f : 1.0f) * float(q[k]) * step;
            }
            previous = reached; // the decoder's position
            p.u8(signs);
            for (int k = 0; k < 3; ++k)
                p.u32(q[k]);
            p.u32(normals ? 1u : 0u);
            if (normals)
                for (int k = 0; k < 3; ++k)
                    p.f32(m.normals(k, i));
            p.u32(1); // one new point
            p.u32(0); // shading id
            p.u32(0); // its normal: the new one
            if (m.colors.cols() > 0)
                for (int k = 0; k < 4; ++k)
                    p.f32(m.colors(k, i));
        }
        continuations.push_back(block(U3DBlock::PointSetContinuation, p));
    }
    // Material and shader.
    {
        U3DData d;
        d.string(s.material.name);
        d.u32(0x3F);
        for (const Eigen::Vector3f* c : {&s.material.ambient, &s.material.diffuse, &s.material.specular,
                                         &s.material.emissive})
            for (int k = 0; k < 3; ++k)
                d.f32((*c)[k]);
        d.f32(s.material.reflectivity);
        d.f32(s.material.opacity);
        declarations.push_back(block(U3DBlock::MaterialResource, d));
    }
    {
        U3DData d;
        d.string(s.shader.name);
        d.u32(1);          // lighting enabled
        d.f32(0);          // alpha test reference
        d.u32(0x00000617); // alpha test: always
        d.u32(0x00000606); // colour blend: alpha blend
        d.u32(1);          // render pass 0
        const bool textured = !s.shader.texture.empty();
        d.u32(textured ? 1u : 0u);
        d.u32(0);
        d.string(s.shader.material);
        if (textured) {
            d.string(s.shader.texture);
            d.f32(1.0f); // intensity
            d.u8(0);     // blend: multiply
            d.u8(0);     // blend source: alpha
            d.f32(1.0f);
            d.u8(0); // texture mode: texture coordinates
            d.matrix(Eigen::Matrix4f::Identity());
            d.matrix(Eigen::Matrix4f::Identity());
            d.u8(3); // repeat in u and v
        }
        declarations.push_back(block(U3DBlock::LitTextureShader, d));
    }
    {
        U3DData d;
        d.string(s.light.resource);
        d.u32(s.light.attributes);
        d.u8(s.light.type);
        for (int k = 0; k < 3; ++k)
            d.f32(s.light.color[k]);
        for (int k = 0; k < 3; ++k)
            d.f32(s.light.attenuation[k]);
        d.f32(s.light.spotAngle);
        d.f32(s.light.intensity);
        declarations.push_back(block(U3DBlock::LightResource, d));
    }
    {
        U3DData d;
        d.string(s.view.resource);
        d.u32(1);
        d.string(s.view.rootNode);
        d.u32(0);
        d.u32(0);
        for (int k = 0; k < 4; ++k)
            d.f32(0);
        d.f32(0);
        d.f32(1000);
        declarations.push_back(block(U3DBlock::ViewResource, d));
    }
    for (const U3DScene::Texture& t : s.textures) {
        U3DData d;
        d.string(t.name);
        d.u32(t.height);
        d.u32(t.width);
        d.u8(0x0E); // RGB
        d.u32(1);
        d.u8(2);    // PNG
        d.u8(0x0E); // red, green, blue
        d.u16(0);
        d.u32(static_cast<std::uint32_t>(t.png.size()));
        declarations.push_back(textureChain(t.name, block(U3DBlock::TextureDeclaration, d)));
        U3DData c;
        c.string(t.name);
        c.u32(0);
        c.bytes(t.png);
        continuations.push_back(block(U3DBlock::TextureContinuation, c));
    }

    // The header: declaration size and file size are known now.
    std::uint64_t declarationBytes = 0, continuationBytes = 0;
    for (const std::string& b : declarations)
        declarationBytes += b.size();
    for (const std::string& b : continuations)
        continuationBytes += b.size();
    U3DData h;
    h.i16(0);
    h.i16(0);
    h.u32(kNoCompression | 0x8); // no compression, defined units
    const std::size_t headerBlockSize = 12 + 2 + 2 + 4 + 4 + 8 + 4 + 8;
    h.u32(static_cast<std::uint32_t>(headerBlockSize + declarationBytes));
    h.u64(headerBlockSize + declarationBytes + continuationBytes);
    h.u32(106); // UTF-8
    h.f64(1.0); // units scaling
    const std::string header = block(U3DBlock::FileHeader, h);

    VeskCore::AtomicOutputFile file(path);
    std::ostream& out = file.stream();
    out << header;
    for (const std::string& b : declarations)
        out << b;
    for (const std::string& b : continuations)
        out << b;
    if (!out || !file.commit()) {
        VeskCore::logLine("[MeshWriterU3D] Could not write ", path, ": ", file.reason(), ".");
        return false;
    }
    return true;
}

} // namespace VeskIO
