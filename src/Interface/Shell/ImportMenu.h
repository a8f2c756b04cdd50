#pragma once
// The "Import" menu of the main window: files into the project.
// Its entries come with the tools they start; until then the menu stands in
// the menu bar, hidden, with its title and name.
#include "Interface/Shell/Menu.h"

class ImportMenu : public Menu {
    Q_OBJECT
public:
    explicit ImportMenu(QWidget* parent = nullptr);
};
