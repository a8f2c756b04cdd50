/*
 * Mirrors the manager's names in a combo box: the constructor copies the current list, and the two
 * slots then apply each addition and removal. Without a manager the box starts empty and nothing
 * is connected.
 */
#include "Interface/ProjectSetup/Calibration/CalibrationsComboBox.h"

#include <QIcon>

#include "InterfaceCore/Calibration/CalibrationsManager.h"

CalibrationsComboBox::CalibrationsComboBox(CalibrationsManager* manager, QWidget* parent)
    : QComboBox(parent), mManager(manager)
{
    if (!manager)
        return;
    // The manager lists its names in ascending order.
    for (const QString& name : manager->names())
        addItem(QIcon(), name);
    connect(manager, &CalibrationsManager::calibrationAdded, this, &CalibrationsComboBox::calibrationAdded);
    connect(manager, &CalibrationsManager::calibrationRemoved, this, &CalibrationsComboBox::calibrationRemoved);
}

void CalibrationsComboBox::mousePressEvent(QMouseEvent* event)
{
    QComboBox::mousePressEvent(event);
    emit comboBoxClicked();
}

void CalibrationsComboBox::calibrationAdded(QString name)
{
    // A name already listed is not added again; "A" and "a" count as different names.
    if (findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive) >= 0)
        return;
    // In the manager's (ascending) order.
    int at = 0;
    // With "A" and "C" listed, "B" stops the search at index 1 and goes between them.
    while (at < count() && itemText(at) < name)
        ++at;
    insertItem(at, QIcon(), name);
}

void CalibrationsComboBox::calibrationRemoved(QString name)
{
    const int index = findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index >= 0)
        removeItem(index);
}

CalibrationsManager* CalibrationsComboBox::manager() const
{
    return mManager;
}
