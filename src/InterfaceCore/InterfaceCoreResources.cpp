#include "InterfaceCore/InterfaceCoreResources.h"

#include <mutex>

#include <QtGlobal>

// Q_INIT_RESOURCE names a function at global scope.
static void registerInterfaceCoreResources() { Q_INIT_RESOURCE(InterfaceCoreResources); }

void initInterfaceCoreResources()
{
    static std::once_flag once;
    std::call_once(once, registerInterfaceCoreResources);
}
