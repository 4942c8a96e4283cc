#pragma once

#include "user.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class UserGrid;

// A new office's people pasted or typed one per line, as copied from a spreadsheet: the short name and
// the full name, separated by a tab or ';'. Each line is given a password and checked as the user
// dialog checks one user.
namespace onboarding {

struct Line
{
    int Number = 0; // in the text, 1 for the first
    UserInput User;
    QString Problem; // why it cannot be saved; empty when it can
};

// The lines that hold something, with their passwords (`passwords[i]` for the i-th of them, drawn with
// `draw` where there is none yet, and never the key of a listed user or of another line), checked.
QList<Line> Read(const QString& text, const UserGrid& grid, QStringList& passwords,
                 const std::function<QString(const UserGrid&)>& draw);

// True when there is at least one line and every one may be saved.
bool AllPass(const QList<Line>& lines);

} // namespace onboarding
