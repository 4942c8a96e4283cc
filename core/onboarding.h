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

// How often a line's password is drawn again for being another line's before the column is taken to be
// full (the generator already avoids the listed users' keys).
inline constexpr int MaxRedraws = 100;

// The lines that hold something, with their passwords (`passwords[i]` for the i-th of them, drawn with
// `draw` where there is none yet, and never the key of a listed user or of another line), checked. A
// line for which no such password can be drawn says so as its problem and has none.
QList<Line> Read(const QString& text, const UserGrid& grid, QStringList& passwords,
                 const std::function<QString(const UserGrid&)>& draw);

// True when there is at least one line and every one may be saved.
bool AllPass(const QList<Line>& lines);

} // namespace onboarding
