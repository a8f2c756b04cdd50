#pragma once
// A short tuple of values side by side, each under a bold caption, in
// read-only fields whose text can still be selected and copied.
#include <QStringList>
#include <QWidget>

class TupleDisplayWidget : public QWidget {
public:
    explicit TupleDisplayWidget(QWidget* parent = nullptr);

    // Replaces the display with one column per entry; lists of different
    // lengths change nothing.
    void setTuple(const QStringList& captions, const QStringList& values);
};
