#pragma once
// Text DXF drawings (R12): groups of 3-D polylines, each group a layer
// (named as the caller asks, else by its position 0, 1, ...), each polyline
// one POLYLINE entity with its VERTEX entities and SEQEND: a line whose
// points share one height is a 2-D polyline at that elevation (a level
// curve), any other a 3-D polyline; a line that ends where it starts (four
// points or more) is written once round and flagged closed. Lines of fewer
// than two points are left out.
//
// The file holds a comment, the HEADER ($ACADVER AC1009 and $INSUNITS), the
// LTYPE and LAYER tables (one layer per distinct name), an empty BLOCKS
// section, the ENTITIES and the EOF record. Coordinates in full with six
// decimals, C locale, CR LF line ends.
//
// Usage: construct (the file's temporary is opened beside it), check good(),
// write() once (or begin() with the number of groups, then writeGroup() for
// each in order, as they come), then close(), which replaces the file; false
// from any means nothing was replaced. A writer destroyed without close()
// replaces nothing.
#include <cstdio>
#include <string>
#include <vector>

#include "Output/Polyline3.h"
#include "VeskCore/InputOutput/AtomicOutputFile.h"

class DxfWriter {
public:
    using Group = std::vector<Polyline3>;

    // Only format 2 (text DXF) exists; any other throws std::runtime_error
    // "not supported" and touches no file.
    DxfWriter(const std::string& path, int format, const std::string& comment);
    ~DxfWriter();
    DxfWriter(const DxfWriter&) = delete;
    DxfWriter& operator=(const DxfWriter&) = delete;

    struct Layout {
        // The layer of each group; a missing or empty name is the group's
        // position. Characters a layer name cannot hold become '_'.
        std::vector<std::string> layerNames;
        // $INSUNITS: 0 unitless, 1 inches, 2 feet, 4 mm, 5 cm, 6 m, 7 km, ...
        int units = 0;
    };

    // The $INSUNITS code of a unit of measurement as a user types it ("m",
    // "metres", "mm", "ft", "US survey foot", ...); 0 for anything else.
    static int unitsCode(const std::string& unit);
    // A layer name for the level z: six decimals without their trailing
    // zeros ("12.5", "-4", "1000.25").
    static std::string levelLayerName(double z);
    // True when every point of every line lies at the height of the first
    // (within 1e-9 of its magnitude); z is that height.
    static bool isLevel(const Group& group, double& z);

    bool good() const { return mFile && !mFailed; }
    // Refuses a coordinate that is not finite before writing anything.
    bool write(const std::vector<Group>& groups, const Layout& layout);
    bool write(const std::vector<Group>& groups);
    // The header and the layer table of groupCount groups.
    bool begin(std::size_t groupCount, const Layout& layout);
    // The next group's lines; refuses a coordinate that is not finite.
    bool writeGroup(const Group& group);
    // Appends the EOF record and closes the file; true when all of it was
    // written.
    bool close();
    // Why the writer failed; empty while it has not.
    const std::string& errorMessage() const { return mError; }

private:
    void record(int code, const char* value);
    void record(int code, const std::string& value) { record(code, value.c_str()); }
    // The buffer, then text, to the file.
    void writeText(const std::string& text);
    void writeEntities(const Group& group, const std::string& layer);
    void flushBuffer();
    void fail(const std::string& reason);

    static constexpr std::size_t kBufferBytes = std::size_t(1) << 20;

    std::string mPath;
    VeskCore::AtomicOutputFile mOut;
    std::FILE* mFile = nullptr;
    bool mFailed = false;
    bool mWritten = false; // begun
    std::vector<std::string> mLayerOf;
    std::size_t mGroupsWritten = 0;
    std::string mError;
    std::string mBuffer;
};
