#pragma once
// Drives the window's own (non-native) file dialogs as a user would, from a
// timer, since the dialogs run their own event loop.

#include <functional>
#include <memory>

#include <QAbstractItemView>
#include <QDialog>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QTimer>

// Once the dialog is on screen, let `answer` confirm or cancel it; `answer`
// returns false to be asked again on the next tick.
inline void whenShown(QFileDialog* dialog, std::function<bool(QFileDialog*)> answer) {
    auto* poll = new QTimer(dialog);
    // A bound in time, not in ticks: on a loaded machine the dialog's file
    // model may take seconds to settle.
    auto since = std::make_shared<QElapsedTimer>();
    since->start();
    QObject::connect(poll, &QTimer::timeout, dialog, [=] {
        if (!dialog->isVisible())
            return;
        if (!answer(dialog)) {
            if (since->elapsed() < 60000)
                return;
            dialog->reject(); // never settled: fail on what follows rather than hang
        }
        poll->stop();
        poll->deleteLater();
    });
    poll->start(5);
}

// Types the path into the file name box and confirms, once the dialog has
// settled on what it shows (it refills the box just after it opens).
inline bool typeAndOpen(QFileDialog* dialog, const QString& path) {
    auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
    if (!name)
        return false;
    // A file still selected in the list (the one the dialog was opened on,
    // when it exists) would win over a name put in the box from here.
    for (QAbstractItemView* view : dialog->findChildren<QAbstractItemView*>())
        view->clearSelection();
    name->setText(path);
    if (dialog->selectedFiles().value(0) != path)
        return false;
    static_cast<QDialog*>(dialog)->accept(); // what the Open button does
    return true;
}

// Types the path into the file name box and confirms at once, as a save
// dialog takes whatever is typed; false when there is no such box.
inline bool typeAndAccept(QFileDialog* dialog, const QString& path) {
    auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
    if (!name)
        return false;
    name->setText(path);
    static_cast<QDialog*>(dialog)->accept(); // what the Save/Open button does
    return true;
}

// Answers the next showing of the dialog with `path` at once, or cancels it
// when `path` is empty or cannot be typed.
inline void acceptWhenShown(QFileDialog* dialog, const QString& path) {
    whenShown(dialog, [path](QFileDialog* d) {
        if (path.isEmpty() || !typeAndAccept(d, path))
            d->reject();
        return true;
    });
}

// Answers the next showing of the dialog with `path`, or cancels it when
// `path` is empty.
inline void openWhenShown(QFileDialog* dialog, const QString& path) {
    whenShown(dialog, [path](QFileDialog* d) {
        if (!path.isEmpty())
            return typeAndOpen(d, path);
        d->reject();
        return true;
    });
}
