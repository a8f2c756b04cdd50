#pragma once
// The render workflow: no members of its own yet.
#include <QObject>

class RenderWorkflow : public QObject {
    Q_OBJECT
public:
    explicit RenderWorkflow(QObject* parent) : QObject(parent) {}
};
