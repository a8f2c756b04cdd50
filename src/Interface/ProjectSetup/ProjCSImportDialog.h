#pragma once
// Entry of the user's own projected coordinate system as well-known text
// (ESRI or any form PROJ reads) or "EPSG:<code>": OK is on only while the
// text is a supported system PROJ converts, and a line under the editor
// says why not; accepting stores the text as Application/CustomPCS (one
// such system: a new one replaces it).
#include <QDialog>

#include "Output/WktParser.h"

class ApplicationContext;
class QDialogButtonBox;
class QLabel;
class QPlainTextEdit;

class ProjCSImportDialog : public QDialog {
    Q_OBJECT
public:
    explicit ProjCSImportDialog(const ApplicationContext& context, QWidget* parent = nullptr,
                                Qt::WindowFlags flags = Qt::WindowFlags());

    QPlainTextEdit* editor() const { return mEditor; }
    QDialogButtonBox* buttons() const { return mButtons; }
    QLabel* reason() const { return mReason; }
    const WktParser& system() const { return mSystem; }

public slots:
    void accept() override;

private:
    const ApplicationContext& mContext;
    WktParser mSystem;
    bool mConvertible = false;
    QPlainTextEdit* mEditor;
    QLabel* mReason;
    QDialogButtonBox* mButtons;
};
