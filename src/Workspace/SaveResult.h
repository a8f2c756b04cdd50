#pragma once
// What a project save did: ok when the whole file was written and is in
// place; otherwise the reason says what could not be written and the
// system's reason ("No space left on device").
#include <string>

struct SaveResult {
    bool ok = false;
    std::string reason;

    explicit operator bool() const { return ok; }
};
