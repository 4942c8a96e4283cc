#include "application.h"

#include "icons.h"
#include "keys.h"

#include <QApplication>
#include <QDir>
#include <QFont>
#include <QFontDatabase>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <csignal>
#include <sys/prctl.h>

namespace {

void InstallRussianTranslation(QApplication& app)
{
    auto* translator = new QTranslator(&app);
    if (translator->load(QStringLiteral("qtbase_ru"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
    else
        delete translator;
}

void ProvideTahoma()
{
    if (!QFontDatabase::families().contains(QStringLiteral("Tahoma"))) {
        const QDir wine(QString::fromLatin1(WineFontFolder));
        for (const QString& file : {QStringLiteral("tahoma.ttf"), QStringLiteral("tahomabd.ttf")})
            if (wine.exists(file))
                QFontDatabase::addApplicationFont(wine.filePath(file));
    }
    // Where no Tahoma can be had, the closest narrow sans.
    QFont::insertSubstitutions(QStringLiteral("Tahoma"),
                               {QStringLiteral("DejaVu Sans Condensed"),
                                QStringLiteral("Liberation Sans Narrow"), QStringLiteral("Liberation Sans"),
                                QStringLiteral("DejaVu Sans")});
}

} // namespace

void SetUpApplication(QApplication& app)
{
#if !defined(__SANITIZE_ADDRESS__) // (its leak check reads the process as a debugger does)
    // Another program of the same user may not read the database password out of this one's memory,
    // nor make it dump its memory to a file.
    ::prctl(PR_SET_DUMPABLE, 0);
#endif
    // A file-size limit makes a write fail (the export and the settings say so) instead of killing us.
    ::signal(SIGXFSZ, SIG_IGN);
    Q_INIT_RESOURCE(app); // the resources live in a static library
    QApplication::setApplicationName(QStringLiteral("lomarix-users"));
    QApplication::setApplicationVersion(QStringLiteral(LOMARIX_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("org.lomarix.users"));
    QApplication::setWindowIcon(icons::Program());
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    InstallRussianTranslation(app);
    keys::TakeAltKeysOnAnyLayout(app);
    ProvideTahoma();
}
