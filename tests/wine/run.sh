#!/bin/sh
# How ctest runs a Windows test program of a cross build: under Wine, with a time limit. A program
# that has not exited by then is killed (and one that ignores that, ten seconds later), and the run
# fails: under Wine a test process has been seen not to exit after its last test.
#   run.sh PROGRAM.exe [ARGUMENTS...]   (LOMARIX_WINE_TEST_SECONDS: the limit, 180 unless set)
exec timeout -k 10 "${LOMARIX_WINE_TEST_SECONDS:-180}" wine "$@"
