#pragma once
// One log line from its pieces, in order, under the logger's lock.
#include <initializer_list>

#include "VeskCore/Logger.h"

namespace DozuViD {

template <class... Pieces>
void logLine(const Pieces&... pieces)
{
    VeskCore::Logger& log = VeskCore::Logger::instance();
    log.beginLine();
    (void)std::initializer_list<int>{((log << pieces), 0)...};
    log.endLine(true);
}

} // namespace DozuViD
