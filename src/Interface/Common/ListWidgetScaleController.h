#pragma once
// Three exclusive buttons that switch a list of images between a list with
// small icons ("List"), a grid of thumbnails ("Thumbnails") and a column of
// large pictures ("Art"). Icon sizes follow from the list's fixed width and
// the images' aspect ratio. Item names live in the items' tool tips, so the
// large mode can blank the texts and the other modes restore them.
#include <QSize>
#include <QWidget>

class QListWidget;
class QPushButton;

class ListWidgetScaleController : public QWidget {
    Q_OBJECT
public:
    // Gives the list the fixed width 400; no mode until a button is clicked
    // or setImageSize is called.
    explicit ListWidgetScaleController(QListWidget* list, QWidget* parent = nullptr,
                                       Qt::WindowFlags flags = Qt::WindowFlags());

    // Copies every item's text into its tool tip (a text the large mode
    // blanked keeps its tool tip), then switches to the thumbnails (a click
    // of its button).
    void setImageSize(const QSize& size);
    void setListWidth(int width);
    int listWidth() const { return mListWidth; }
    // The list width less the style's scroll-bar extent.
    int availableWidth() const;
    // Image height over width; 1 without a valid size.
    double aspectRatio() const;

    QPushButton* smallButton() const { return mSmall; }
    QPushButton* mediumButton() const { return mMedium; }
    QPushButton* largeButton() const { return mLarge; }

private slots:
    void setSmallMode();
    void setMediumMode();
    void setLargeMode();

private:
    // The view mode, icon and grid sizes, then every item's text (its tool
    // tip, or none) and alignment; an item without a tool tip gets its text
    // as tool tip first.
    void applyMode(int viewMode, int iconWidth, int gridGrowth, bool withTexts, int alignment);

    QListWidget* mList;
    int mListWidth = 400;
    QSize mImageSize;
    QPushButton* mSmall;
    QPushButton* mMedium;
    QPushButton* mLarge;
};
