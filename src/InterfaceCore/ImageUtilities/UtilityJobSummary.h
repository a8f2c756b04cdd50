#pragma once
// What a file utility's job did: the files it handled, the files it wrote,
// each failure in a line naming the file, and whether it was aborted.
#include <string>
#include <vector>

struct UtilityJobSummary {
    int filesHandled = 0;
    int filesWritten = 0;
    std::vector<std::string> failures;
    bool aborted = false;
};
