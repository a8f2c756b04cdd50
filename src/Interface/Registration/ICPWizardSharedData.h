#pragma once
// The choices the pages of the Multi-ICP wizard share.
#include <QPair>
#include <QString>
#include <QVector>

#include "Workspace/WorkspaceObject.h"

struct ICPWizardSharedData {
    // The structured leader (0 or 1), standing for all structured objects.
    QVector<WorkspaceObject> structuredObjects;
    // The chosen unstructured objects, in the list's selection order.
    QVector<WorkspaceObject> unstructuredObjects;
    // "All structured objects" or the name of one unstructured object.
    QString referenceName;
    // (moving, target) names as listed; either may be the group.
    QVector<QPair<QString, QString>> pairingNames;
    // The same as objects, the group replaced by its leader.
    QVector<QPair<WorkspaceObject, WorkspaceObject>> pairingObjects;
    int iterations = 100;
    double absoluteError = 0.001;
    double relativeError = 1e-8;
    // Largest distance of a kept pair; 0: automatic removal (x84).
    double distance = 0.0;
    int randomSamplingLimit = 100000;
    bool forceVerticalAxis = false;
    // The last applied run: whether its transformations settled with every
    // moving object registered, the minimisation's iterations, and which
    // objects it left where they were and why (empty when none).
    bool converged = false;
    int globalIterations = 0;
    QString registrationMessage;
};
