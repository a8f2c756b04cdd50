#pragma once
// Small layout helpers of the settings pages.
class QButtonGroup;
class QHBoxLayout;
class QString;
class QStringList;
class QWidget;

// A row of radio buttons of an exclusive group, their ids in order: a
// stretch before each and one after the last.
QHBoxLayout* radioButtonRow(const QStringList& texts, QButtonGroup* group, QWidget* parent);

// A slider's value as shown beside it: "42 %".
QString percentText(int value);
