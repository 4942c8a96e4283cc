#pragma once

#include "journal.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <optional>

// The journal's lines as the journal and its index read them (core/changes only).
namespace changes::line {

// The line kinds: the file's face, a change, and the settling of one, each ending in its tag; and the
// change and settling lines of the previous format, which had no tag.
constexpr char Face = '#';
constexpr char ChangeLine = 'E';
constexpr char SettledLine = 'O';
constexpr char OldChangeLine = 'C';
constexpr char OldSettledLine = 'S';

// The fields of a change's line: kind, id, when, computer user, login, what, undone change, rows
// counted, names, rows.
enum Field
{
    LineKind,
    IdField,
    WhenField,
    UserField,
    LoginField,
    WhatField,
    UndoOfField,
    CountField,
    NamesField,
    RowsField,
    FieldCount
};

// Base64 as the journal writes it, or nothing.
std::optional<QByteArray> StrictB64(QByteArrayView text);

// The first fields of a line, cut at tabs (the rows, the long part, are left as one).
QList<QByteArrayView> Fields(QByteArrayView line, int count);

// A tagged line's tag: the user's own, not (the line damaged, or written by someone else), or none at
// all (a line cut short).
enum class Tag
{
    Good,
    Bad,
    Cut,
};
// The tag of `line` in a file whose tags cover `covered` before each line, checked with `key` (none: no
// tag is good); `body` is set to the line before its tag.
Tag CheckTag(QByteArrayView line, const SealingKey* key, QByteArrayView covered, QByteArrayView& body);

std::optional<Change::Kind> KindOf(QByteArrayView field);

// Whether a change line's fields are as the program writes them (its rows aside): every field, a kind
// in range, an id, and as many rows as it counts.
bool WellFormed(const QList<QByteArrayView>& fields);

// What a change line's fields say of it, without its rows; its trust and state are the caller's. A line
// without every field says only its id.
Journal::Entry Describe(const QList<QByteArrayView>& fields);

} // namespace changes::line
