#pragma once
// How a feature's modal dialog opens from a menu: made on the services
// (the main window its parent) and run to its end through the context's
// dialog runner; true when it was accepted.
#include "Interface/Common/DialogRunner.h"
#include "Interface/Common/InterfaceServices.h"

template <class Dialog>
bool runModalOn(const InterfaceServices& services)
{
    Dialog dialog(services, services.window());
    return DialogRunner::run(services.context(), dialog);
}
