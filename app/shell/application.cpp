#include "application.h"

#include "icons.h"
#include "keys.h"
#include "systemshell.h"

#include <QApplication>
#include <QDir>
#include <QFont>
#include <QFontDatabase>
#include <QIcon>
#include <QLocale>
#include <QTranslator>

namespace {

void InstallRussianTranslation(QApplication& app)
{
    auto* translator = new QTranslator(&app);
    if (translator->load(QStringLiteral("qtbase_ru"), systemshell::QtTranslationsFolder()))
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
    systemshell::GuardProcess();
    Q_INIT_RESOURCE(app); // the resources live in a static library
    QApplication::setApplicationName(QStringLiteral("lomarix-users"));
    QApplication::setApplicationVersion(QStringLiteral(LOMARIX_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("org.lomarix.users"));
    QApplication::setWindowIcon(icons::Program());
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    InstallRussianTranslation(app);
    keys::TakeAltKeysOnAnyLayout(app);
    systemshell::SetStyle();
    ProvideTahoma();
}
