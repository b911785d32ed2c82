/*
 * Entry point that runs the tests through RunQtTests with a QApplication.
 */
#include "support/UTestMain.h"

#include <QApplication>

int main(int argc, char** argv) {
    return RunQtTests<QApplication>(argc, argv);
}
