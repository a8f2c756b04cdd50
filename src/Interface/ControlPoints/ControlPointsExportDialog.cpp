/*
 * Lets the user pick a folder, a base name and the kinds of record to write, then writes one text
 * file per kind. Each change of a field or box runs updateOk(), which decides whether Ok can be
 * pressed. Ok runs exportFiles(), and the dialog is accepted only if that returns true. pathOf()
 * is the one place where file paths are formed, so the replace question, the writing and the final
 * report name the same files.
 */
#include "Interface/ControlPoints/ControlPointsExportDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "Workspace/ApplicationContext.h"
#include "Workspace/UserPrompts.h"
#include "Workspace/WorkspaceDocument.h"

namespace {

// Each kind needs a suffix of its own, or two files of one export would share a path. Distances
// leaves the switch and takes the last return, so every path returns a string.
const char* suffixOf(ControlPointsTextWriter::Record record)
{
    switch (record) {
    case ControlPointsTextWriter::Record::Observations:
        return "_observations.txt";
    case ControlPointsTextWriter::Record::KnownCoordinates:
        return "_coordinates.txt";
    case ControlPointsTextWriter::Record::Positions:
        return "_positions.txt";
    case ControlPointsTextWriter::Record::Distances:
        break;
    }
    return "_distances.txt";
}

} // namespace

ControlPointsExportDialog::ControlPointsExportDialog(const InterfaceServices& services, QWidget* parent)
    : QDialog(parent), mServices(services), mFolder(new QLineEdit(this)), mName(new QLineEdit(this)),
      mButtons(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this))
{
    setObjectName(QStringLiteral("ControlPointsExportDialog"));
    setWindowTitle(tr("Export Control Points"));
    const WorkspaceDocument& document = mServices.workspaceDocument();
    mFolder->setObjectName(QStringLiteral("Folder"));
    mName->setObjectName(QStringLiteral("Name"));
    mName->setText(QStringLiteral("control_points"));
    const QString project = document.filePath();
    // A project without a file path leaves the folder empty, and Ok stays disabled until one is
    // given.
    if (!project.isEmpty())
        mFolder->setText(QFileInfo(project).absolutePath());

    auto* browse = new QPushButton(tr("Browse..."), this);
    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(mFolder, 1);
    folderRow->addWidget(browse);
    auto* form = new QFormLayout;
    form->addRow(tr("Folder"), folderRow);
    form->addRow(tr("Base name"), mName);

    // Read once here: the boxes do not follow later changes of the document while the dialog is
    // open.
    const bool points = !document.controlPoints().isEmpty();
    const bool distances = !document.distances().isEmpty();
    const std::pair<Record, QString> kinds[] = {
        {Record::Observations, tr("2-D measurements in the photos")},
        {Record::KnownCoordinates, tr("Known coordinates")},
        {Record::Positions, tr("Computed positions")},
        {Record::Distances, tr("Control distances")},
    };
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    for (const auto& [record, text] : kinds) {
        auto* box = new QCheckBox(text, this);
        // The object name comes from the suffix without its underscore and extension:
        // "_observations.txt" gives "observations". Changing a suffix therefore renames the box
        // too.
        box->setObjectName(QString::fromLatin1(suffixOf(record) + 1).section('.', 0, 0));
        const bool available = record == Record::Distances ? distances : points;
        box->setEnabled(available);
        // With points but no distances, the observations and known coordinates start checked, the
        // computed positions start unchecked but can be chosen, and the distances are disabled.
        box->setChecked(available && record != Record::Positions);
        mBoxes.insert(record, box);
        layout->addWidget(box);
        connect(box, &QCheckBox::toggled, this, &ControlPointsExportDialog::updateOk);
    }
    layout->addWidget(mButtons);
    connect(browse, &QPushButton::clicked, this, &ControlPointsExportDialog::chooseFolder);
    connect(mFolder, &QLineEdit::textChanged, this, &ControlPointsExportDialog::updateOk);
    connect(mName, &QLineEdit::textChanged, this, &ControlPointsExportDialog::updateOk);
    connect(mButtons, &QDialogButtonBox::accepted, this, [this] {
        if (exportFiles())
            accept();
    });
    connect(mButtons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    updateOk();
}

QString ControlPointsExportDialog::pathOf(Record record) const
{
    // Both fields are trimmed, as in updateOk(). Folder "out" and name "control_points" give
    // "out/control_points_observations.txt" for the observations.
    return QDir(mFolder->text().trimmed()).filePath(mName->text().trimmed() + QLatin1String(suffixOf(record)));
}

void ControlPointsExportDialog::chooseFolder()
{
    const QString folder = mServices.context().prompts().chooseFolder(tr("Export Control Points"), mFolder->text());
    // An empty answer keeps the folder as it was. A new one reaches updateOk() through
    // textChanged.
    if (!folder.isEmpty())
        mFolder->setText(folder);
}

void ControlPointsExportDialog::updateOk()
{
    bool any = false;
    for (const QCheckBox* box : mBoxes)
        any = any || (box->isEnabled() && box->isChecked());
    const QString name = mName->text().trimmed();
    // A slash in the name would make filePath() lead to another folder than the one shown.
    const bool named = !name.isEmpty() && !name.contains('/');
    mButtons->button(QDialogButtonBox::Ok)->setEnabled(any && named && !mFolder->text().trimmed().isEmpty());
}

bool ControlPointsExportDialog::exportFiles()
{
    QList<Record> records;
    // The map iterates in key order, so files are written and reported in the order of the Record
    // values, not in the order the boxes were checked.
    for (auto it = mBoxes.cbegin(); it != mBoxes.cend(); ++it)
        if (it.value()->isEnabled() && it.value()->isChecked())
            records << it.key();
    if (records.isEmpty())
        return false;
    const QDir folder(mFolder->text().trimmed());
    // The folder must exist already; it is not created. updateOk() tests only that the field has
    // text, so a mistyped folder is first noticed here.
    if (!folder.exists()) {
        mServices.showErrorMessageBox(tr("The folder %1 does not exist.").arg(folder.path()), this);
        return false;
    }
    // All files in the way are gathered for one question, asked before the first write. Any answer
    // but Yes leaves them untouched.
    QStringList existing;
    for (Record record : records)
        if (QFileInfo::exists(pathOf(record)))
            existing << QDir::toNativeSeparators(pathOf(record));
    if (!existing.isEmpty() &&
        mServices.showQuestionMessageBox(this, tr("Replace the files that are already there?"),
                                         existing.join('\n'), QMessageBox::Yes | QMessageBox::No) !=
            QMessageBox::Yes)
        return false;

    const ControlPointsTextWriter writer(mServices.workspaceDocument());
    QStringList errors;
    QStringList written;
    for (Record record : records) {
        // An empty string means success, otherwise it is the error to show. A failure does not
        // stop the loop: if the second of three files fails, the other two are still attempted.
        const QString error = writer.writeFile(record, pathOf(record));
        if (error.isEmpty())
            written << QDir::toNativeSeparators(pathOf(record));
        else
            errors << error;
    }
    if (!errors.isEmpty()) {
        QString text = tr("The control points could not be exported.") + "\n\n" + errors.join('\n');
        // Files written before or after a failure stay on disk, so they are listed with the
        // errors. A second attempt will find them and ask about replacing them.
        if (!written.isEmpty())
            text += "\n\n" + tr("Written:") + "\n" + written.join('\n');
        mServices.showErrorMessageBox(text, this);
        return false;
    }
    mServices.showInfoMessageBox(tr("Control points exported:") + "\n" + written.join('\n'), this);
    return true;
}
