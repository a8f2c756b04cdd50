#pragma once
// A form for a workshop item: name, description, visibility and preview
// image. It gathers the values and closes; nothing is published.
#include <QDialog>

#include "Interface/Common/InterfaceServices.h"

class QButtonGroup;
class QLineEdit;

class SteamWorkshopDialog : public QDialog {
    Q_OBJECT
public:
    explicit SteamWorkshopDialog(const InterfaceServices& services, QWidget* parent = nullptr);

    QString itemName() const;
    QString itemDescription() const;
    // 0 private, 1 friends only, 2 public.
    int visibility() const;
    QString previewFile() const;

public slots:
    void onAcceptButton() { accept(); }
    void onRejectButton() { reject(); }
    void selectPreviewFile();

private:
    InterfaceServices mServices;
    QLineEdit* mName;
    QLineEdit* mDescription;
    QButtonGroup* mVisibility;
    QLineEdit* mPreview;
};
