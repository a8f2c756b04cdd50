#pragma once
// Records the 3-D view's camera animation (the key points' flight) into a
// video file: the user picks the resolution, frame rate, bit rate and the
// output file; OK renders the flight off screen on the GUI thread at a fixed
// step of 1/fps and hands the frames to a VideoRecorderThread, which encodes
// them behind the progress display (its abort deletes the file). The
// dialog stays open, modal, for the recording and closes when it ends; the
// upload actions then sign in to the video service and upload the file
// (for "Export the video to YouTube" a temporary file, deleted after).
// GUI thread only.
#include <memory>
#include <string>

#include <QDialog>

#include "Interface/Common/InterfaceServices.h"

class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class RenderDocument;
class VideoRecorderThread;
struct VideoOptions;

class VideoRecordingOptionsDialog : public QDialog {
    Q_OBJECT
public:
    struct Resolution {
        int width;
        int height;
        int aspectWidth;
        int aspectHeight;
    };
    static const Resolution kResolutions[9];
    static const int kFrameRates[4];

    // The render document (may be null: every recording fails to start)
    // outlives the dialog.
    VideoRecordingOptionsDialog(const InterfaceServices& services, RenderDocument* render, QWidget* parent = nullptr);
    ~VideoRecordingOptionsDialog() override;

    // ceil(duration / (1 / fps)) + 1, the step in single precision.
    static int expectedFrameCount(float duration, int fps);
    // 0 for a complete suffix "wmv", 1 for "avi", 2 otherwise.
    static int containerOf(const QString& fileName);
    // The options of the current widgets for the output file.
    VideoOptions options(const QString& fileName) const;

    QComboBox* actionCombo() const { return mAction; }
    QComboBox* resolutionCombo() const { return mResolution; }
    QComboBox* frameRateCombo() const { return mFrameRate; }
    QSpinBox* bitRateSpin() const { return mBitRate; }
    QCheckBox* introCheck() const { return mIntro; }
    QLineEdit* outputEdit() const { return mOutput; }
    QPushButton* outputButton() const { return mOutputButton; }
    QGroupBox* youTubeGroup() const { return mYouTubeGroup; }
    QLineEdit* titleEdit() const { return mTitle; }
    QLineEdit* descriptionEdit() const { return mDescription; }
    QLineEdit* tagsEdit() const { return mTags; }
    QCheckBox* rememberLoginCheck() const { return mRememberLogin; }
    QCheckBox* forceLoginCheck() const { return mForceLogin; }
    // The file recorded for the chosen action: the temporary upload file
    // for action 2, the output file otherwise.
    QString videoFileName() const;
    // The box text after an upload that gave the video's identifier (empty:
    // the failure text with its reason).
    static QString uploadMessage(const QString& videoId, const QString& watchUrl, const QString& failure = QString());
    QDialogButtonBox* buttons() const { return mButtons; }
    VideoRecorderThread& recorder() const { return *mThread; }
    bool isRecording() const { return mRecording; }
    bool recordingAborted() const { return mRecordingAborted; }

    // Where the intro clip is read from (empty: the box is disabled).
    static QString introClipResource();

signals:
    void videoRecordingFinished();

public slots:
    bool startVideoRendering(const QString& videoFileName, const VideoOptions& options);
    void stopVideoRendering();
    void accept() override;
    void reject() override;

private slots:
    void OnActionChanged();
    void selectOutFile();
    void updateVideoRendering();
    void OnVideoRecordingFinished();
    void OnVideoRecordingAborted();

private:
    bool loadIntro(const VideoOptions& options);
    // Actions 1 and 2: sign in, upload, report; the temporary file of action
    // 2 goes afterwards.
    void uploadRecording();

    InterfaceServices mServices;
    RenderDocument* mRender;
    VideoRecorderThread* mThread;
    QComboBox* mAction;
    QComboBox* mResolution;
    QComboBox* mFrameRate;
    QSpinBox* mBitRate;
    QCheckBox* mIntro;
    QGroupBox* mLocalGroup;
    QLineEdit* mOutput;
    QPushButton* mOutputButton;
    QGroupBox* mYouTubeGroup;
    QLineEdit* mTitle;
    QLineEdit* mDescription;
    QLineEdit* mTags;
    QCheckBox* mRememberLogin;
    QCheckBox* mForceLogin;
    QDialogButtonBox* mButtons;
    QString mRecordedFile;
    bool mRecordingAborted = false;
    bool mRecording = false;
};
