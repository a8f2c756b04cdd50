#pragma once
// The frameless window that waits for one key press for a camera binding:
// Escape closes it unchanged; any other key (a modifier pressed alone is
// its own key) is taken from every binding of the map that shows it, then
// written to the target's binding, and the window closes.
#include <QDialog>
#include <QMap>

class QPushButton;
class SettingsQt;

class KeyboardInputDialog : public QDialog {
    Q_OBJECT
public:
    // bindings: binding index -> its button; keys: binding index -> its
    // "KeyBinding" key.
    KeyboardInputDialog(SettingsQt& store, const QMap<int, QPushButton*>& bindings, const QMap<int, QString>& keys,
                        QPushButton* target, QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void clearConflictingBindings(int key);

    SettingsQt& mStore;
    QMap<int, QPushButton*> mBindings;
    QMap<int, QString> mKeys;
    QPushButton* mTarget;
};
