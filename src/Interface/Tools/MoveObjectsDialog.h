#pragma once
// Moves dense clouds or meshes (or all structured objects together) onto
// the centre of a destination object, optionally resized to its box
// diagonal (MoveObjects), as one "Move Objects" step. Closes on any change
// of the project.
#include <QDialog>

#include "Interface/Common/InterfaceServices.h"

class QCheckBox;
class QComboBox;
class QListWidget;
class QPushButton;
class SelectionToolSnapshot;

class MoveObjectsDialog : public QDialog {
    Q_OBJECT
public:
    explicit MoveObjectsDialog(const InterfaceServices& services, QWidget* parent = nullptr);
    // The Tools menu's entry: a tool window of its own.
    static void open(const InterfaceServices& services, bool closeOnWorkspaceChange);

    QComboBox* destinationBox() const { return mDestination; }
    QListWidget* movingList() const { return mMoving; }
    QCheckBox* scaleBox() const { return mScale; }
    QPushButton* okButton() const { return mOk; }

    static QString allStructuredText();

public slots:
    void accept() override;
    // Gives back the visibility (and selection) the dialog found.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private slots:
    void onDestinationObjectChanged(int index);
    void onMovingListSelectionChanged();

private:
    InterfaceServices mServices;
    SelectionToolSnapshot* mBefore;
    QComboBox* mDestination;
    QListWidget* mMoving;
    QCheckBox* mScale;
    QPushButton* mOk;
};
