/*
 * Splits a journal line at its tabs, checks the tag after the last one and turns the fields into
 * an entry. Nothing is kept between calls; fields and body are views into the caller's line, which
 * must outlive them. Describe puts a default in place of an unreadable kind, so WellFormed is what
 * reveals one.
 */
#include "journalline.h"

namespace changes::line {

std::optional<QByteArray> StrictB64(QByteArrayView text)
{
    auto decoded =
        QByteArray::fromBase64Encoding(text.toByteArray(), QByteArray::AbortOnBase64DecodingErrors);
    return decoded ? std::optional<QByteArray>(std::move(decoded.decoded)) : std::nullopt;
}

QList<QByteArrayView> Fields(QByteArrayView line, int count)
{
    QList<QByteArrayView> fields;
    qsizetype from = 0;
    // With count 3, a line holding a, b, c and d yields a, b and an uncut rest of c and d. Too few
    // tabs give a shorter list.
    while (fields.size() < count - 1) {
        const qsizetype tab = line.indexOf('\t', from);
        if (tab < 0)
            break;
        fields << line.sliced(from, tab - from);
        from = tab + 1;
    }
    fields << line.sliced(from);
    return fields;
}

Tag CheckTag(QByteArrayView line, const SealingKey* key, QByteArrayView covered, QByteArrayView& body)
{
    const qsizetype tab = line.lastIndexOf('\t');
    const std::optional<QByteArray> mac = tab < 0 ? std::nullopt : StrictB64(line.sliced(tab + 1));
    if (!mac || mac->size() != SealingKey::MacSize)
        return Tag::Cut;
    body = line.first(tab);
    // The body is already set here, so the line stays readable without a key.
    if (!key)
        return Tag::Bad;
    QByteArray bytes;
    bytes.reserve(covered.size() + body.size());
    bytes.append(covered).append(body);
    return key->Verifies(bytes, *mac) ? Tag::Good : Tag::Bad;
}

std::optional<Change::Kind> KindOf(QByteArrayView field)
{
    bool ok = false;
    const int kind = field.toInt(&ok);
    // Writing the number back refuses spellings that toInt accepts, such as +1 or 01.
    if (!ok || kind < Change::Add || kind > Change::Undo || QByteArray::number(kind) != field)
        return std::nullopt;
    return Change::Kind(kind);
}

bool WellFormed(const QList<QByteArrayView>& f)
{
    if (f.size() != FieldCount)
        return false;
    const int counted = f[CountField].toInt();
    // Two semicolons mean three rows; an empty field means none, not one.
    const qsizetype rows = f[RowsField].isEmpty() ? 0 : f[RowsField].count(';') + 1;
    return KindOf(f[WhatField]) && counted >= 0 && rows == counted && !f[IdField].isEmpty();
}

Journal::Entry Describe(const QList<QByteArrayView>& f)
{
    Journal::Entry e;
    e.Id = QString::fromLatin1(f.value(IdField));
    if (f.size() != FieldCount)
        return e;
    e.When = QDateTime::fromString(QString::fromLatin1(f[WhenField]), Qt::ISODateWithMs);
    e.ComputerUser = QString::fromUtf8(QByteArray::fromBase64(f[UserField].toByteArray()));
    e.Login = QString::fromUtf8(QByteArray::fromBase64(f[LoginField].toByteArray()));
    e.UndoOf = QString::fromLatin1(f[UndoOfField]);
    e.Rows = f[CountField].toInt();
    e.Names = QString::fromUtf8(QByteArray::fromBase64(f[NamesField].toByteArray()))
                  .split(u'\n', Qt::SkipEmptyParts);
    e.What = KindOf(f[WhatField]).value_or(Change::Edit);
    return e;
}

} // namespace changes::line
