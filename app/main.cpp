#include "Unit1.h"
#include "application.h"
#include "errors.h"
#include "modal.h"
#include "operationrunner.h"
#include "systemshell.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    int code = 1;
    {
        QApplication app(argc, argv);
        SetUpApplication(app);
        try {
            TForm1 form1(QCoreApplication::applicationDirPath());
            form1.show();
            code = app.exec();
            // The settings are saved. A connection attempt given up on a server that does not answer
            // may still hold its thread: the program does not wait for it, nor for the client library's
            // own clean-up, which would.
            if (!OperationRunner::WaitForAll(300))
                systemshell::EndAtOnce(code);
        } catch (const std::exception& e) {
            modal::Message(nullptr, QMessageBox::Critical, ErrorBoxText(e));
            code = 1;
        } catch (...) {
            modal::Message(nullptr, QMessageBox::Critical, QString());
            code = 1;
        }
    }
    return systemshell::Ended(code);
}
