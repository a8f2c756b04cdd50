// The U3D scene of the writer object and its writing.
#include "VeskIO/MeshWriter.h"
#include "VeskIO/U3DScene.h"

#include "DozuViD/PhotoFile.h"
#include "VeskCore/Logger.h"

#include <exception>
#include <fstream>
#include <iterator>

namespace VeskIO {

// Turns the writer's arrays into a scene with one camera, one light, one model and, for a textured
// mesh, one PNG texture, which writeToU3D then hands to an encoder. Normals, colours and texture
// coordinates are taken over only when their size matches the vertices. The texture passes through
// a scratch file beside the output: it is decoded, saved as PNG, read back as bytes and the file
// removed. False means that nothing should be encoded.
bool MeshWriter::makeU3DScene(U3DScene& s, const std::string& scratch) const
{
    const Eigen::Index n = count();
    const bool mesh = faces.rows() >= 3;
    const bool textured = !textureFile.empty() && texCoords.cols() == n && texCoords.rows() == 2 && mesh;

    s.view.node.name = "Camera1";
    s.view.node.transform.col(0) << 1, 0, 0, 0;
    s.view.node.transform.col(1) << 0, 0.258819f, 0.965926f, 0;
    s.view.node.transform.col(2) << 0, -0.965926f, 0.258819f, 0;
    // This position is 250 times the third column: 250 * -0.965926 = -241.4815 and 250 * 0.258819
    // = 64.70475. Changing one without the other moves that axis off the origin.
    s.view.node.transform.col(3) << 0, -241.48146f, 64.704765f, 1;
    s.view.resource = "CameraResource1";
    s.view.projection = 34.515877f;
    s.view.width = s.view.height = 500;
    s.light.node.name = "PointLight1";
    s.light.node.transform.col(3) << 31.295425f, -134.06844f, 19.701351f, 1;
    s.light.resource = "LightResource1";
    s.model.node.name = "ModelNode1";
    s.model.resource = "ModelResource1";
    // Model, shader, material and texture refer to each other by name, so this string must equal
    // the shader's name below.
    s.model.shader = "ShaderLitTexture1";
    s.material.name = "Material1";
    s.material.ambient = Eigen::Vector3f::Constant(0.5f);
    s.material.diffuse = Eigen::Vector3f::Constant(0.8f);
    s.material.specular = Eigen::Vector3f::Constant(0.1f);
    s.material.emissive = Eigen::Vector3f::Ones();
    s.material.opacity = 1.0f;
    s.material.reflectivity = 0.5f;
    s.shader.name = "ShaderLitTexture1";
    s.shader.material = "Material1";

    U3DScene::Model& m = s.model;
    m.positions = vertices.cast<float>();
    if (normals.cols() == n && normals.rows() == 3)
        m.normals = normals;
    if (colors.cols() == n && colors.rows() == 3) {
        m.colors.resize(4, n);
        // Scales 0 to 255 down to 0 to 1, so 51 becomes 0.2; the fourth row is set to 1
        // throughout.
        m.colors.topRows(3) = colors.cast<float>() / 255.0f;
        m.colors.row(3).setOnes();
    }
    if (mesh) {
        // Three consecutive indices make a triangle; the division drops an incomplete rest, so 7
        // indices give 2 triangles.
        const Eigen::Index t = faces.rows() / 3;
        m.faces.resize(3, t);
        for (Eigen::Index f = 0; f < t; ++f)
            for (int c = 0; c < 3; ++c) {
                const std::uint32_t v = faces(3 * f + c, 0);
                // Valid indices run from 0 to n - 1. One bad index refuses the whole scene, so the
                // encoder never receives it.
                if (v >= static_cast<std::uint64_t>(n)) {
                    VeskCore::logLine("[MeshWriterU3D] A triangle refers to vertex ", v, " of ", n, ".");
                    return false;
                }
                m.faces(c, f) = v;
            }
        if (textured) {
            m.texCoords.setZero(4, n);
            m.texCoords.topRows(2) = texCoords;
        }
    }
    if (!textured)
        return true;
    try {
        const MobImage<unsigned char> image = DozuViD::PhotoFile::decodePlanar(textureFile);
        if (image.mDepth != 3) {
            // Not an error: the shader's texture name stays unset and the model is written without
            // the image.
            VeskCore::logLine("[MeshWriterU3D] The texture ", textureFile, " is not RGB: written without it.");
            return true;
        }
        if (!DozuViD::PhotoFile::savePlanar(image, scratch)) {
            VeskCore::logLine("[MeshWriterU3D] Could not compress the texture into ", scratch, ".");
            return false;
        }
        std::ifstream in(scratch, std::ios::binary);
        U3DScene::Texture texture;
        texture.name = "Texture1";
        texture.width = image.mWidth;
        texture.height = image.mHeight;
        texture.png.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        // Closed before the removal, because some platforms refuse to delete an open file.
        in.close();
        std::remove(scratch.c_str());
        s.textures.push_back(std::move(texture));
        s.shader.texture = "Texture1";
    } catch (const std::exception& error) {
        VeskCore::logLine("[MeshWriterU3D] Cannot read the texture ", textureFile, ": ", error.what());
        return false;
    }
    return true;
}

bool MeshWriter::writeToU3D(const std::string& path, U3DEncoder& encoder) const
{
    if (count() == 0) {
        VeskCore::logLine("[MeshWriterU3D] ", path, ": no vertices to write.");
        return false;
    }
    U3DScene scene;
    // The scratch name is derived from the output path, so writes to different paths do not share
    // one.
    if (!makeU3DScene(scene, path + ".texture.png"))
        return false;
    return encoder.write(scene, path);
}

bool MeshWriter::writeToU3D(const std::string& path) const
{
    U3DFileEncoder encoder;
    return writeToU3D(path, encoder);
}

} // namespace VeskIO
