#pragma once
// Text DXF drawings: groups of 3-D polylines, each group a layer named by
// its position (0, 1, ...), each polyline segment one LINE entity.
//
// The file holds a comment, an empty HEADER, the LTYPE and LAYER tables (one
// layer per group), an empty BLOCKS section, the ENTITIES and the EOF record.
// Coordinates in full with six decimals, C locale, CR LF line ends.
//
// Usage: construct (the file's temporary is opened beside it), check good(),
// write() once, then close(), which replaces the file; false from either
// means nothing was replaced. A writer destroyed without close() replaces
// nothing.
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

    bool good() const { return mFile && !mFailed; }
    // Refuses a coordinate that is not finite before writing anything.
    bool write(const std::vector<Group>& groups);
    // Appends the EOF record and closes the file; true when all of it was
    // written.
    bool close();
    // Why the writer failed; empty while it has not.
    const std::string& errorMessage() const { return mError; }

private:
    void record(int code, const char* value);
    void record(int code, const std::string& value) { record(code, value.c_str()); }
    void coordinate(int code, double value);
    void fail(const std::string& reason);

    std::string mPath;
    VeskCore::AtomicOutputFile mOut;
    std::FILE* mFile = nullptr;
    bool mFailed = false;
    bool mWritten = false;
    std::string mError;
};
