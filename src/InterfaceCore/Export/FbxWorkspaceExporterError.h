#pragma once
// Why an FBX export failed; the text is the message shown in the log.
#include <stdexcept>

class FbxWorkspaceExporterError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
