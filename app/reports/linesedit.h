#pragma once

#include <QMimeData>
#include <QPlainTextEdit>

#include <functional>
#include <utility>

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
    // A paste's text is asked for once: the clipboard's owner may answer one request and go (a clipboard
    // tool, a program that closes), and what Qt handed over is not to be asked again. No text, no paste.
    void insertFromMimeData(const QMimeData* source) override
    {
        if (!source || isReadOnly())
            return;
        QString text = source->text();
        if (text.isEmpty())
            return;
        if (const auto [lines, cut] = Cut(text); cut >= 0) {
            emit PasteCut(lines); // (before the text, whose change is checked at once)
            text.truncate(cut);
        }
        insertPlainText(text);
        ensureCursorVisible();
    }

private:
    // The lines of `text` that hold something, and where the first past the limit starts (-1: none is).
    std::pair<int, qsizetype> Cut(const QString& text) const
    {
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
        return {lines, m_limit > 0 ? cut : -1};
    }

    int m_limit = 0;
};
