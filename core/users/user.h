#pragma once

#include <QByteArray>
#include <QString>

// What the user dialog holds: the fields as typed and the disable box.
struct UserInput
{
    QString ShortName;
    QString FullName;
    QString Key; // the user's password, which is also the user's key
    bool Disabled = false;
    bool operator==(const UserInput&) const = default;
};

// A user as the list showed it: the key exactly as stored, the names trimmed, ISVALID as read (NULL as 0).
// A change is made to this row only while the database still holds these values.
struct ListedUser
{
    QByteArray StoredKey; // Windows-1251 bytes, blanks and padding included
    QString ShortName;
    QString FullName;
    int IsValid = 0;
    bool operator==(const ListedUser&) const = default;
};
