#pragma once

#include "user.h"

#include <QList>

class CommandServices;
class UserGrid;
class UserGridView;

// The commands on the users selected in the list: delete several at once, and enable or disable the
// selection. Each change runs in one transaction, all or nothing, and the list is read once after it.
class SelectionCommands
{
public:
    SelectionCommands(const UserGrid& users, UserGridView& view, CommandServices& services);

    // Delete with several users selected: asks once (the short names listed), deletes those no record
    // refers to, then offers to disable the enabled ones that are referred to.
    void DeleteSeveral(const QList<int>& rows);
    // "Отключить" and "Включить": the users selected.
    void SetEnabled(bool enabled);

private:
    QList<ListedUser> Listed(const QList<int>& rows) const;
    void OfferToDisable(const QList<ListedUser>& kept);

    const UserGrid& m_users;
    UserGridView& m_view;
    CommandServices& m_services;
};
