#pragma once

#include "connection.h"
#include "settings.h"
#include "testdb.h"
#include "usergrid.h"
#include "usersession.h"

// A test of the command flows as the window runs them: the three database components, the settings
// they use, the session over them and a grid.
class SessionTest : public testdb::DatabaseTest
{
protected:
    tsys m_settings;
    Database m_db;
    Transaction m_tr{m_db};
    Query m_query{m_db};
    UserSession m_session{m_db, m_query, m_settings};
    UserGrid m_grid;
};
