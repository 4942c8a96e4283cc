#include "Unit1.h"
#include "application.h"
#include "errors.h"
#include "modal.h"
#include "operationrunner.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    SetUpApplication(app);
    try {
        TForm1 form1(QCoreApplication::applicationDirPath());
        form1.show();
        const int code = app.exec();
        // The settings are saved. A connection attempt given up on a server that does not answer
        // may still hold its thread: the program does not wait for it, nor for the client library's
        // own clean-up, which would.
        if (!OperationRunner::WaitForAll(300)) {
            std::fflush(nullptr);
            std::_Exit(code);
        }
        return code;
    } catch (const std::exception& e) {
        modal::Message(nullptr, QMessageBox::Critical, ErrorBoxText(e));
    } catch (...) {
        modal::Message(nullptr, QMessageBox::Critical, QString());
    }
    return 1;
}
