#pragma once
// The choice of a video, an output folder and the frame-selection settings
// (group MovieFrameGrabber) before frames are extracted as photos of a new
// project. Every change is written to the settings at once, and the
// accessors read the settings back, so a cancelled dialog keeps what the
// user chose. OK checks the input's suffix and the output folder, and asks
// before frames of the same video in that folder may be overwritten. The
// dialog extracts nothing itself: setUpGrabber hands its values to the
// grabber. Modal; GUI thread.
#include <QDialog>

#include "Interface/Common/InterfaceServices.h"

class FFmpegFrameGrabber;
class QButtonGroup;
class QDialogButtonBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;

namespace VeskCore {
class ProgressBar;
}

class ExtractFramesFromVideoDialog : public QDialog {
    Q_OBJECT
public:
    explicit ExtractFramesFromVideoDialog(const InterfaceServices& services, QWidget* parent = nullptr);

    // Runs the dialog through the services' prompts; when it is accepted,
    // sets the grabber's parameters (progress may be null) and returns true.
    static bool setUpGrabber(const InterfaceServices& services, FFmpegFrameGrabber& grabber,
                             VeskCore::ProgressBar* progress);

    QString inputFile() const;
    QString outputDirectory() const;
    // "png" for 0, "jpg" for 1; any other stored value is logged and gives
    // "png".
    QString outputType() const;
    float wantedFps() const;
    int magImageSize() const;
    int magCircleRadius() const;
    float diffThreshold() const;
    // ---- Aliases: the photo pages' names of the accessors above ----
    QString videoFile() const { return inputFile(); }
    QString outputFolder() const { return outputDirectory(); }
    QString outputExtension() const { return outputType(); }
    // ---- end of aliases ----

    // The complete suffix (after the first dot of the file name), lower
    // case, is one of wmv, avi, mpeg, mpg, mp4, mov.
    static bool isSupportedVideo(const QString& path);
    // An entry of the output folder starts with "<video base name>_frame".
    bool framesAlreadyExtracted() const;

    QLineEdit* inputEdit() const { return mInput; }
    QLineEdit* outputEdit() const { return mOutput; }
    QPushButton* inputButton() const { return mInputButton; }
    QPushButton* outputButton() const { return mOutputButton; }
    QButtonGroup* outputTypeGroup() const { return mOutputTypes; }
    QDoubleSpinBox* fpsSpin() const { return mFps; }
    QButtonGroup* blurrinessGroup() const { return mBlurriness; }
    QSlider* similaritySlider() const { return mSimilarity; }
    QLabel* similarityLabel() const { return mSimilarityLabel; }
    QDialogButtonBox* buttons() const { return mButtons; }

public slots:
    void selectInputFile();
    void selectOutputDirectory();
    void accept() override;
    void reject() override;

private slots:
    void onOutputTypeSelection(int id);
    void onFpsLevelChanged(double value);
    void onBlurrinessSelection(int id);
    void onSimilarityLevelChanged(int value);

private:
    void loadSettings();
    double readDouble(const char* key, double fallback) const;
    void write(const char* key, int value) const;
    void write(const char* key, double value) const;

    InterfaceServices mServices;
    QLineEdit* mInput;
    QLineEdit* mOutput;
    QPushButton* mInputButton;
    QPushButton* mOutputButton;
    QButtonGroup* mOutputTypes;
    QDoubleSpinBox* mFps;
    QButtonGroup* mBlurriness;
    QSlider* mSimilarity;
    QLabel* mSimilarityLabel;
    QDialogButtonBox* mButtons;
};
