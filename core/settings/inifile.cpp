/*
 * Keeps an ini file as a list of lines, each with its own ending, so that lines a change does not
 * touch keep their text and place. Reload picks the file, Parse splits it, and the lookups walk
 * the lines afresh at each call, with ParseIniHeader and ParseIniKey deciding what a line is.
 * Reads answer from memory. A write loads the file again first, changes lines and hands the
 * serialized whole to ReplaceWholeFile.
 */
#include "inifile.h"

#include "ansitext.h"
#include "atomicfile.h"
#include "files.h"
#include "texttable.h"

#include <QDir>
#include <QFileInfo>
#include <QStringDecoder>

namespace {

bool IsBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

QStringView TrimBlanks(QStringView s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && IsBlank(s[b]))
        ++b;
    while (e > b && IsBlank(s[e - 1]))
        --e;
    return s.mid(b, e - b);
}

} // namespace

// Takes the text up to the first ']', so "[ Base ] old" is "Base". A '[' with no ']' is no header,
// and ParseIniKey refuses it too: such a line neither ends a section nor holds a key.
bool ParseIniHeader(QStringView line, QString* name)
{
    const QStringView t = TrimBlanks(line);
    if (!t.startsWith(u'['))
        return false;
    const qsizetype close = t.indexOf(u']');
    if (close < 0)
        return false;
    if (name)
        *name = TrimBlanks(t.mid(1, close - 1)).toString();
    return true;
}

// The key and value are views into the caller's line, good only while that text lives unchanged.
// Both are left alone when the result is false.
bool ParseIniKey(QStringView line, QStringView* key, QStringView* value)
{
    const QStringView t = TrimBlanks(line);
    if (t.isEmpty() || t.startsWith(u';') || t.startsWith(u'['))
        return false;
    const qsizetype eq = t.indexOf(u'=');
    if (eq < 0)
        return false;
    *key = TrimBlanks(t.left(eq));
    QStringView v = TrimBlanks(t.mid(eq + 1));
    // A lone quote stays as the value. Blanks inside the quotes are kept, since the trimming came
    // first.
    if (v.size() >= 2 && (v.front() == u'"' || v.front() == u'\'') && v.back() == v.front())
        v = v.mid(1, v.size() - 2);
    *value = v;
    return true;
}

IniFile::IniFile(QString fileName, QString defaultsFile)
    : m_fileName(std::move(fileName)), m_defaultsFile(std::move(defaultsFile))
{
    Reload();
}

void IniFile::Reload()
{
    m_lines.clear();
    m_bom = false;
    m_readable = true;
    const QString file =
        !m_defaultsFile.isEmpty() && !QFileInfo::exists(m_fileName) ? m_defaultsFile : m_fileName;
    // No file counts as an empty one that may be written: m_readable stays true, unlike after a
    // failed read, which WriteStrings refuses.
    if (!QFileInfo::exists(file))
        return;
    // Read while another copy of the program may be moving its save in.
    const std::optional<QByteArray> bytes = platform::ReadShared(file);
    if (!bytes) {
        m_readable = false;
        return;
    }
    Parse(*bytes);
}

void IniFile::Parse(const QByteArray& raw)
{
    QByteArrayView bytes(raw);
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        m_bom = true;
        bytes = bytes.sliced(3);
    }
    // Line by line: UTF-8 where a line is valid UTF-8, Windows-1251 where it is not, so that one line
    // edited by a Windows tool does not spoil how the others read.
    auto decode = [](QByteArrayView line) {
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString text = utf8.decode(line);
        return utf8.hasError() ? text::FromAnsi(line) : text;
    };
    qsizetype start = 0;
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char c = bytes[i];
        if (c != '\r' && c != '\n')
            continue;
        // In "a\r\nb" the '\r' at 1 takes 2 bytes, so the next line starts at 3. A lone '\r' or
        // '\n' is an ending of 1.
        const qsizetype eolLen = (c == '\r' && i + 1 < n && bytes[i + 1] == '\n') ? 2 : 1;
        m_lines.push_back(
            {decode(bytes.sliced(start, i - start)), QString::fromLatin1(bytes.sliced(i, eolLen))});
        i += eolLen - 1;
        start = i + 1;
    }
    // Text after the last ending becomes a line without one; a file that ends in a line break gets
    // no extra empty line.
    if (start < n)
        m_lines.push_back({decode(bytes.sliced(start)), QString()});
}

qsizetype IniFile::FindSection(QStringView section) const
{
    QString name;
    for (qsizetype i = 0; i < m_lines.size(); ++i)
        if (ParseIniHeader(m_lines[i].text, &name) && name.compare(section, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

qsizetype IniFile::FindKey(qsizetype header, QStringView key) const
{
    // Stops at the next header whatever its name, so a later copy of the same section is not
    // searched.
    for (qsizetype i = header + 1; i < m_lines.size(); ++i) {
        const QString& line = m_lines[i].text;
        if (ParseIniHeader(line, nullptr))
            break;
        QStringView k, v;
        if (ParseIniKey(line, &k, &v) && k.compare(key, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QString IniFile::ReadString(QStringView section, QStringView key, const QString& defaultValue) const
{
    const qsizetype header = FindSection(section);
    if (header < 0)
        return defaultValue;
    const qsizetype at = FindKey(header, key);
    if (at < 0)
        return defaultValue;
    QStringView k, v;
    ParseIniKey(m_lines[at].text, &k, &v);
    return v.left(MaxValueLength).toString();
}

QString IniFile::ReadStringInAnyCopy(QStringView section, QStringView key, const QString& defaultValue) const
{
    QString name;
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        if (!ParseIniHeader(m_lines[i].text, &name) || name.compare(section, Qt::CaseInsensitive) != 0)
            continue;
        // The first copy that has the key settles it, even with an empty value.
        if (const qsizetype at = FindKey(i, key); at >= 0) {
            QStringView k, v;
            ParseIniKey(m_lines[at].text, &k, &v);
            return v.left(MaxValueLength).toString();
        }
    }
    return defaultValue;
}

void IniFile::KeepOnly(QStringView section, const QStringList& keep)
{
    QString name;
    bool inside = false;
    for (qsizetype i = 0; i < m_lines.size();) {
        if (ParseIniHeader(m_lines[i].text, &name)) {
            inside = name.compare(section, Qt::CaseInsensitive) == 0;
            ++i;
            continue;
        }
        QStringView k, v;
        // Removal brings the next line to i, so i moves only when the line stays. Comments and
        // blank lines are not key lines and stay.
        if (inside && ParseIniKey(m_lines[i].text, &k, &v) &&
            !keep.contains(k.toString(), Qt::CaseInsensitive))
            m_lines.removeAt(i);
        else
            ++i;
    }
}

QString IniFile::DefaultEol() const
{
    for (const Line& l : m_lines)
        if (!l.eol.isEmpty())
            return l.eol;
    return QStringLiteral("\r\n");
}

void IniFile::WriteString(QStringView section, QStringView key, QStringView value)
{
    WriteStrings({{section.toString(), key.toString(), value.toString()}});
}

void IniFile::WriteStrings(const QList<Value>& values, const QStringList& ownSections)
{
    const QString failure = texts::Format(texts::UnableToWrite, m_fileName);
    Reload();
    if (!m_readable)
        throw SettingsError(failure); // never replace content we could not read
    // Each call sees the lines the one before left, so two keys of a missing section share one new
    // header, and of a key given twice the last value stays.
    for (const Value& v : values)
        SetLine(v.Section, v.Key, v.Value);
    for (const QString& section : ownSections) {
        QStringList keep;
        for (const Value& v : values)
            if (v.Section.compare(section, Qt::CaseInsensitive) == 0)
                keep << v.Key;
        KeepOnly(section, keep);
    }

    const QFileInfo info(m_fileName);
    // On POSIX systems a rename asks for rights on the folder, not on the file, so a read-only
    // file must be turned down here or it would be replaced.
    if (info.exists() && (!info.isFile() || !info.isWritable()))
        throw SettingsError(failure);
    if (const QString folder = info.absolutePath(); !m_defaultsFile.isEmpty() && !QFileInfo::exists(folder))
        QDir().mkpath(folder); // the user's own copy, at its first save
    // What an earlier run killed halfway through a save left behind.
    RemoveLeftovers(m_fileName);
    // A folder that cannot take a file of ours is a failure too: the file is never rewritten in place,
    // where a crash or a full disk halfway would leave it cut short.
    if (!ReplaceWholeFile(m_fileName, Serialize()))
        throw SettingsError(failure);
}

void IniFile::SetLine(QStringView section, QStringView key, QStringView rawValue)
{
    // A line break in a value would end its line and start others: new sections, foreign keys.
    QString clean = rawValue.toString();
    clean.remove(u'\r');
    clean.remove(u'\n');
    const QStringView value(clean);
    const QString eol = DefaultEol();
    const qsizetype header = FindSection(section);
    if (header < 0) {
        // Without this, a header added after an unterminated "a=1" would join it as "a=1[Base]".
        if (!m_lines.isEmpty() && m_lines.back().eol.isEmpty())
            m_lines.back().eol = eol;
        m_lines.push_back({u'[' + section.toString() + u']', eol});
        m_lines.push_back({key.toString() + u'=' + value.toString(), eol});
    } else if (const qsizetype at = FindKey(header, key); at >= 0) {
        QStringView k, v;
        ParseIniKey(m_lines[at].text, &k, &v);
        // The key keeps its spelling and its place in the file; blanks around it and quotes around
        // the old value go. toString copies k before the text it points into is replaced.
        m_lines[at].text = k.toString() + u'=' + value.toString();
    } else {
        // Right after the header unless key lines follow. With the header at 4, keys at 5 and 6
        // and a blank line at 7, the new key goes in at 7, ahead of the blank.
        qsizetype insertAt = header + 1;
        for (qsizetype i = header + 1; i < m_lines.size(); ++i) {
            if (ParseIniHeader(m_lines[i].text, nullptr))
                break;
            QStringView k, v;
            if (ParseIniKey(m_lines[i].text, &k, &v))
                insertAt = i + 1;
        }
        if (insertAt == m_lines.size() && m_lines.back().eol.isEmpty())
            m_lines.back().eol = eol;
        m_lines.insert(insertAt, {key.toString() + u'=' + value.toString(), eol});
    }
}

QByteArray IniFile::Serialize() const
{
    QString content;
    for (const Line& l : m_lines) {
        content += l.text;
        content += l.eol;
    }
    QByteArray bytes = content.toUtf8();
    if (m_bom)
        bytes.prepend("\xEF\xBB\xBF");
    return bytes;
}
