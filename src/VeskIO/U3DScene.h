#pragma once
// The U3D scene of a mesh export and the encoder behind it.
// Linux has no U3D kit: the kit's scene graph becomes this plain scene, and
// U3DEncoder is the kit's writing; our encoder, U3DFileEncoder, writes
// ECMA-363 (1st edition) directly, in the no-compression profile (every
// value written as its plain little-endian bytes). Tests record the scene
// with an encoder of their own.
#include <cstdint>
#include <string>
#include <vector>

#include <Eigen/Core>

namespace VeskIO {

struct U3DScene {
    // A node below the world root (the root's name is empty).
    struct Node {
        std::string name;
        std::string parent;
        Eigen::Matrix4f transform = Eigen::Matrix4f::Identity(); // column-major, translation in column 3
    };
    struct View {
        Node node;
        std::string resource;
        std::string rootNode; // the view resource's root: the world root ("")
        std::uint32_t attributes = 0;
        float nearClip = 1.0f, farClip = 1.0e6f;
        float projection = 34.515877f; // field of view, degrees
        float width = 500, height = 500;
    };
    struct Light {
        Node node;
        std::string resource;
        std::uint32_t attributes = 1; // enabled
        std::uint8_t type = 2;        // point
        Eigen::Vector3f color = Eigen::Vector3f::Ones();
        Eigen::Vector3f attenuation = Eigen::Vector3f(1, 0, 0);
        float spotAngle = 0;
        float intensity = 1.0f;
    };
    struct Material {
        std::string name;
        Eigen::Vector3f ambient, diffuse, specular, emissive;
        float reflectivity = 0.5f, opacity = 1.0f;
    };
    struct Shader {
        std::string name;
        std::string material;
        std::string texture; // empty: no texture layer
    };
    struct Texture {
        std::string name;
        std::uint32_t width = 0, height = 0;
        std::string png; // the RGB image, PNG-compressed
    };
    // A triangle mesh (the CLOD mesh of one full resolution) or, without
    // faces, a point set.
    struct Model {
        Node node;
        std::string resource;
        std::string shader;
        Eigen::MatrixXf positions;  // 3 x N
        Eigen::MatrixXf normals;    // 3 x N or empty
        Eigen::MatrixXf colors;     // 4 x N (RGBA 0..1) or empty
        Eigen::MatrixXf texCoords;  // 4 x N (u, v, 0, 0) or empty
        Eigen::Matrix<std::uint32_t, 3, Eigen::Dynamic> faces; // empty for a point set
        std::uint32_t qualityFactor = 1000;
        float normalCrease = 0.9f, normalUpdate = 0.5f, normalTolerance = 0.985f;
    };

    View view;
    Light light;
    Model model;
    Material material;
    Shader shader;
    std::vector<Texture> textures;
};

class U3DEncoder {
public:
    virtual ~U3DEncoder() = default;
    // Writes the scene to the file; false (with a log line, and no file
    // left) on failure.
    virtual bool write(const U3DScene& scene, const std::string& path) = 0;
};

class U3DFileEncoder : public U3DEncoder {
public:
    bool write(const U3DScene& scene, const std::string& path) override;
};

// ECMA-363 block types the encoder writes.
namespace U3DBlock {
constexpr std::uint32_t FileHeader = 0x00443355;
constexpr std::uint32_t ModifierChain = 0xFFFFFF14;
constexpr std::uint32_t GroupNode = 0xFFFFFF21;
constexpr std::uint32_t ModelNode = 0xFFFFFF22;
constexpr std::uint32_t LightNode = 0xFFFFFF23;
constexpr std::uint32_t ViewNode = 0xFFFFFF24;
constexpr std::uint32_t ClodMeshDeclaration = 0xFFFFFF31;
constexpr std::uint32_t PointSetDeclaration = 0xFFFFFF36;
constexpr std::uint32_t ClodBaseMeshContinuation = 0xFFFFFF3B;
constexpr std::uint32_t PointSetContinuation = 0xFFFFFF3E;
constexpr std::uint32_t ShadingModifier = 0xFFFFFF45;
constexpr std::uint32_t LightResource = 0xFFFFFF51;
constexpr std::uint32_t ViewResource = 0xFFFFFF52;
constexpr std::uint32_t LitTextureShader = 0xFFFFFF53;
constexpr std::uint32_t MaterialResource = 0xFFFFFF54;
constexpr std::uint32_t TextureDeclaration = 0xFFFFFF55;
constexpr std::uint32_t TextureContinuation = 0xFFFFFF5C;
} // namespace U3DBlock

} // namespace VeskIO
