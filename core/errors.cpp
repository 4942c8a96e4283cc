#include "errors.h"

DatabaseError::DatabaseError(const QString& message, long engineCode, int sqlCode, const char* call)
    : std::runtime_error(message.toStdString()), m_engineCode(engineCode), m_sqlCode(sqlCode), m_call(call)
{
}

QString ErrorBoxText(const QStringList& messagesOuterFirst)
{
    QString text;
    for (auto it = messagesOuterFirst.crbegin(); it != messagesOuterFirst.crend(); ++it)
        if (!it->isEmpty()) {
            text = *it;
            break;
        }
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

QString ErrorLogLine(const std::exception& e)
{
    QString line = ErrorMessage(e);
    line.replace(u'\n', QLatin1String(" | "));
    if (const auto* db = dynamic_cast<const DatabaseError*>(&e); db && db->EngineCode() != 0)
        line += QStringLiteral(" [%1; engine code %2, SQLCODE %3]")
                    .arg(QString::fromUtf8(db->Call()))
                    .arg(db->EngineCode())
                    .arg(db->SqlCode());
    return line;
}
