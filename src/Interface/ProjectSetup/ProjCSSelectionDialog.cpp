/*
 * Lets the user pick a projected coordinate system from a searchable list and shows the details of
 * the current one. The list view works on a filter proxy over ProjCSTableModel, so an index from
 * the view must be mapped to the source before the model is asked for its record. A change of the
 * current row drives both the details and the OK button. An import clears the search, reloads the
 * model, selects its last row and closes the dialog as accepted.
 */
#include "Interface/ProjectSetup/ProjCSSelectionDialog.h"

#include <cstdio>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QSplitter>
#include <QTextEdit>
#include <QVBoxLayout>

#include "Interface/Common/DialogRunner.h"
#include "Interface/ProjectSetup/ProjCSImportDialog.h"
#include "Interface/ProjectSetup/ProjCSTableModel.h"
#include "Output/WktParser.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/UserPrompts.h"

namespace {

// "label: value\n", the label's underscores shown as blanks.
QString projCSDetailLine(const QString& label, const QString& value)
{
    // Only the label loses its underscores: "False_Easting" with "500000.000000" gives "False
    // Easting: 500000.000000". Both values go into one arg call, so a percent sign in the label is
    // not taken for a placeholder.
    return QStringLiteral("%1: %2\n").arg(QString(label).replace('_', ' '), value);
}

// Six decimals whatever the size: 0.9996 becomes "0.999600" and 298.257223563 becomes
// "298.257224". snprintf cuts a longer number to what the buffer holds.
QString projCSNumber(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%f", value);
    return QString::fromLatin1(text);
}

} // namespace

ProjCSSelectionDialog::ProjCSSelectionDialog(const ApplicationContext& context, QWidget* parent)
    : QDialog(parent), mContext(context)
{
    setObjectName("ProjCSSelectionDialog");
    mModel = new ProjCSTableModel(context, this);
    mProxy = new QSortFilterProxyModel(this);
    mProxy->setSourceModel(mModel);
    mProxy->setSortCaseSensitivity(Qt::CaseSensitive);
    mProxy->setFilterCaseSensitivity(Qt::CaseInsensitive);
    // The search looks at the text of the first column, the one the list view shows by default.
    mProxy->setFilterKeyColumn(0);
    mProxy->setFilterRole(Qt::DisplayRole);

    mSearch = new QLineEdit(this);
    mSearch->setPlaceholderText(tr("Search..."));
    mCaseSensitive = new QCheckBox(tr("Case Sensitive"), this);
    mList = new QListView(this);
    mList->setModel(mProxy);
    mList->setSelectionMode(QAbstractItemView::SingleSelection);
    mList->setSelectionBehavior(QAbstractItemView::SelectRows);
    mList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    mDetails = new QTextEdit(this);
    mDetails->setReadOnly(true);
    mImport = new QPushButton(tr("Import"), this);
    mButtons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // Stays off until onCurrentChanged finds a record for the current row.
    mButtons->button(QDialogButtonBox::Ok)->setEnabled(false);

    auto* upper = new QWidget(this);
    auto* upperLayout = new QVBoxLayout(upper);
    upperLayout->setContentsMargins(0, 0, 0, 0);
    auto* searchRow = new QHBoxLayout;
    searchRow->addWidget(mSearch);
    searchRow->addWidget(mCaseSensitive);
    upperLayout->addLayout(searchRow);
    upperLayout->addWidget(mList);
    auto* splitter = new QSplitter(Qt::Vertical, this);
    splitter->addWidget(upper);
    splitter->addWidget(mDetails);
    // Only the upper part has a stretch factor, so extra height goes to the list rather than to
    // the details.
    splitter->setStretchFactor(0, 70);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(splitter);
    layout->addWidget(mImport);
    layout->addWidget(mButtons, 0, Qt::AlignRight);

    connect(mSearch, &QLineEdit::textChanged, this, &ProjCSSelectionDialog::onSearchTextChanged);
    // The proxy keeps the case rule apart from the search text, so toggling filters the list again
    // with the text already typed.
    connect(mCaseSensitive, &QCheckBox::toggled, this, [this](bool checked) {
        mProxy->setFilterCaseSensitivity(checked ? Qt::CaseSensitive : Qt::CaseInsensitive);
    });
    connect(mList->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &ProjCSSelectionDialog::onCurrentChanged);
    connect(mImport, &QPushButton::clicked, this, &ProjCSSelectionDialog::onImportClicked);
    connect(mButtons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(mButtons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

// Without a current row it falls back to the first row of the source model, whatever the filter
// hides. A non-null result therefore does not prove that the user chose something;
// onCurrentChanged checks the index first for that reason.
const WktParser* ProjCSSelectionDialog::selectedProjCS() const
{
    const QModelIndex current = mList->currentIndex();
    if (current.isValid())
        return mModel->record(mProxy->mapToSource(current));
    return mModel->record(mModel->index(0, 0));
}

// Matched literally anywhere in the name, so brackets and dots are no pattern: "zone 3" keeps
// "zone 32N" but not "zone 13N". An empty text shows all rows again.
void ProjCSSelectionDialog::onSearchTextChanged(QString text) { mProxy->setFilterFixedString(text); }

QString ProjCSSelectionDialog::detailsText(const WktParser& system)
{
    const auto text = [](const std::string& value) { return QString::fromStdString(value); };
    QString details;
    details += projCSDetailLine(tr("Projected Coordinates System"), text(system.name()));
    // A code of 0 means there is none to show, and the line is left out.
    if (system.epsgCode())
        details += projCSDetailLine(tr("EPSG Code"), QString::number(system.epsgCode()));
    details += projCSDetailLine(tr("Projected Method"), text(system.projection()));
    for (const auto& [name, value] : system.parameters())
        details += projCSDetailLine("  " + text(name), projCSNumber(value));
    const WktParser::Spheroid& spheroid = system.geographicSystem().datum().spheroid();
    details += projCSDetailLine(tr("Spheroid"), text(spheroid.name()));
    details += projCSDetailLine(tr("  Inverse Flattening"), projCSNumber(spheroid.inverseFlattening()));
    details += projCSDetailLine(tr("  Semi Major Axis"), projCSNumber(spheroid.semiMajorAxis()));
    details += projCSDetailLine(tr("Geographics Coordinate System"), text(system.geographicSystem().name()));
    details += projCSDetailLine(tr("Geodetic Datum"), text(system.geographicSystem().datum().name()));
    details += projCSDetailLine(tr("Prime Meridian"), text(system.geographicSystem().primeMeridianName()));
    // Names only the first unit; without units the label stands with an empty value.
    details += projCSDetailLine(tr("Linear Units"),
                                system.units().empty() ? QString() : text(system.units().begin()->first));
    return details;
}

// The selection model has already moved its current index when it signals, so selectedProjCS reads
// the new row. An invalid index empties the details and turns OK off.
void ProjCSSelectionDialog::onCurrentChanged(QModelIndex current, QModelIndex)
{
    const WktParser* system = current.isValid() ? selectedProjCS() : nullptr;
    mButtons->button(QDialogButtonBox::Ok)->setEnabled(system != nullptr);
    // Set as plain text, so that characters such as angle brackets in a name are shown and not
    // read as markup.
    mDetails->setPlainText(system ? detailsText(*system) : QString());
}

// A cancelled import leaves the search, the selection and the dialog as they were.
void ProjCSSelectionDialog::onImportClicked()
{
    ProjCSImportDialog import(mContext, this);
    if (!DialogRunner::run(mContext, import))
        return;
    // The filter must be off before the new row is selected: mapFromSource returns an invalid
    // index for a row the proxy hides, and nothing would become current.
    mProxy->setFilterFixedString(QString());
    mSearch->clear();
    // Runs after the import dialog has stored its text on accepting.
    mModel->reload();
    // The index is one of the source model, hence the mapping; an empty model has no last row to
    // select.
    if (mModel->rowCount() > 0)
        mList->setCurrentIndex(mProxy->mapFromSource(mModel->index(mModel->rowCount() - 1, 0)));
    // The import counts as the choice, so the user need not press OK as well; the caller then gets
    // the row just selected from selectedProjCS.
    accept();
}
