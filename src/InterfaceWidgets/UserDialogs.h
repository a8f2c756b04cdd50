#pragma once
// The modal questions the batch dialogs ask: the main window's warning box
// and the file and folder dialogs. The application's instance shows Qt's
// dialogs; tests install one that records and answers.
#include <QString>
#include <QStringList>

class QWidget;

class UserDialogs {
public:
    virtual ~UserDialogs() = default;
    virtual void showWarningMessageBox(const QString& text, QWidget* parent);
    virtual QStringList getOpenFileNames(QWidget* parent, const QString& caption, const QString& folder,
                                         const QString& filter);
    virtual QString getSaveFileName(QWidget* parent, const QString& caption, const QString& folder,
                                    const QString& filter);
    virtual QString getExistingDirectory(QWidget* parent, const QString& caption, const QString& folder);
    // Runs a modal dialog; true when it was accepted.
    virtual bool exec(class QDialog& dialog);

    // Never null: Qt's dialogs when none was installed.
    static UserDialogs& instance();
    static void setInstance(UserDialogs* dialogs);
};
