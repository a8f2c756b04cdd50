#pragma once
// The application's options: the Rendering, Input, Cuda and Application
// tabs over the settings store. Every control writes its setting when it
// changes, so the dialog has no OK, Cancel or Apply, only Close, and
// closing it keeps every change. Each change reaches the settings file as it is made (a
// crash loses none); each opening builds the tabs afresh from the store. Its
// size follows its largest tab and cannot be changed.
#include <QDialog>

#include "Interface/Common/InterfaceServices.h"
#include "Interface/Options/OptionsHooks.h"

class QTabWidget;

class OptionsDialog : public QDialog {
    Q_OBJECT
public:
    // The services' context must hold the application's settings store.
    OptionsDialog(const InterfaceServices& services, OptionsHooks hooks, QWidget* parent = nullptr);

    QTabWidget* tabWidget() const { return mTabWidget; }

private:
    QTabWidget* mTabWidget;
};
