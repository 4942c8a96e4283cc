#include "Unit1.h"
#include "errors.h"
#include "modal.h"

#include <QApplication>
#include <QFont>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("lomarix-users"));
    // The windows are laid out for Tahoma 8 pt; where it is missing, take the closest narrow sans.
    QFont::insertSubstitutions(QStringLiteral("Tahoma"),
                               {QStringLiteral("DejaVu Sans Condensed"),
                                QStringLiteral("Liberation Sans Narrow"), QStringLiteral("Liberation Sans"),
                                QStringLiteral("DejaVu Sans")});
    try {
        TForm1 form1(QCoreApplication::applicationDirPath());
        form1.show();
        return app.exec();
    } catch (const std::exception& e) {
        modal::Message(nullptr, QMessageBox::Critical, ErrorBoxText(e));
    } catch (...) {
        modal::Message(nullptr, QMessageBox::Critical, QString());
    }
    return 1;
}
