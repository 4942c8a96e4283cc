#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// The test databases made and read through the client library itself, for where isql cannot be run
// (a Windows test under Wine starts a Linux program but reads neither its output nor its exit code).
// The scripts are isql's: statements ended by the terminator, SET TERM, SET SQL DIALECT, COMMIT,
// CREATE DATABASE; DDL is committed as it runs (isql's AUTODDL), the rest at COMMIT and at the end.
// Test fixture only: the program's own connection layer is what the tests check, so none of it is used.
namespace testdb::api {

// Runs `script` (bytes as the server stores them: connection character set NONE) on `database`, or on
// none when the script creates one. Stops at the first failing statement and fails the test there.
void RunScript(const QString& user, const QString& password, const QString& database,
               const QByteArray& script);

// Runs a select of one text column and answers its values, row by row, as the server gives them.
// A NULL comes back as a null QByteArray. Fails the test on an error.
QList<QByteArray> SelectColumn(const QString& user, const QString& password, const QString& database,
                               const QByteArray& select);

// The statements of an isql script, each with the dialect it runs in and without its terminator;
// isql's own commands (SET TERM, SET SQL DIALECT, SET LIST and the like) are taken out and applied.
struct Statement
{
    QByteArray sql;
    int dialect; // 0: the database's own
};
QList<Statement> SplitScript(const QByteArray& script);

} // namespace testdb::api
