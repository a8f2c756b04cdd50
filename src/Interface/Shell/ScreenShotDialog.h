#pragma once
// Saves a picture of the 3-D view as an image file: a pixel size, kept at
// the view's aspect ratio on request, an optional transparent background
// and a quality for lossy formats. Ok checks that the graphics adapter
// renders the size, asks for the file (through the prompts), renders the
// active viewport off screen at exactly that size and writes the image;
// the file's folder is remembered under Directories/Screenshot. A size the
// adapter cannot render or a failed write is reported and the dialog
// stays open. The rules are ScreenShotRules.
#include <QDialog>
#include <QPointer>

class MainWindow;
class QCheckBox;
class QSlider;
class QSpinBox;
class RenderDocument;
class ScreenShotRules;

class ScreenShotDialog : public QDialog {
    Q_OBJECT
public:
    // Over the render document the main window's 3-D view shows.
    explicit ScreenShotDialog(MainWindow* parent);
    ~ScreenShotDialog() override;

    QSpinBox* widthBox() const { return mWidth; }
    QSpinBox* heightBox() const { return mHeight; }
    QCheckBox* keepAspectRatioBox() const { return mKeepAspectRatio; }
    QCheckBox* transparentBox() const { return mTransparent; }
    QSlider* qualitySlider() const { return mQuality; }

private slots:
    void accept() override;
    void widthChanged(int referenceValue);
    void heightChanged(int referenceValue);
    void keepAspectRatioClicked();

private:
    // The box's value with its signals blocked.
    static void setQuietly(QSpinBox* box, int value);

    MainWindow* mWindow;
    QPointer<RenderDocument> mRender;
    ScreenShotRules* mRules;
    QSpinBox* mWidth;
    QSpinBox* mHeight;
    QCheckBox* mKeepAspectRatio;
    QCheckBox* mTransparent;
    QSlider* mQuality;
};
