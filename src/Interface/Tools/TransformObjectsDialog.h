#pragma once
// Translates, rotates and scales elements of the project: "All structured
// objects" together, or one unstructured dense cloud or mesh. The values
// preview on the elements' scene nodes; Apply or OK pushes the commands
// (ObjectTransform) and puts the nodes back at identity; Cancel, or a
// change of the project's dense results, puts them back without a change.
// While shown, a gizmo on the current target moves, turns and scales it as
// the fields do, the view hides control points and distances and their two
// docks are off; hiding restores the view's show state.
#include <vector>

#include <QDialog>
#include <QPointer>
#include <QVector>

#include "Interface/Common/InterfaceServices.h"
#include "Interface/Common/ViewGizmo.h"
#include "InterfaceCore/Transforms/ObjectTransform.h"
#include "Rendering/RenderDocument/RenderDocumentShowState.h"

class CoordinatesWidget;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QPushButton;
class RenderDocument;
class TransformsRenderTool;

namespace Ogre {
class SceneNode;
}

class TransformObjectsDialog : public QDialog {
    Q_OBJECT
public:
    // objectName: the entry selected first (the first entry when none has
    // that text); a given name fixes the dialog's size.
    TransformObjectsDialog(const InterfaceServices& services, const QString& objectName, QWidget* parent = nullptr);
    // The Tools menu's and the lists' entry: a tool window at the bottom
    // right on the named object (empty: the first).
    static void open(const InterfaceServices& services, const QString& objectName, bool closeOnWorkspaceChange);
    ~TransformObjectsDialog() override;

    CoordinatesWidget* translationWidget() const { return mTranslation; }
    CoordinatesWidget* rotationWidget() const { return mRotation; }
    QDoubleSpinBox* scaleBox() const { return mScale; }
    QComboBox* objectBox() const { return mObjects; }
    QPushButton* applyButton() const { return mApply; }
    // The previewed matrix of every target touched so far.
    const std::vector<ObjectTransform::Target>& targets() const { return mTargets; }
    TransformsRenderTool* gizmo() const { return mGizmo.tool(); }

    static QString allStructuredText();

public slots:
    void accept() override;
    void reject() override;

private slots:
    void onObjectChanged();
    void onValueChanged();
    void apply();
    void updateCapabilities();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void setPointDocksEnabled(bool enabled);
    void createGizmo();
    void releaseGizmo();
    // The gizmo's pose from the target's matrix, and back.
    void placeGizmo(const Eigen::Matrix4d& matrix);
    void onGizmoFinished();
    int capabilityBits() const;
    void populate();
    ObjectTransform::Target currentTarget() const;
    ObjectTransform::Target* touched(const ObjectTransform::Target& target);
    Ogre::SceneNode* nodeOf(const ObjectTransform::Target& target) const;
    void preview(const ObjectTransform::Target& target);
    void resetPreview();
    void showValues(const Eigen::Matrix4d& matrix);

    InterfaceServices mServices;
    // The view, which may go before the dialog when the program ends.
    QPointer<RenderDocument> mRender;
    CoordinatesWidget* mTranslation;
    CoordinatesWidget* mRotation;
    QDoubleSpinBox* mScale;
    QComboBox* mObjects;
    QCheckBox* mCapabilities[3];
    QPushButton* mApply;
    std::vector<ObjectTransform::Target> mTargets;
    ViewGizmo mGizmo;
    ObjectTransform::Target mGizmoTarget;
    bool mPlacingGizmo = false;
    RenderDocumentShowState mSavedShowState;
    // The elements the current entry made visible, hidden again when another
    // entry is chosen.
    QVector<WorkspaceObject> mShownForEntry;
    bool mShowStateSaved = false;
};
