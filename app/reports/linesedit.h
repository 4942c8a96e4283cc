#pragma once

#include <QMimeData>
#include <QPlainTextEdit>

#include <functional>

// A box of lines that takes no more than a given number of lines from a paste or a drop (the rest
// would cost seconds of layout for nothing that can be used), and says how many the paste held.
class LinesEdit : public QPlainTextEdit
{
    Q_OBJECT
public:
    using QPlainTextEdit::QPlainTextEdit;

    // At most `lines` lines that hold something are taken from a paste.
    void SetLineLimit(int lines) { m_limit = lines; }

signals:
    // A paste of `lines` lines that hold something was cut to the limit.
    void PasteCut(int lines);

protected:
    void insertFromMimeData(const QMimeData* source) override
    {
        if (!source || !source->hasText() || m_limit <= 0)
            return QPlainTextEdit::insertFromMimeData(source);
        const QString text = source->text();
        int lines = 0;
        qsizetype cut = -1;
        for (qsizetype from = 0; from < text.size();) {
            qsizetype end = text.indexOf(u'\n', from);
            if (end < 0)
                end = text.size();
            if (!QStringView(text).mid(from, end - from).trimmed().isEmpty() && ++lines == m_limit + 1)
                cut = from;
            from = end + 1;
        }
        if (cut < 0)
            return QPlainTextEdit::insertFromMimeData(source);
        emit PasteCut(lines); // (before the text, whose change is checked at once)
        insertPlainText(text.left(cut));
    }

private:
    int m_limit = 0;
};
