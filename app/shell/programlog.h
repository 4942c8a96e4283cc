#pragma once

#include <QLoggingCategory>

// The program's log on standard error: failures by default; each list load too with
// QT_LOGGING_RULES="lomarix.info=true". No line holds a password.
Q_DECLARE_LOGGING_CATEGORY(lcProgram)
