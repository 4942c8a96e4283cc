/*
 * Turns a caught exception into text for a message box, a hint or a log line. The message travels
 * as UTF-8 inside std::runtime_error, and ErrorMessage decodes it again for the box and the log.
 * The box text looks through the nested exceptions, while the hint and the log line look only at
 * the exception passed in.
 */
#include "errors.h"

#include <algorithm>

#include <ibase.h>

DatabaseError::DatabaseError(const QString& message, std::vector<long> engineCodes, int sqlCode,
                             const char* call)
    : std::runtime_error(message.toStdString()), m_engineCodes(std::move(engineCodes)), m_sqlCode(sqlCode),
      m_call(call)
{
}

// Takes the innermost message that is not empty: "Save failed", "Disk full", "" gives "Disk
// full.". With no text at all the result is empty.
QString ErrorBoxText(const QStringList& messagesOuterFirst)
{
    QString text;
    for (auto it = messagesOuterFirst.crbegin(); it != messagesOuterFirst.crend(); ++it)
        if (!it->isEmpty()) {
            text = *it;
            break;
        }
    // Letters and digits have codes above that of '.', so they get a full stop; a final '.', '!'
    // or ')' stays as it is.
    if (!text.isEmpty() && text.back().unicode() > u'.')
        text += u'.';
    return text;
}

QString ErrorMessage(const std::exception& e)
{
    return QString::fromUtf8(e.what());
}

namespace {

void CollectMessages(const std::exception& e, QStringList& chain)
{
    chain << ErrorMessage(e);
    try {
        std::rethrow_if_nested(e);
    } catch (const std::exception& inner) {
        CollectMessages(inner, chain);
    } catch (...) {
        // An exception of another type has no message to read; ErrorBoxText skips the empty entry.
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

QString ErrorHint(const std::exception& e)
{
    const auto* db = dynamic_cast<const DatabaseError*>(&e);
    if (!db)
        return {};
    const struct
    {
        std::initializer_list<long> codes;
        const char* hint;
    } hints[] = {
        {{isc_unique_key_violation, isc_no_dup},
         "Пользователь с таким паролем уже есть в базе данных, возможно среди отключённых."},
        {{isc_network_error, isc_net_connect_err, isc_net_connect_listen_err, isc_net_read_err,
          isc_net_write_err, isc_lost_db_connection, isc_conn_lost, isc_connect_reject, isc_att_shutdown,
          isc_shutdown},
         "Нет связи с сервером базы данных: он не отвечает, остановлен или недоступен по сети."},
        {{isc_login}, "Сервер базы данных не принял логин или пароль, заданные в настройках."},
        {{isc_no_priv}, "У логина, заданного в настройках, нет прав на это действие в базе данных."},
    };
    // The table's order decides, not that of the engine codes: with both isc_login and
    // isc_network_error present, the connection hint wins.
    for (const auto& h : hints)
        for (long code : db->EngineCodes())
            if (std::find(h.codes.begin(), h.codes.end(), code) != h.codes.end())
                return QString::fromUtf8(h.hint);
    return {};
}

QString ErrorLogLine(const std::exception& e)
{
    QString line = ErrorMessage(e);
    // Keeps a message of several lines on one log line.
    line.replace(u'\n', QLatin1String(" | "));
    if (const auto* db = dynamic_cast<const DatabaseError*>(&e); db && db->EngineCode() != 0)
        line += QStringLiteral(" [%1; engine code %2, SQLCODE %3]")
                    .arg(QString::fromUtf8(db->Call()))
                    .arg(db->EngineCode())
                    .arg(db->SqlCode());
    return line;
}
