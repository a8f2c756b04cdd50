/*
 * Turns a pair of chosen names into a distance estimate, a registration and finally one undoable
 * batch of moves. The functions keep no state: choices and results travel in the wizard's shared
 * record, points in matrices with one point per column. For the move, movedElements resolves
 * names, computeMoved prepares the copies, and makeCommand walks the same names again to pair each
 * with its copy. These three depend on one common order, moving object first and then the
 * followers, with the group left out of the copies. The text functions format the record and the
 * statistics for the pages.
 */
#include "Interface/Registration/ReraRoraICPRegistration.h"

#include <cmath>
#include <optional>

#include "Commands/BatchCommand.h"
#include "Commands/TransformWorkspaceObjectCommand.h"
#include "Commands/WorldTransformationCommand.h"
#include "Interface/Registration/ReraRoraICPPairings.h"
#include "VeskCore/Math/MathUtils.h"
#include "VeskCore/ProgressBar.h"
#include "VeskCore/ProgressScope.h"
#include "VeskCore/NanoFlann/NanoFlannEigen.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"

// Builds a search tree over the reference and asks it for the one nearest neighbour of each moving
// point. The median keeps a few far points from stretching the estimate: squared distances 1, 4
// and 100 have the median 4, which gives 2.
double ReraRoraICPRegistration::estimateMaxDistance(const Eigen::MatrixXd& moving, const Eigen::MatrixXd& reference)
{
    // The tree and the query vector are fixed to three dimensions, so other row counts must not
    // get past this line.
    if (moving.rows() != 3 || reference.rows() != 3 || moving.cols() == 0 || reference.cols() == 0)
        return 0.0;
    const VeskCore::NFKdTree<double, 3> tree(reference, 10);
    std::vector<double> squared;
    squared.reserve(static_cast<std::size_t>(moving.cols()));
    std::vector<double> distance(1);
    std::vector<std::size_t> index(1);
    for (Eigen::Index i = 0; i < moving.cols(); ++i) {
        const Eigen::Vector3d query = moving.col(i);
        // A query that finds no neighbour adds nothing, so the median covers found pairs alone.
        if (VeskCore::computeKNN(tree, query.data(), distance, index, 1, 0.0f, true) == 1)
            squared.push_back(distance[0]);
    }
    // The search reports squared distances; the root is taken once, after the median, and brings
    // the result back to the points' unit.
    return std::sqrt(VeskCore::median(squared));
}

// Translates the wizard's record into the options of IcpPairwise. The sampling limit is not handed
// on here, so a caller that wants fewer points must pass smaller matrices.
ReraRoraICPRegistration::Outcome ReraRoraICPRegistration::registerPoints(const Eigen::MatrixXd& moving,
                                                                          const Eigen::MatrixXd& reference,
                                                                          const ReraRoraICPWizardSharedData& p)
{
    IcpPairwise::Options options;
    options.iterations = p.maxIterations;
    options.scale = p.scaleAdjustment;
    options.maxDistance = p.maxDistance;
    options.relativeError = p.relativeError;
    return IcpPairwise::registerPoints(moving, reference, options);
}

// The group has no single element to copy, so it is skipped here and handled by makeCommand.
// Moving A with followers group and B gives the elements A, B.
QVector<WorkspaceObject> ReraRoraICPRegistration::movedElements(const WorkspaceDocument& document,
                                                                const ReraRoraICPWizardSharedData& data)
{
    const QString group = ReraRoraICPPairings::allStructuredObjects();
    QStringList names{data.movingObjectName};
    names += data.followingObjects;
    QVector<WorkspaceObject> elements;
    for (const QString& name : names) {
        if (name == group)
            continue;
        // A name that finds nothing keeps its place, as a null element.
        elements.append(findObjectByName(document, name));
    }
    return elements;
}

// Returns exactly one entry for each element, in the same order, because makeCommand finds the
// copies by position.
ReraRoraICPRegistration::MovedCopies ReraRoraICPRegistration::computeMoved(const QVector<WorkspaceObject>& elements,
                                                                           const Eigen::Matrix4d& transformation,
                                                                           VeskCore::ProgressBar* progress)
{
    const QString text = QCoreApplication::translate("QCoreApplication", "Applying transformation...");
    MovedCopies moved;
    for (const WorkspaceObject& object : elements) {
        // A null element gets an empty result instead of being dropped; otherwise each later copy
        // would be applied to the wrong name.
        if (object.isNull()) {
            moved.emplace_back(object, TransformWorkspaceObjectCommand::Result());
            continue;
        }
        // The optional opens a progress scope only when there is a display, and closes it at the
        // end of each turn, so every object has its own.
        std::optional<VeskCore::ProgressScope> shown;
        if (progress)
            shown.emplace(*progress, text.toStdString());
        moved.emplace_back(object, TransformWorkspaceObjectCommand::compute(object, transformation));
    }
    return moved;
}

// Expects copies computed from the same names and the same transformation as in the record. For
// moving A with followers group and B, A takes moved[0], the group adds a world transformation
// without using up a copy, and B takes moved[1].
BatchCommand* ReraRoraICPRegistration::makeCommand(const ReraRoraICPWizardSharedData& data, const MovedCopies& moved)
{
    auto* batch = new BatchCommand(tr("Apply ICP transformations"), false);
    const QString group = ReraRoraICPPairings::allStructuredObjects();
    QStringList names{data.movingObjectName};
    names += data.followingObjects;
    std::size_t next = 0;
    for (const QString& name : names) {
        if (name == group) {
            // The registration's scale is the reciprocal of the matrix's, the
            // factor the command takes.
            batch->addCommand(new WorldTransformationCommand(tr("ICP Transform"), data.transformation, data.scale,
                                                             WorldTransformationCommand::Compensate, true));
            continue;
        }
        // Ends the walk when the copies run out, so a list shorter than the names is never read
        // past its end.
        if (next >= moved.size())
            break;
        const auto& entry = moved[next++];
        // A null entry has used up its position but adds no command.
        if (!entry.first.isNull())
            batch->addCommand(new TransformWorkspaceObjectCommand(entry.first, data.transformation, entry.second));
    }
    return batch;
}

BatchCommand* ReraRoraICPRegistration::makeCommand(const WorkspaceDocument& document,
                                                  const ReraRoraICPWizardSharedData& data)
{
    // Resolves, computes and builds in one go on the calling thread, without a progress display.
    return makeCommand(data, computeMoved(movedElements(document, data), data.transformation, nullptr));
}

QString ReraRoraICPRegistration::summaryText(const ReraRoraICPWizardSharedData& data)
{
    // Both names are filled in by one call of arg, so a name that itself contains "%2" is not
    // replaced again.
    QString text = tr("%1 will move to %2").arg(data.movingObjectName, data.referenceObjectName) + "\n" +
                   tr("The following objects will follow the moving object:") + "\n";
    for (const QString& name : data.followingObjects)
        text += name + "\n";
    return text;
}

QString ReraRoraICPRegistration::reportHtml(const ReraRoraICPWizardSharedData& data, const QString& unit,
                                            const Residuals& residuals)
{
    // The names and the unit are escaped because the page reads this as HTML. QString::number
    // writes at most six significant digits: 0.0012345678 appears as 0.00123457.
    return QString("<div style=\"text-align: center\"><b>%1</b></div><br>").arg(tr("Summary:")) +
           QString("%1 - %2 ---> <i>%3 %4</i>: <b>%5</b> - <i>%6</i>: <b>%7</b><br>")
               .arg(data.movingObjectName.toHtmlEscaped(), data.referenceObjectName.toHtmlEscaped(), tr("error"),
                    unitSuffix(unit).toHtmlEscaped(), QString::number(residuals.median), tr("variance"),
                    QString::number(residuals.variance));
}

QString ReraRoraICPRegistration::failureHtml(const ReraRoraICPWizardSharedData& data)
{
    // The failure reason is escaped as well, so a "<" in it shows as a character and does not
    // start a tag.
    return QString("<div style=\"text-align: center\"><b>%1</b></div><br>").arg(tr("Registration failed")) +
           QString("%1 - %2: %3<br>%4<br>")
               .arg(data.movingObjectName.toHtmlEscaped(), data.referenceObjectName.toHtmlEscaped(),
                    data.failureReason.toHtmlEscaped(), tr("No object was moved."));
}
