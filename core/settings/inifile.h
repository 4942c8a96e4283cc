#pragma once

#include "errors.h"

#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVector>

// An initialisation file read and written the way the Windows profile functions do it, so that files
// written by Windows programs or by hand read the same here:
// - "[name]" headers (blanks around and inside the brackets ignored, text after "]" ignored);
// - section and key names match without regard to case; the first of duplicate sections or keys wins;
// - lines whose first non-blank character is ';' are comments; key lines before the first header
//   belong to no section and are never found;
// - blanks around keys and values are trimmed, then one matching pair of outer quotes is removed;
// - a value is cut to 2047 characters.
// Writing replaces a key in place, adds a missing key after its section's last key line, appends a
// missing section at the end and keeps every other line, each with its own line ending. The whole file
// is written at every change, through a file of its own that replaces it only once it is wholly on the
// disk, so that it is never left half-written or empty.
//
// The file is UTF-8 (a leading byte-order mark is skipped and kept); a line that is not valid UTF-8 is
// read as Windows-1251, and written back as UTF-8.
class IniFile
{
public:
    static constexpr int MaxValueLength = 2047;

    // `fileName` is read and written; while it does not exist, `defaultsFile` (when given) is read in
    // its place, and the first write makes `fileName` from it.
    explicit IniFile(QString fileName, QString defaultsFile = QString());

    // The value of `key` in `section`, or `defaultValue` when either is missing.
    QString ReadString(QStringView section, QStringView key, const QString& defaultValue) const;
    // The same, looked for in every section of that name, first to last: a key that a damaged file has
    // only in a later copy of its section (the first one is all ReadString sees) is not lost.
    QString ReadStringInAnyCopy(QStringView section, QStringView key, const QString& defaultValue) const;

    // Writes one key at once: reads the file, changes the one line, writes the file.
    // Throws SettingsError("Unable to write to <file>") when the write is refused.
    void WriteString(QStringView section, QStringView key, QStringView value);

    // One key of several written together.
    struct Value
    {
        QString Section;
        QString Key;
        QString Value;
    };
    // Writes several keys as one change, in the given order, each as WriteString would: the file is
    // read once, every key changed in memory, and the file replaced once, so that it holds all of them
    // or none. Throws as WriteString does. In each of `ownSections` (sections the program keeps whole),
    // every key line that is not among `values` goes.
    void WriteStrings(const QList<Value>& values, const QStringList& ownSections = {});

    // The file's content as this object would write it.
    QByteArray Serialize() const;

private:
    struct Line
    {
        QString text;
        QString eol; // the line's own ending; empty for a last line without one
    };

    // Reads the file again; a missing or unreadable file reads as empty.
    void Reload();
    // Changes or adds the key's line in memory.
    void SetLine(QStringView section, QStringView key, QStringView value);
    void Parse(const QByteArray& bytes);
    // Index of the first header naming `section`, or -1.
    qsizetype FindSection(QStringView section) const;
    // Index of the first key line named `key` in the section whose header is at `header`, or -1.
    qsizetype FindKey(qsizetype header, QStringView key) const;
    // Removes from every section named `section` the key lines whose key is not among `keep`.
    void KeepOnly(QStringView section, const QStringList& keep);
    QString DefaultEol() const;

    QString m_fileName;
    QString m_defaultsFile;
    QVector<Line> m_lines;
    bool m_bom = false;
    bool m_readable = true;
};

// Parses a header line; true with the section name when it is one.
bool ParseIniHeader(QStringView line, QString* name);
// Parses a key line; true with the key and the value (trimmed and unquoted, not cut) when it is one.
bool ParseIniKey(QStringView line, QStringView* key, QStringView* value);
