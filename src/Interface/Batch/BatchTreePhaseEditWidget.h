#pragma once
// The phase chooser: "Stereo", "Surface" and "Texture" as a chain of check
// boxes; checking one checks every box before it, unchecking one unchecks
// every box after it. The phases text always starts with "Miravel".
#include <vector>

#include <QString>
#include <QWidget>

class QCheckBox;

class BatchTreePhaseEditWidget : public QWidget {
    Q_OBJECT
public:
    explicit BatchTreePhaseEditWidget(const QString& phases, QWidget* parent = nullptr);

    QString phases() const;
    QCheckBox* checkBox(int place) const { return mChain.at(place); }

signals:
    void phasesChanged(QString phases);

private slots:
    void checkBoxStateChanged(int state);

private:
    QCheckBox* mStereo;
    QCheckBox* mSurface;
    QCheckBox* mTexture;
    std::vector<QCheckBox*> mChain;
};
