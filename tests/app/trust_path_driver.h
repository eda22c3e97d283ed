#pragma once
// Driving the viewer's trust path as a user does: a file opened with
// "Upload and Parse Cert", the verdict line once the worker has reported,
// and a column of the path.

#include "Main.h"
#include "support/file_dialog_driver.h"

#include <QStringList>
#include <QTreeWidget>
#include <QtTest>

inline void open_in_viewer(TMainWindow* window, const QString& path) {
    openWhenShown(window->OpenDialog1, path);
    QTest::mouseClick(window->ParseBtn, Qt::LeftButton);
}

inline QString trust_verdict(TMainWindow* window, int timeout_ms = 20000) {
    const QString checking = QStringLiteral("Checking the path…");
    if (!QTest::qWaitFor([&] { return window->trust_verdictu->text() != checking; }, timeout_ms))
        return checking;
    return window->trust_verdictu->text();
}

inline QStringList trust_column(TMainWindow* window, int c) {
    QStringList out;
    for (int i = 0; i < window->trust_pathu->topLevelItemCount(); ++i)
        out << window->trust_pathu->topLevelItem(i)->text(c);
    return out;
}
