#pragma once
// A small PSZ project archive for the import tests: a zip of stored members
// written by hand (so tests may name members freely) holding "doc.xml" with
// one sensor, three cameras (0 at the chunk origin, 1 in a group, 2 with two
// poses and so not aligned), four sparse points of which vertex 2 is
// flagged invalid, projections, two dense points and a one-triangle mesh.
// The chunk transform is 2 * I with translation (1, 2, 3).
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace VeskTest {

inline std::uint32_t crc32(const std::string& data)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char byte : data) {
        crc ^= byte;
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

using ZipMembers = std::vector<std::pair<std::string, std::string>>;

// Members stored uncompressed, in the given order.
inline bool writeStoredZip(const std::string& path, const ZipMembers& members)
{
    std::string out, directory;
    auto u16 = [](std::string& s, std::uint32_t v) {
        s += static_cast<char>(v & 0xFF);
        s += static_cast<char>((v >> 8) & 0xFF);
    };
    auto u32 = [&u16](std::string& s, std::uint32_t v) {
        u16(s, v & 0xFFFF);
        u16(s, v >> 16);
    };
    for (const auto& m : members) {
        const std::uint32_t offset = static_cast<std::uint32_t>(out.size());
        const std::uint32_t crc = crc32(m.second);
        const std::uint32_t size = static_cast<std::uint32_t>(m.second.size());
        u32(out, 0x04034b50);
        u16(out, 20);
        u16(out, 0);
        u16(out, 0);
        u16(out, 0);
        u16(out, 0x21);
        u32(out, crc);
        u32(out, size);
        u32(out, size);
        u16(out, static_cast<std::uint32_t>(m.first.size()));
        u16(out, 0);
        out += m.first;
        out += m.second;
        u32(directory, 0x02014b50);
        u16(directory, 20);
        u16(directory, 20);
        u16(directory, 0);
        u16(directory, 0);
        u16(directory, 0);
        u16(directory, 0x21);
        u32(directory, crc);
        u32(directory, size);
        u32(directory, size);
        u16(directory, static_cast<std::uint32_t>(m.first.size()));
        u16(directory, 0);
        u16(directory, 0);
        u16(directory, 0);
        u16(directory, 0);
        u32(directory, 0);
        u32(directory, offset);
        directory += m.first;
    }
    const std::uint32_t directoryOffset = static_cast<std::uint32_t>(out.size());
    out += directory;
    u32(out, 0x06054b50);
    u16(out, 0);
    u16(out, 0);
    u16(out, static_cast<std::uint32_t>(members.size()));
    u16(out, static_cast<std::uint32_t>(members.size()));
    u32(out, static_cast<std::uint32_t>(directory.size()));
    u32(out, directoryOffset);
    u16(out, 0);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << out;
    return static_cast<bool>(file);
}

struct PszFixture {
    bool chunkList = true;
    bool withPoints = true;
    bool withProjections = true;
    bool withMesh = true;
    bool withDense = true;
    // Photo paths of cameras 0 and 1 as written in "doc.xml".
    std::string photo0 = "img/a.png";
    std::string photo1 = "photos dir/b c.png";
    // Replace "points0.ply" and the projections of cameras 0 and 1 when set.
    std::string points;
    std::string projection0;
    std::string projection1;
    // Appended inside "document", after the chunk or chunk list.
    std::string documentTail;
    ZipMembers extra;

    std::string docXml() const
    {
        std::ostringstream x;
        const std::string chunk = R"(
    <chunk label="Chunk 1">
      <transform>
        <rotation>1 0 0 0 1 0 0 0 1</rotation>
        <translation>1 2 3</translation>
        <scale>2</scale>
      </transform>
      <sensors>
        <sensor id="0" label="unknown">
          <resolution width="400" height="300"/>
          <calibration type="frame" class="initial">
            <resolution width="4000" height="3000"/><fx>100</fx><fy>100</fy><cx>1</cx><cy>1</cy>
          </calibration>
          <calibration type="frame" class="adjusted">
            <fx>300</fx><fy>300</fy><cx>200</cx><cy>150</cy><k1>0.01</k1><k2>0.002</k2><p1>0.0001</p1>
          </calibration>
        </sensor>
      </sensors>
      <cameras>
        <camera id="0" sensor_id="0" label="IMG_0">
          <transform>1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1</transform>
          <frames><frame><image path=")" + photo0 + R"("/></frame></frames>
        </camera>
        <group label="group">
          <camera id="1" sensor_id="0" label="IMG_1">
            <transform>0 0 1 -4 0 1 0 0 -1 0 0 0 0 0 0 1</transform>
          </camera>
        </group>
        <camera id="2" sensor_id="0" label="IMG_2">
          <transform>1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1</transform>
          <transform>1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1</transform>
        </camera>
      </cameras>
      <frames>
        <frame id="0">
          <cameras>
            <camera camera_id="0"><photo path="img/frame.png"/></camera>
            <camera camera_id="1"><photo path=")" + photo1 + R"("/></camera>
            <camera camera_id="2"><photo path="img/c.png"/></camera>
          </cameras>
          <point_cloud>
            <points path="points0.ply"/>
)" + std::string(withProjections ? R"(            <projections camera_id="0" path="old0.ply"/>
            <projections camera_id="0" path="proj0.ply"/>
            <projections camera_id="1" path="proj1.ply"/>
            <projections camera_id="2" path="proj2.ply"/>
)"
                                                 : "") +
                                  R"(          </point_cloud>
        </frame>
      </frames>
    </chunk>)";
        x << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<document version=\"1.2.0\">";
        if (chunkList)
            x << "\n  <chunks>" << chunk << "\n  </chunks>";
        else
            x << chunk;
        x << documentTail << "\n</document>\n";
        return x.str();
    }

    // Chunk coordinates: every point lies in front of both aligned cameras.
    static std::string pointsPly()
    {
        return "ply\nformat ascii 1.0\nelement vertex 4\nproperty float x\nproperty float y\nproperty float z\n"
               "property uchar red\nproperty uchar green\nproperty uchar blue\nproperty int flags\nend_header\n"
               "0 0 4 255 0 0 1\n0.5 0 5 0 255 0 1\n9 9 9 0 0 0 0\n-0.5 0.5 6 0 0 255 1\n";
    }
    static std::string projectionPly(const std::vector<std::pair<int, double>>& idAndX)
    {
        std::ostringstream s;
        s << "ply\nformat ascii 1.0\nelement vertex " << idAndX.size()
          << "\nproperty float x\nproperty float y\nproperty int id\nend_header\n";
        for (const auto& p : idAndX)
            s << p.second << " 20 " << p.first << "\n";
        return s.str();
    }
    // Near sparse vertices 0 and 3, in chunk coordinates.
    static std::string densePly()
    {
        return "ply\nformat ascii 1.0\nelement vertex 2\nproperty float x\nproperty float y\nproperty float z\n"
               "end_header\n0.01 0 4\n-0.49 0.5 6\n";
    }
    static std::string meshPly()
    {
        return "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
               "property float nx\nproperty float ny\nproperty float nz\n"
               "property uchar red\nproperty uchar green\nproperty uchar blue\n"
               "element face 1\nproperty list uchar int vertex_indices\nend_header\n"
               "0 0 4 0 0 -1 10 20 30\n1 0 4 0 0 -1 10 20 30\n0 1 4 0 0 -1 10 20 30\n3 0 1 2\n";
    }

    ZipMembers members() const
    {
        ZipMembers m{{"doc.xml", docXml()}};
        if (withPoints)
            m.push_back({"points0.ply", points.empty() ? pointsPly() : points});
        m.push_back({"proj0.ply", projection0.empty() ? projectionPly({{0, 12.5}, {1, 13}, {2, 14}, {3, 15}})
                                                      : projection0});
        m.push_back({"proj1.ply", projection1.empty() ? projectionPly({{3, 16}, {1, 17}}) : projection1});
        m.push_back({"proj2.ply", projectionPly({{0, 18}})});
        if (withDense)
            m.push_back({"dense_points0.ply", densePly()});
        if (withMesh)
            m.push_back({"model0.ply", meshPly()});
        m.insert(m.end(), extra.begin(), extra.end());
        return m;
    }

    bool write(const std::string& path) const { return writeStoredZip(path, members()); }
};

} // namespace VeskTest
