/*
 * Starts the application, shows the main form and runs the event loop; an exception caught here is
 * shown in a box and gives exit code 1.
 */
#include "Unit1.h"
#include "application.h"
#include "errors.h"
#include "modal.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    // Built outside the try block, so it still exists when the handlers show their boxes.
    QApplication app(argc, argv);
    SetUpApplication(app);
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
