/*
 * Reads and copies row images one column at a time. The getters share one case-insensitive search
 * by name, so an absent column and one holding NULL give the same empty or zero result.
 */
#include "change.h"

#include "ansitext.h"

namespace changes {

const Column* RowImage::Find(QByteArrayView name) const
{
    for (const Column& c : Columns)
        if (c.Name.compare(name, Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

QByteArray RowImage::Key() const
{
    const Column* c = Find("ID");
    return c && !c->Null ? c->Value : QByteArray();
}

QString RowImage::ShortName() const
{
    const Column* c = Find("SHORTNAME");
    return c && !c->Null ? text::FromAnsi(text::Trim(c->Value)) : QString();
}

QString RowImage::FullName() const
{
    const Column* c = Find("FULLNAME");
    return c && !c->Null ? text::FromAnsi(text::Trim(c->Value)) : QString();
}

int RowImage::IsValid() const
{
    const Column* c = Find("ISVALID");
    return c && !c->Null ? c->Value.trimmed().toInt() : 0;
}

// Changes a copy, so the row it is called on stays as it was. A name that is not found is appended
// as a new last column.
RowImage RowImage::With(QByteArrayView name, const QByteArray& value, bool text) const
{
    RowImage row = *this;
    for (Column& c : row.Columns)
        if (c.Name.compare(name, Qt::CaseInsensitive) == 0) {
            c.Null = value.isNull();
            c.Value = value.isNull() ? QByteArray() : value;
            c.Text = text;
            return row;
        }
    row.Columns << Column{name.toByteArray(), value.isNull(), text, value.isNull() ? QByteArray() : value};
    return row;
}

} // namespace changes
