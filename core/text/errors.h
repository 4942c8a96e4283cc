#pragma once

#include <QString>
#include <QStringList>

#include <exception>
#include <stdexcept>
#include <vector>

// A failure reported by the Firebird client or server, or by the connection layer itself. It carries
// the engine's message lines, the engine's error codes, first the main one, and its SQL code (none for
// the layer's own failures), and the client call that failed ("Database::Connect: isc_attach_database"),
// which the log line names.
class DatabaseError : public std::runtime_error
{
public:
    explicit DatabaseError(const QString& message, std::vector<long> engineCodes = {}, int sqlCode = 0,
                           const char* call = "");

    QString Message() const { return QString::fromUtf8(what()); }
    long EngineCode() const { return m_engineCodes.empty() ? 0 : m_engineCodes.front(); }
    const std::vector<long>& EngineCodes() const { return m_engineCodes; }
    int SqlCode() const { return m_sqlCode; }
    const char* Call() const { return m_call; }

private:
    std::vector<long> m_engineCodes;
    int m_sqlCode;
    const char* m_call;
};

// Raised when the settings file or the key file cannot be written; the message names the file.
class SettingsError : public std::runtime_error
{
public:
    explicit SettingsError(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString Message() const { return QString::fromUtf8(what()); }
};

// The text the error box shows for a failure: the innermost non-empty message of a chain of nested
// exceptions, with a full stop added when its last character's code is above that of '.'.
QString ErrorBoxText(const QStringList& messagesOuterFirst);
QString ErrorBoxText(const std::exception& e);

// The failure's own (outermost) message, as the status bar shows it.
QString ErrorMessage(const std::exception& e);

// A sentence in Russian that says what the commonest engine refusals mean for the administrator (a
// password already taken, no connection to the server, a login refused, missing rights); empty for
// other failures. The error box shows it above the engine's own text.
QString ErrorHint(const std::exception& e);

// True for the engine's refusal of an action the login has no right to.
bool RightsRefused(const std::exception& e);
// True for the engine's refusal of a statement that would give (or touch, with RETURNING) more than
// one row where one was asked for.
bool MoreThanOneRowRefused(const std::exception& e);
// True for the engine's refusal of a change to a row another transaction holds, or changed since
// this one began (a lock, a conflict, a deadlock).
bool RowLockRefused(const std::exception& e);

// One line for the program's log: the message on one line with keys masked (see MaskKeys), and for an
// engine failure the call that failed and the engine's codes.
QString ErrorLogLine(const std::exception& e, const QStringList& keys = {});

// Engine messages quote the values of a refused key ("Problematic key value is ("ID" = '821994')"), and
// a user's key is the user's password. This puts the mask in place of those values and of every
// occurrence of the given keys, so that no password leaves the program in a message or a log line.
QString MaskKeys(QString text, const QStringList& keys);

// What a failure shows and logs, put together where it is caught, as plain values that can be handed
// on (to the window, from another thread). The log line never holds a key; the texts shown hold none
// while passwords are masked.
struct Failure
{
    QString Message; // the failure's own message, for the status bar
    QString Hint;    // the Russian sentence for its kind (see ErrorHint), or empty
    QString BoxText; // the error box: a Russian hint when there is one, then the innermost message
    QString LogLine;
    bool operator==(const Failure&) const = default;

    // A failure the program itself states, in Russian, the same in every place.
    static Failure Plain(const QString& text) { return {text, QString(), text, text}; }
    // What the status panel shows: the Russian sentence for the kind of failure first, then the
    // failure's own message.
    QString Status() const { return Hint.isEmpty() ? Message : Hint + u' ' + Message; }
};
// `keys`: the users' keys the failing work used; `showKeys`: whether passwords are shown.
Failure Describe(const std::exception& e, const QStringList& keys = {}, bool showKeys = false);
