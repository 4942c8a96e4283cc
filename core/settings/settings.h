#pragma once

#include "inifile.h"
#include "secret.h"

#include <QList>
#include <QSize>
#include <QString>

#include <algorithm>
#include <optional>

// What every database operation and the list need to know.
struct tsys
{
    QString DatabaseFile;
    QString Login;
    QString Password;
    bool ShowPasswords = false;
    bool HideDisabled = false;
    // A stored Pass in the protected form that this user's key does not open. While Password is that
    // same text (it was not changed), the next save writes it back exactly as read, so that its owner
    // keeps it.
    QString UnopenedPass = {};
};

namespace settings {

inline const QString FileName = QStringLiteral("data.ini");
#ifdef Q_OS_WIN
inline const QString DefaultDatabaseFile = QStringLiteral("C:\\Program Files\\Lomarix\\DB\\Lomarixdb.gdb");
#else
// The folder where the Firebird server of Debian and its derivatives keeps its databases (made by its
// package, written by the server alone): the place a Lomarix database served here is looked for first.
inline const QString DefaultDatabaseFile = QStringLiteral("/var/lib/firebird/3.0/data/lomarixdb.fdb");
#endif
inline const QString DefaultLogin = QStringLiteral("sysdba");

// Where "data.ini" lives. A copy of the program that can write to its own folder (a build tree, an
// unpacked folder, a portable install) keeps it there, beside the executable. A program installed where
// it cannot write, or under /usr, does what Windows does for a program in a protected folder: it keeps the
// user's own copy in `userFolder`, and until that exists reads the program folder's file (a default an
// administrator may have put there).
struct SettingsFiles
{
    QString File;     // read and written
    QString Defaults; // read while File does not exist; empty for a portable copy
    bool operator==(const SettingsFiles&) const = default;
};
SettingsFiles LocateSettings(const QString& programFolder, const QString& userFolder = UserConfigFolder());

// The main window's top-left corner in screen pixels.
struct Placement
{
    int Left = 0;
    int Top = 0;
    bool operator==(const Placement&) const = default;
};

// An integer in any of the forms the settings file accepts: leading blanks, a sign, decimal, or hex
// after "0x" (when longer than two characters), "$" or "x". Nothing when it is not a 32-bit integer.
std::optional<int> ParseInteger(QStringView value);

int ReadInteger(const IniFile& ini, QStringView section, QStringView key, int defaultValue);
bool ReadBool(const IniFile& ini, QStringView section, QStringView key, bool defaultValue);

// Which edges of the window's position the file gives; a value that is not an integer counts as
// missing, as it reads as the default.
struct StoredEdges
{
    bool Left = false;
    bool Top = false;
};
StoredEdges PositionStored(const IniFile& ini);

// Centred horizontally, its vertical centre a third of the way down the screen.
Placement DefaultPlacement(QSize screen, QSize window);

// An edge that lies off the screen moves to 0; each axis on its own.
Placement BringOntoScreen(Placement p, QSize screen, QSize window);

// Where browsing for a database starts from the name typed: the file when it exists, else its folder
// (up to and including the last separator) when that exists, else nothing. Links are followed.
QString BrowseStart(const QString& path);

// How the list was left, kept beside the seven keys in the section with the empty name: the main
// window's size, the shown columns' widths and the sort column (the grid's Tag, 0 for none). Values
// that are missing or out of range read as nothing (an empty size, no widths, no sort).
struct ListView
{
    QSize Size;
    QList<int> Widths;
    int Sort = 0;
    // (Not QList's own comparison: for two empty lists it hands memcmp a null pointer.)
    bool operator==(const ListView& o) const
    {
        return Size == o.Size && Sort == o.Sort &&
               std::equal(Widths.begin(), Widths.end(), o.Widths.begin(), o.Widths.end());
    }
};
// `columns`: how many columns the grid has (a sort column names one of them).
ListView ReadListView(const IniFile& ini, int columns);
// Writes the keys after the seven, together; throws SettingsError as Save does.
void SaveListView(IniFile& ini, const ListView& view);

// A database used lately: its path, the login and the password used with it. A password this user's key
// cannot open is kept as read (UnopenedPass) and offered as none.
// What a database is called and how it is guarded: a name and a colour that the window, its prints
// and exports show, and whether it is the working one, where every change to many users asks first.
struct DatabaseLabel
{
    QString Name;
    QString Colour; // "#rrggbb", or empty for none
    bool Working = false;
    bool operator==(const DatabaseLabel&) const = default;
};

struct RecentDatabase
{
    QString File;
    QString Login;
    QString Password;
    QString UnopenedPass;
    int Used = 0; // when it was used last: the larger, the later
    DatabaseLabel Label;
    bool operator==(const RecentDatabase&) const = default;
};
// True while `password` is the stored text this user's key could not open, unchanged: it is written back
// as read and offered as none.
inline bool StillUnopened(const QString& password, const QString& unopened)
{
    return !unopened.isEmpty() && password == unopened;
}
inline constexpr int RecentCount = 5;
// The section of data.ini that holds them ("File1", "Login1", "Pass1", "Used1", ... "Used5"), which the
// seven keys do not touch and which the program keeps whole (a key it does not write there goes). The
// password is sealed as Pass is.
inline const QString RecentSection = QStringLiteral("Databases");
// In the order of their numbers (Ctrl+1 is the first).
QList<RecentDatabase> ReadRecent(const IniFile& ini, const PasswordProtector& protector);
// The database of `s`, reached just now: its entry keeps its number and takes the login's password; a
// new one takes the first free number, or, all five taken, the number of the one used longest ago.
// A value the file could not hold back as written (see CheckValues) is not remembered. True when an
// entry was added or its password changed (not only when it was used).
bool Remember(QList<RecentDatabase>& recent, const tsys& s);
// The index of the entry for the database and login of `s`, or -1.
int IndexOf(const QList<RecentDatabase>& recent, const tsys& s);

// Why the settings dialog's values cannot be kept in data.ini as they are (a line break or another
// control character, which would end the value's line and start others; a value longer than the file
// reads back), in Russian; empty when they can.
QString CheckValues(const QString& file, const QString& login, const QString& password);

// Reads the seven keys into `s` and answers the window's position, brought onto the screen.
// `window` is the main window's outer size.
Placement Read(const IniFile& ini, const PasswordProtector& protector, QSize screen, QSize window, tsys& s);

// Writes the seven keys in the fixed order, and the list view's and the recent databases after them when
// given, as one change
// of the file: it then holds the whole old record or the whole new one, never a mix. Throws
// SettingsError on a refused write, the file left as it was.
void Save(IniFile& ini, const PasswordProtector& protector, Placement position, const tsys& s,
          const ListView* view = nullptr, const QList<RecentDatabase>* recent = nullptr);

} // namespace settings
