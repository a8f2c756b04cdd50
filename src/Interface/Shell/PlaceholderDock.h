#pragma once
// A dock of the main window whose contents come later: it has its title and
// its name (the key of the saved layout) and stays hidden until then.
#include <QDockWidget>

class PlaceholderDock : public QDockWidget {
    Q_OBJECT
public:
    PlaceholderDock(const QString& title, const QString& objectName, QWidget* parent = nullptr);
};
