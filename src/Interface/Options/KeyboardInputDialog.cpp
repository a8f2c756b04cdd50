/*
 * Turns one key press into a stored binding and closes. The press is compared with the texts on
 * the binding buttons, conflicting bindings are emptied, and the target's setting is written last.
 */
#include "Interface/Options/KeyboardInputDialog.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "Interface/Options/KeyCodeText.h"
#include "InterfaceSettings/SettingsQt.h"

KeyboardInputDialog::KeyboardInputDialog(SettingsQt& store, const QMap<int, QPushButton*>& bindings,
                                         const QMap<int, QString>& keys, QPushButton* target, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint | Qt::CustomizeWindowHint), mStore(store),
      mBindings(bindings), mKeys(keys), mTarget(target)
{
    setObjectName("KeyboardInputDialog");
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center());
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("Press any key you want to assign at this command")));
}

void KeyboardInputDialog::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    if (key == Qt::Key_Escape) {
        reject();
        return;
    }
    // Keys the platform cannot name bind nothing.
    if (key == 0 || key == Qt::Key_unknown) {
        event->ignore();
        return;
    }
    // Clearing must come before the write: when the target already shows this key it is cleared
    // too, and the write below then restores it.
    clearConflictingBindings(key);
    const int index = mBindings.key(mTarget, 0);
    mStore.setInt("KeyBinding", mKeys.value(index).toStdString(), key);
    accept();
}

void KeyboardInputDialog::clearConflictingBindings(int key)
{
    // Comparing the shown text rather than the code makes a binding stored as a modifier bit match
    // the same modifier's key.
    const QString name = keyCodeToText(key);
    for (auto it = mBindings.cbegin(); it != mBindings.cend(); ++it)
        if (it.value()->text() == name)
            mStore.setValue("KeyBinding", mKeys.value(it.key()).toStdString(), std::string());
}
