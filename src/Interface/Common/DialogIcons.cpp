#include "Interface/Common/DialogIcons.h"

#include <QtGlobal>

// Resources of a static library are registered by hand, outside any namespace.
static void registerDialogIconResource() { Q_INIT_RESOURCE(DialogIcons); }

void initDialogIcons() { registerDialogIconResource(); }
