#pragma once
// Entry of the user's own projected coordinate system as ESRI well-known
// text: OK is on only while the text parses into a supported system;
// accepting stores the text as Application/CustomPCS (one such system: a
// new one replaces it).
#include <QDialog>

#include "Output/WktParser.h"

class ApplicationContext;
class QDialogButtonBox;
class QPlainTextEdit;

class ProjCSImportDialog : public QDialog {
    Q_OBJECT
public:
    explicit ProjCSImportDialog(const ApplicationContext& context, QWidget* parent = nullptr,
                                Qt::WindowFlags flags = Qt::WindowFlags());

    QPlainTextEdit* editor() const { return mEditor; }
    QDialogButtonBox* buttons() const { return mButtons; }
    const WktParser& system() const { return mSystem; }

public slots:
    void accept() override;

private:
    const ApplicationContext& mContext;
    WktParser mSystem;
    QPlainTextEdit* mEditor;
    QDialogButtonBox* mButtons;
};
