#pragma once

#include "user.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

class UserGrid;

// A new office's people pasted or typed one per line, as copied from a spreadsheet: the short name and
// the full name, separated by a tab or ';'. Each line is given a password and checked as the user
// dialog checks one user.
namespace newoffice {

struct Line
{
    int Number = 0; // in the text, 1 for the first
    UserInput User;
    QString Problem; // why it cannot be saved; empty when it can
};

// How many lines one step takes: a paste of more is read up to here, and the rest is said.
inline constexpr int MaxLines = 10000;

// The listed users' keys as the dialog's check compares them (trimmed Windows-1251 bytes), looked up
// instead of scanned for every line.
class ListedKeys
{
public:
    ListedKeys() = default;
    explicit ListedKeys(const UserGrid& grid);
    bool Contains(const QString& key) const;

private:
    QSet<QByteArray> m_keys;
};

// What a text reads as.
struct Reading
{
    QList<Line> Lines;           // the first MaxLines lines that hold something
    int LinesInText = 0;         // all the lines that hold something
    bool ColumnsLeftOut = false; // some line had cells beyond the first two, which were not taken
};

// The lines of `text` with their passwords (`passwords[i]` for the i-th of them, drawn with `draw` where
// there is none yet, or where the one it has is among `refused`), checked. A password is never a listed
// user's key, another line's, or one of `refused` (those the server said are taken). Once no such
// password can be drawn (the key column is full), the lines left say so and have none.
Reading Read(const QString& text, const UserGrid& grid, const ListedKeys& listed, QStringList& passwords,
             const std::function<QString()>& draw, const QSet<QString>& refused = {});

// True when there is at least one line and every one may be saved.
bool AllPass(const QList<Line>& lines);

} // namespace newoffice
