/*
 * Stores a database name, login and protected password in the settings file's Base section,
 * exiting with 2 on wrong usage and 1 on a SettingsError.
 */
#include "inifile.h"
#include "secret.h"
#include "settings.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // The program name counts too, so three arguments give four.
    if (args.size() != 4) {
        std::fprintf(stderr, "usage: lomarix-write-ini SETTINGS_FILE DATABASE LOGIN  (password on stdin)\n");
        return 2;
    }
    QTextStream in(stdin);
    // Only the first line counts, without its line ending.
    const QString password = in.readLine();
    try {
        IniFile ini(args[1]);
        PasswordProtector protector;
        ini.WriteString(u"Base", u"File", args[2]);
        ini.WriteString(u"Base", u"Login", args[3]);
        ini.WriteString(u"Base", u"Pass", protector.Protect(password));
    } catch (const SettingsError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
