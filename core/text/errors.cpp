#include "errors.h"

#include "texttable.h"

#include <QRegularExpression>

#include <algorithm>

#include <ibase.h>

// The message is kept as UTF-8, which is what ErrorMessage decodes again. The call name is kept as
// a bare pointer, so it must outlive the exception, as a string literal does.
DatabaseError::DatabaseError(const QString& message, std::vector<long> engineCodes, int sqlCode,
                             const char* call)
    : std::runtime_error(message.toStdString()), m_engineCodes(std::move(engineCodes)), m_sqlCode(sqlCode),
      m_call(call)
{
}

QString ErrorBoxText(const QStringList& messagesOuterFirst)
{
    QString text;
    // The list runs from outermost to innermost, so walking it backwards meets the innermost text
    // first.
    for (auto it = messagesOuterFirst.crbegin(); it != messagesOuterFirst.crend(); ++it)
        if (!it->isEmpty()) {
            text = *it;
            break;
        }
    // Letters and digits lie above '.', so "Error 5" gains a full stop, while "Failed!" stays as
    // it is because '!' lies below.
    if (!text.isEmpty() && text.back().unicode() > u'.')
        text += u'.';
    return text;
}

QString ErrorMessage(const std::exception& e)
{
    return QString::fromUtf8(e.what());
}

namespace {

const QString KeyMask = QStringLiteral("*********");

void CollectMessages(const std::exception& e, QStringList& chain)
{
    chain << ErrorMessage(e);
    try {
        // Does nothing when no exception is nested, which is what ends the recursion.
        std::rethrow_if_nested(e);
    } catch (const std::exception& inner) {
        CollectMessages(inner, chain);
    } catch (...) {
        // An inner exception of a foreign type has no message to read; the empty entry is skipped
        // by ErrorBoxText.
        chain << QString();
    }
}

} // namespace

QString ErrorBoxText(const std::exception& e)
{
    QStringList chain;
    CollectMessages(e, chain);
    return ErrorBoxText(chain);
}

bool RightsRefused(const std::exception& e)
{
    // Looks at the exception passed in, not at those nested inside it, so a wrapped DatabaseError
    // gives false.
    const auto* db = dynamic_cast<const DatabaseError*>(&e);
    return db && std::find(db->EngineCodes().begin(), db->EngineCodes().end(), isc_no_priv) !=
                     db->EngineCodes().end();
}

bool MoreThanOneRowRefused(const std::exception& e)
{
    const auto* db = dynamic_cast<const DatabaseError*>(&e);
    return db && std::find(db->EngineCodes().begin(), db->EngineCodes().end(), isc_sing_select_err) !=
                     db->EngineCodes().end();
}

bool RowLockRefused(const std::exception& e)
{
    const auto* db = dynamic_cast<const DatabaseError*>(&e);
    if (!db)
        return false;
    const long locks[] = {isc_lock_timeout, isc_lock_conflict, isc_update_conflict, isc_deadlock};
    return std::any_of(db->EngineCodes().begin(), db->EngineCodes().end(), [&](long code) {
        return std::find(std::begin(locks), std::end(locks), code) != std::end(locks);
    });
}

QString ErrorHint(const std::exception& e)
{
    const auto* db = dynamic_cast<const DatabaseError*>(&e);
    if (!db)
        return {};
    const struct
    {
        std::initializer_list<long> codes;
        texts::Id hint;
    } hints[] = {
        {{isc_unique_key_violation, isc_no_dup}, texts::HintPasswordTaken},
        {{isc_network_error, isc_net_connect_err, isc_net_connect_listen_err, isc_net_read_err,
          isc_net_write_err, isc_lost_db_connection, isc_conn_lost, isc_connect_reject, isc_att_shutdown,
          isc_shutdown},
         texts::HintNoConnection},
        {{isc_login}, texts::HintLoginRefused},
        {{isc_io_error}, texts::HintNoDatabase},
        {{isc_no_priv}, texts::HintNoRights},
        {{isc_lock_timeout, isc_lock_conflict, isc_update_conflict, isc_deadlock}, texts::HintRowLocked},
        {{isc_foreign_key}, texts::HintForeignKey},
    };
    // The order of the rows decides, not the order of the engine's codes: with both
    // isc_foreign_key and isc_no_dup present, the password hint wins.
    for (const auto& h : hints)
        for (long code : db->EngineCodes())
            if (std::find(h.codes.begin(), h.codes.end(), code) != h.codes.end())
                return texts::Text(h.hint);
    return {};
}

QString ErrorLogLine(const std::exception& e, const QStringList& keys)
{
    // Masking comes before the line breaks go, because the key pattern runs to the end of a line
    // and would otherwise swallow the joined rest.
    QString line = MaskKeys(ErrorMessage(e), keys);
    line.replace(u'\n', QLatin1String(" | "));
    if (const auto* db = dynamic_cast<const DatabaseError*>(&e); db && db->EngineCode() != 0)
        line += QStringLiteral(" [%1; engine code %2, SQLCODE %3]")
                    .arg(QString::fromUtf8(db->Call()))
                    .arg(db->EngineCode())
                    .arg(db->SqlCode());
    return line;
}

QString MaskKeys(QString text, const QStringList& keys)
{
    // The engine's own quotation of a refused key: the column names stay, the values go.
    static const QRegularExpression keyValue(QStringLiteral("(Problematic key value is )(.*)$"),
                                             QRegularExpression::MultilineOption);
    static const QRegularExpression oneColumn(QStringLiteral("^\\(\"([^\"]*)\" = .*\\)$"));
    QString masked;
    qsizetype from = 0;
    for (auto it = keyValue.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QRegularExpressionMatch column = oneColumn.match(m.captured(2));
        // One column keeps its name: ("ID" = '821994') becomes ("ID" = *********). A further
        // column, seen by the comma and quote, has the whole bracket masked, since the pattern
        // cannot part names from values there.
        const bool single = column.hasMatch() && !m.captured(2).contains(QLatin1String(", \""));
        masked += QStringView(text).mid(from, m.capturedStart(2) - from);
        masked += single ? QStringLiteral("(\"%1\" = %2)").arg(column.captured(1), KeyMask)
                         : QStringLiteral("(%1)").arg(KeyMask);
        from = m.capturedEnd(2);
    }
    masked += QStringView(text).mid(from);
    // Anywhere else (a trigger's own message, say), longest keys first so that a key inside a longer
    // one does not leave the rest of it behind.
    QStringList sorted;
    for (const QString& key : keys)
        if (!key.isEmpty())
            sorted << key;
    std::sort(sorted.begin(), sorted.end(),
              [](const QString& a, const QString& b) { return a.size() > b.size(); });
    for (const QString& key : sorted) {
        if (key.size() >= 4) {
            masked.replace(key, KeyMask);
        } else { // a short key only where it stands quoted: bare, it would spoil numbers and words
            // Both quote styles are tried and the quotes stay: '12' turns into '*********', while
            // 12 inside 5120 is left alone.
            for (QChar quote : {u'\'', u'"'})
                masked.replace(quote + key + quote, quote + KeyMask + quote);
        }
    }
    return masked;
}

Failure Describe(const std::exception& e, const QStringList& keys, bool showKeys)
{
    const QString hint = ErrorHint(e);
    const QString box = hint.isEmpty() ? ErrorBoxText(e) : hint + QStringLiteral("\n\n") + ErrorBoxText(e);
    const QString message = ErrorMessage(e);
    // showKeys lifts the mask from the shown texts; the log line is masked either way.
    return {showKeys ? message : MaskKeys(message, keys), hint, showKeys ? box : MaskKeys(box, keys),
            ErrorLogLine(e, keys)};
}
