#include "application.h"

#include <QApplication>

#include <gtest/gtest.h>

// Window tests run on the offscreen platform; every box and dialog is answered by the test.
int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    SetUpApplication(app);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
