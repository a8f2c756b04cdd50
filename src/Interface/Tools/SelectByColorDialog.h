#pragma once
// Selects the points of the visible dense clouds whose colour lies within
// a tolerance of a reference colour, chosen in a colour dialog or picked
// from the 3-D view. The selection is recomputed when the colour, the
// tolerance (slider 1 to 100, tracking off) or the dense clouds'
// visibility changes. OK keeps the selection; Cancel (Escape, closing)
// gives back the selection and the visibility from before the dialog.
#include <QDialog>

#include "Interface/Common/SelectionToolContext.h"

class QColorDialog;
class QDialogButtonBox;
class SelectionToolSnapshot;
class QLabel;
class QPushButton;
class QSlider;
struct PickingRay;

class SelectByColorDialog : public QDialog {
    Q_OBJECT
public:
    SelectByColorDialog(const SelectionToolContext& context, QWidget* parent = nullptr);
    ~SelectByColorDialog() override;

    QColorDialog* colorDialog() const { return mColorDialog; }
    QSlider* thresholdSlider() const { return mSlider; }
    QLabel* countLabel() const { return mCount; }
    QLabel* thresholdLabel() const { return mThresholdLabel; }
    QPushButton* colorButton() const { return mColorButton; }
    QPushButton* pickButton() const { return mPickButton; }
    QPushButton* clearButton() const { return mClearButton; }
    QDialogButtonBox* buttons() const { return mButtons; }
    // The colour of the visible dense point nearest to the ray's origin
    // within 0.1 of it, else 0.2, becomes the reference; true when one was.
    bool pickColor(const PickingRay& ray);

public slots:
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private slots:
    void onSelectColorButtonClicked();
    void onPickColorButtonClicked();
    void onColorDialogCurrentColorChanged(const QColor& color);
    void onThresholdSliderValueChanged(int value);
    void onVisibilityChanged(unsigned groups);
    void onClearSelectionButtonClicked();

private:
    void updateSelection();

    SelectionToolContext mContext;
    QPushButton* mColorButton;
    QPushButton* mPickButton;
    QPushButton* mClearButton;
    QSlider* mSlider;
    QLabel* mThresholdLabel;
    QLabel* mCount;
    QColorDialog* mColorDialog;
    QDialogButtonBox* mButtons;
    SelectionToolSnapshot* mBefore;
};
