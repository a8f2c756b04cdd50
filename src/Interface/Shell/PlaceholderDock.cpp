/*
 * Gives the dock its object name and an empty widget as contents.
 */
#include "Interface/Shell/PlaceholderDock.h"

PlaceholderDock::PlaceholderDock(const QString& title, const QString& objectName, QWidget* parent)
    : QDockWidget(title, parent)
{
    setObjectName(objectName);
    setWidget(new QWidget(this));
}
