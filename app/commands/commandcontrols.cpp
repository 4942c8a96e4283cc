#include "commandcontrols.h"

#include "texttable.h"

#include <QAbstractButton>
#include <QAction>

QString LacksText(const QStringList& rights)
{
    return texts::Format(texts::LoginLacks, rights.join(QStringLiteral(", ")));
}

void CommandControls::Apply(const CommandState& state, bool idle)
{
    m_state = state;
    for (const Command& c : m_commands) {
        const bool may = idle && (!c.May || c.May(state));
        const QStringList lacking = c.Needs ? state.Lacking.*c.Needs : QStringList();
        const QString lacks = lacking.isEmpty() ? QString() : LacksText(lacking);
        if (c.Button) {
            c.Button->setEnabled(may);
            if (!c.Tip.isEmpty())
                c.Button->setToolTip(lacks.isEmpty() ? c.Tip : c.Tip + u'\n' + lacks);
        }
        if (c.Item) {
            c.Item->setEnabled(may);
            c.Item->setToolTip(lacks);
        }
    }
}

QString CommandControls::RightsNote() const
{
    QStringList all;
    for (const QStringList* lacking : {&m_state.Lacking.Add, &m_state.Lacking.Edit, &m_state.Lacking.Delete})
        for (const QString& right : *lacking)
            if (!all.contains(right))
                all << right;
    return all.isEmpty() ? QString() : LacksText(all);
}
