#pragma once

#include <QByteArray>
#include <QString>

class UserGrid;

// The find bar's test of a user: the text typed is looked for in the columns the table of columns
// searches, the short and the full name (and the password while the grid shows passwords), without
// regard to case, and with «ё» taken for «е».
// It compares the Windows-1251 bytes the list keeps, so that a keystroke over a long list stays cheap.
class UserFilter
{
public:
    UserFilter() = default;
    UserFilter(const QString& text, bool matchPasswords);

    bool Empty() const { return m_empty; }
    // True for a user row that the text is found in; every row passes an empty filter.
    bool Matches(const UserGrid& grid, int row) const;

    bool operator==(const UserFilter&) const = default;

private:
    bool Contains(QByteArrayView haystack) const;

    QByteArray m_needle; // folded
    bool m_empty = true;
    bool m_matchPasswords = false;
    bool m_impossible = false; // the text holds characters no stored text can
};
