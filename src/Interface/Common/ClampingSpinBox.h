#pragma once
// A spin box that takes any whole number typed and, when editing ends,
// brings one outside its range to the nearest end (a plain QSpinBox
// refuses the digits that leave the range, so "500" in 6..32 became "5"
// and went back without a word). Its tool tip names the range.
#include <QSpinBox>

class ClampingSpinBox : public QSpinBox {
    Q_OBJECT
public:
    explicit ClampingSpinBox(QWidget* parent = nullptr);
    // Sets the range and the tool tip that names it.
    void setShownRange(int minimum, int maximum);

protected:
    QValidator::State validate(QString& text, int& position) const override;
    // A whole number outside the range reads as the nearest end.
    int valueFromText(const QString& text) const override;
    // And is written as it, when editing ends.
    void fixup(QString& text) const override;

private:
    // The text without prefix and suffix as a whole number.
    bool wholeNumber(const QString& text, qlonglong& number) const;
};
