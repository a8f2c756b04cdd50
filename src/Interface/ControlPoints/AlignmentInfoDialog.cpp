/*
 * Displays the alignment report stored as a property of the project's first point cloud and lets
 * the user copy it or write it to a file. The constructor reads the report once through
 * alignmentInfo() and fills the view; copying and plain-text saving then take their text from the
 * view, while HTML saving reads the stored report again. File choice and error messages go through
 * the context's prompts.
 */
#include "Interface/ControlPoints/AlignmentInfoDialog.h"

#include "Interface/Common/ModalOpen.h"

#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QFile>
#include <QTextBrowser>
#include <QVBoxLayout>

#include "Commands/SetGeoreferenceRecordCommand.h"
#include "VeskCore/InputOutput/AtomicOutputFile.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/UserPrompts.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspacePointCloud.h"

AlignmentInfoDialog::AlignmentInfoDialog(const InterfaceServices& services, QWidget* parent)
    : QDialog(parent), mServices(services), mView(new QTextBrowser(this))
{
    setObjectName(QStringLiteral("AlignmentInfoDialog"));
    setWindowTitle(tr("Alignment information"));
    resize(560, 420);
    const QString info = alignmentInfo(services.workspaceDocument());
    if (info.isEmpty())
        mView->setPlainText(tr("No alignment info available"));
    else
        mView->setHtml(info);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, Qt::Horizontal, this);
    // ActionRole buttons emit neither accepted nor rejected, so copying and saving leave the
    // dialog open. Close has the reject role and ends it.
    QPushButton* copy = buttons->addButton(tr("Copy to clipboard"), QDialogButtonBox::ActionRole);
    copy->setObjectName(QStringLiteral("CopyToClipboard"));
    QPushButton* save = buttons->addButton(tr("Save to file"), QDialogButtonBox::ActionRole);
    save->setObjectName(QStringLiteral("SaveToFile"));
    // Without a report the view holds just the placeholder sentence, which must not be copied or
    // saved as if it were one.
    copy->setEnabled(!info.isEmpty());
    save->setEnabled(!info.isEmpty());
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(mView);
    layout->addWidget(buttons);
    connect(copy, &QPushButton::clicked, this, &AlignmentInfoDialog::copyToClipboard);
    connect(save, &QPushButton::clicked, this, &AlignmentInfoDialog::saveToFile);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

// Looks at the first cloud alone, even when the project has several. A project without clouds
// gives an empty string, which the constructor turns into the placeholder and disabled buttons.
QString AlignmentInfoDialog::alignmentInfo(const WorkspaceDocument& document)
{
    const QVector<WorkspacePointCloudPtr> clouds = document.pointClouds();
    if (clouds.isEmpty())
        return {};
    return QString::fromStdString(clouds.first()->getProperty(SetGeoreferenceRecordCommand::kAlignmentInfoKey));
}

void AlignmentInfoDialog::copyToClipboard() { QApplication::clipboard()->setText(mView->toPlainText()); }

void AlignmentInfoDialog::saveToFile()
{
    const QString path = mServices.context().prompts().chooseSaveFile(
        tr("Save alignment information"), QString(), tr("Text files (*.txt);;HTML files (*.html *.htm)"));
    // An empty path means no file was chosen, and nothing is written.
    if (path.isEmpty())
        return;
    // The name's ending picks the format, in either case: "report.HTM" is written as HTML,
    // "report.txt" and "report" as plain text.
    const bool html = path.endsWith(QStringLiteral(".html"), Qt::CaseInsensitive) ||
                      path.endsWith(QStringLiteral(".htm"), Qt::CaseInsensitive);
    // HTML comes from the stored property rather than from the view, because QTextBrowser would
    // hand back its own rewritten markup. Both forms are written as UTF-8.
    const QByteArray bytes = (html ? alignmentInfo(mServices.workspaceDocument()) : mView->toPlainText()).toUtf8();
    std::string reason;
    if (!VeskCore::AtomicOutputFile::writeFile(QFile::encodeName(path).toStdString(), bytes.constData(),
                                               std::size_t(bytes.size()), &reason))
        mServices.context().prompts().showError(
            tr("Cannot write %1: %2").arg(path, QString::fromStdString(reason)));
}

void AlignmentInfoDialog::open(const InterfaceServices& services)
{
    runModalOn<AlignmentInfoDialog>(services);
}
