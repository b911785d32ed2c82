#pragma once
// A main window for screen tests: frames open in its page control; it never ends the program.

#include "shell/UFXMain.h"

#include <QTabWidget>

class TTestMain : public TFXMain {
public:
    TTestMain() {
        DestroyWaitMs = 0;
        Pages = new QTabWidget(this);
        setCentralWidget(Pages);
        resize(800, 600);
    }
    QTabWidget* GetPageControl() const override { return Pages; }
    void Terminate() override {}
    QTabWidget* Pages;
};
