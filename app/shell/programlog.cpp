/*
 * Defines the program's log category, silent below warnings unless rules say otherwise.
 */
#include "programlog.h"

Q_LOGGING_CATEGORY(lcProgram, "lomarix", QtWarningMsg)
