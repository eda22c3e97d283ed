#pragma once
// Answers the window's passphrase dialog (PassphraseDialog) as a user would,
// from a timer, since the dialog runs its own event loop.

#include <functional>
#include <memory>

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

// Once the next passphrase dialog is up, `answer` types into it and accepts
// or cancels it. A dialog that never comes leaves the timer to give up.
inline void answerPassphraseDialog(std::function<void(QDialog*)> answer) {
    auto* poll = new QTimer;
    auto tries = std::make_shared<int>(0);
    QObject::connect(poll, &QTimer::timeout, [=] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr || dialog->objectName() != "PassphraseDialog") {
            if (++*tries < 2000)
                return;
        } else {
            answer(dialog);
        }
        poll->stop();
        poll->deleteLater();
    });
    poll->start(5);
}

inline QPushButton* passphraseOkButton(QDialog* dialog) {
    return dialog->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok);
}

// Types the passphrase (into both fields when there are two) and clicks OK.
inline void typePassphraseAndAccept(QDialog* dialog, const QString& passphrase) {
    for (const char* name : {"passphraseEdit", "repeatEdit"}) {
        auto* edit = dialog->findChild<QLineEdit*>(name);
        if (edit != nullptr && edit->isVisible())
            QTest::keyClicks(edit, passphrase);
    }
    QTest::mouseClick(passphraseOkButton(dialog), Qt::LeftButton);
}
