#pragma once
// Selective hole filling: the chosen mesh's holes are found and a fill is
// computed for each when the mesh is chosen (on a worker); the user picks
// one hole by its number or the last n holes of the list, sees their
// outlines and fills as a ghost in the 3-D view, and Fill Selected appends
// the picked fills to the mesh's triangles in one undo step. Any change of
// the project closes the dialog.
#include <vector>

#include <Eigen/Core>

#include "Interface/Options/FilterMeshBaseDialog.h"

class FillHolesRenderObject;
class QCheckBox;
class QGroupBox;
class QSlider;

class FilterMeshFillHolesFastDialog : public FilterMeshBaseDialog {
    Q_OBJECT
public:
    // The Tools menu's entry: a tool window on no preselected element.
    static void open(const InterfaceServices& services, bool closeOnWorkspaceChange);
    using IndexColumn = Eigen::Matrix<std::uint32_t, Eigen::Dynamic, 1>;

    FilterMeshFillHolesFastDialog(const InterfaceServices& services, int meshIndex, QWidget* parent = nullptr);
    ~FilterMeshFillHolesFastDialog() override;

    QGroupBox* numberGroup() const { return mNumberGroup; }
    QGroupBox* sizeGroup() const { return mSizeGroup; }
    QSlider* slider() const { return mSlider; }
    QComboBox* holeList() const { return mHoleList; }
    QCheckBox* avoidCheckBox() const { return mAvoidCheck; }
    // Null without a 3-D view, and while hidden.
    FillHolesRenderObject* ghost() const { return mGhost; }
    // The holes Fill Selected closes, in the order their fills are appended.
    std::vector<int> selectedHoles() const;
    int numberOfHoles() const { return int(mHoleOutlines.size()); }
    // The previewed fill: three indices per triangle.
    const IndexColumn& previewIndices() const { return mPreviewIndices; }

protected:
    bool applyFilter(VeskCore::Pointer0<VeskBramor::StereoMesh> mesh, VeskCore::ProgressBar* progress) override;
    void takeParameters(const WorkspaceStereoMeshPtr& element) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

protected slots:
    void onMeshChanged(int index);
    void onHoleChanged(int hole);

private slots:
    void selectByNumber(bool on);
    void selectBySize(bool on);
    void onHoleSizeChanged();
    void avoidIntersectionsToggled(bool on);

private:
    void findHoles(const VeskCore::Pointer0<VeskBramor::StereoMesh>& mesh, bool avoid);
    void updatePreview(const std::vector<int>& holes);
    void updateApplyButton();

    QGroupBox* mNumberGroup;
    QGroupBox* mSizeGroup;
    QSlider* mSlider;
    QComboBox* mHoleList;
    QCheckBox* mAvoidCheck;
    FillHolesRenderObject* mGhost = nullptr;
    int mCurrentMesh;
    // Per hole: its boundary loop in project coordinates, and the indices
    // (three per triangle) of the triangles that close it.
    std::vector<Eigen::Matrix3Xd> mHoleOutlines;
    std::vector<IndexColumn> mHoleFills;
    // The searched mesh's triangles, three indices each.
    IndexColumn mMeshTriangles;
    IndexColumn mPreviewIndices;
    std::vector<int> mApplyHoles;
};
