#pragma once
// A text file of named points, one "name x y z" a line. The fields are
// separated by runs of one separator character each (blanks, commas,
// semicolons or tabs; a comma followed by a blank leaves an empty field); a
// name in double quotes may hold separators. Read strictly: a line that is
// not four fields with three finite numbers makes the whole list bad, and
// nothing of it is used. Blank lines are skipped.
#include <QString>
#include <QVector>

#include <Eigen/Core>

struct ConsolePointList {
    struct Point {
        QString name;
        Eigen::Vector3d position;
    };
    QVector<Point> points;
    // The "error: ..." line of the first bad line; empty when all are good.
    QString error;

    bool ok() const { return error.isEmpty(); }

    static ConsolePointList parse(const QByteArray& bytes);
};
