#pragma once
// Asks for the model-sharing service's API key and the model's name,
// description and tags before an upload. Accepting needs a key of exactly
// 32 characters, which is stored as Sketchfab/APIkey: a secret setting,
// kept in memory for the session and never written to disk. Modal.
#include <QDialog>

#include "Interface/Common/InterfaceServices.h"

class QLineEdit;

class ExportSketchfabDialog : public QDialog {
    Q_OBJECT
public:
    explicit ExportSketchfabDialog(const InterfaceServices& services, QWidget* parent = nullptr);

    QString modelName() const;
    QString modelDescription() const;
    QString modelTags() const;

private slots:
    void onAcceptButton();
    void onRejectButton() { reject(); }

private:
    InterfaceServices mServices;
    QLineEdit* mKey;
    QLineEdit* mName;
    QLineEdit* mDescription;
    QLineEdit* mTags;
};
