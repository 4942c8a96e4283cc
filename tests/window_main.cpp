#include "application.h"
#include "systemshell.h"

#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Window tests run on the offscreen platform; every box and dialog is answered by the test. The run
// ends as the program does (systemshell::Ended): on Windows at once, its result known and its output
// flushed, without waiting for the client library's threads of an attach given up on a silent server.
int main(int argc, char** argv)
{
    int code = 0;
    {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // The user's configuration folder (key file, the user's own settings file) is the test run's own.
        QTemporaryDir config;
        qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
        QApplication app(argc, argv);
        SetUpApplication(app);
        ::testing::InitGoogleTest(&argc, argv);
        code = RUN_ALL_TESTS();
    }
    return systemshell::Ended(code);
}
