#pragma once
// Cross-sections along a track of the project's control points: count
// equally spaced planes perpendicular to each segment and one at the last
// point, all of one width, height and depth, previewed as a ghost and cut
// on OK (a dense cloud opens the drawing window, a mesh is cut at once).
#include <vector>

#include <QDialog>
#include <QPointer>
#include <QVector>

#include "Interface/Common/InterfaceServices.h"
#include "Interface/Common/SectionsGhost.h"
#include "Output/SectionPlane.h"
#include "Workspace/WorkspaceControlPoint.h"

class QComboBox;
class QDialogButtonBox;
class QDoubleSpinBox;
class QListWidget;
class QPushButton;
class QSpinBox;
class RenderDocument;
class SelectionToolSnapshot;
class SectionsRenderObject;

class TrackSectionsDialog : public QDialog {
    Q_OBJECT
public:
    TrackSectionsDialog(const InterfaceServices& services, QWidget* parent);
    // The Tools menu's entry: a tool window at the bottom right.
    static void open(const InterfaceServices& services, bool closeOnWorkspaceChange);
    ~TrackSectionsDialog() override;

    // "name @ ( x y z )", three decimals.
    static QString controlPointLabel(const WorkspaceControlPoint& point);

    const QVector<WorkspaceControlPointPtr>& track() const { return mTrack; }
    const std::vector<SectionPlane>& trackSections() const { return mTrackSections; }
    QListWidget* list() const { return mList; }
    enum class Button { AddAll, RemoveAll, Add, Remove, MoveUp, MoveDown };
    QPushButton* button(Button which) const { return mButtons.value(int(which)); }
    QPushButton* okButton() const;
    QSpinBox* countBox() const { return mCount; }
    QDoubleSpinBox* widthBox() const { return mWidth; }
    QDoubleSpinBox* heightBox() const { return mHeight; }
    QDoubleSpinBox* depthBox() const { return mDepth; }
    QComboBox* targetBox() const { return mTarget; }
    SectionsRenderObject* ghost() const { return mGhost.object(); }

signals:
    void trackChanged();

public slots:
    void accept() override;
    // Gives back the visibility (and selection) the dialog found.
    void reject() override;
    void onAddAllClicked();
    void onRemoveAllClicked();
    void onAddClicked();
    void onRemoveClicked();
    void onMoveUpClicked();
    void onMoveDownClicked();
    void onCurrentRowChanged(int row);
    void onTargetObjectChanged(int index);
    void updateTrack();
    void updateGhost();
    void updateButtons();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void onTrackChanged();
    void moveRow(int offset);

    InterfaceServices mServices;
    SelectionToolSnapshot* mBefore;
    // Null once the view is gone (its ghosts went with it).
    QPointer<RenderDocument> mRender;
    QVector<WorkspaceControlPointPtr> mTrack;
    std::vector<SectionPlane> mTrackSections;
    QListWidget* mList;
    QList<QPushButton*> mButtons;
    QSpinBox* mCount;
    QDoubleSpinBox* mWidth;
    QDoubleSpinBox* mHeight;
    QDoubleSpinBox* mDepth;
    QComboBox* mTarget;
    QDialogButtonBox* mBox;
    SectionsGhost mGhost;
};
