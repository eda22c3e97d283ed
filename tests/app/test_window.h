#pragma once
// The real window as the app tests open it: registered as the program's
// main window (its slots reach it through that pointer), with Qt's own file
// dialogs, which the tests fill in and accept, and shown.

#include "Main.h"

#include <QFileDialog>

inline TMainWindow* open_test_window() {
    auto* window = new TMainWindow;
    MainWindow = window;
    for (QFileDialog* dialog :
         {window->SaveDialog1, window->OpenDialog1, window->OpenDialog2, window->FolderDialog1})
        dialog->setOption(QFileDialog::DontUseNativeDialog);
    window->show();
    return window;
}

inline void close_test_window(TMainWindow*& window) {
    delete window;
    window = nullptr;
    MainWindow = nullptr;
}
