#pragma once
// How a filter dialog opens on no preselected element: one editing tool
// window on the services (a mesh filter on mesh index -1, a dense-cloud
// filter listing every cloud). What each filter's open calls.
#include <type_traits>

#include "Interface/Common/InterfaceServices.h"
#include "VeskCore/memory/Pointer0.h"

namespace VeskBramor {
class StereoPointCloud;
}

template <class Dialog>
void openFilterWindow(const InterfaceServices& services, bool modal, bool closeOnWorkspaceChange)
{
    services.openToolWindow<Dialog>(
        [services]() -> Dialog* {
            if constexpr (std::is_constructible_v<Dialog, const InterfaceServices&, int, QWidget*>)
                return new Dialog(services, -1, services.window());
            else
                return new Dialog(services, true, VeskCore::Pointer0<VeskBramor::StereoPointCloud>(),
                                  services.window());
        },
        false, modal, closeOnWorkspaceChange);
}
