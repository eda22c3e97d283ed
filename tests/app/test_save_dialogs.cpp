// The two "Select ... File" buttons drive the real save dialog.
#include "Main.h"
#include "support/file_dialog_driver.h"

#include <functional>
#include <memory>

#include <QFileDialog>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Types a path into the dialog's file name box and confirms, as a user would.
void typeAndSave(QFileDialog* dialog, const QString& path) {
    QVERIFY(typeAndAccept(dialog, path));
}

// Once the dialog is on screen, note the file name it offers and let `answer`
// confirm or cancel it, as a user would.
void noteOfferAndAnswer(QFileDialog* dialog, QString* offered,
                        std::function<void(QFileDialog*)> answer) {
    whenShown(dialog, [=](QFileDialog* d) {
        *offered = QFileInfo(d->selectedFiles().value(0)).fileName();
        answer(d);
        return true;
    });
}

} // namespace

class SaveDialogTest : public QObject {
    Q_OBJECT

  private slots:
    void chooseThenCancelKeepsTheChoice_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("offeredName");
        QTest::newRow("key") << "browse1"
                             << "save_keyu"
                             << "mykey.key";
        QTest::newRow("certificate") << "browse2"
                                     << "save_certu"
                                     << "mycert.crt";
    }

    void chooseThenCancelKeepsTheChoice() {
        QFETCH(QString, button);
        QFETCH(QString, edit);
        QFETCH(QString, offeredName);

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        TMainWindow window;
        MainWindow = &window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.SaveDialog1->setOption(QFileDialog::DontUseNativeDialog);
        auto* browse = window.findChild<QPushButton*>(button);
        auto* path = window.findChild<QLineEdit*>(edit);
        QVERIFY(browse && path);

        // Confirm a file of our own choosing: the edit shows its full path.
        const QString chosen = dir.filePath("chosen.out");
        QString offered;
        noteOfferAndAnswer(window.SaveDialog1, &offered,
                           [&](QFileDialog* d) { typeAndSave(d, chosen); });
        QTest::mouseClick(browse, Qt::LeftButton);
        QCOMPARE(offered, offeredName);
        QCOMPARE(path->text(), chosen);

        // The next time the dialog offers the same name again; cancelling
        // leaves the earlier choice in place.
        offered.clear();
        noteOfferAndAnswer(window.SaveDialog1, &offered, [](QFileDialog* d) { d->reject(); });
        QTest::mouseClick(browse, Qt::LeftButton);
        QCOMPARE(offered, offeredName);
        QCOMPARE(path->text(), chosen);

        // Choosing an existing file asks nothing more: the job overwrites it.
        QFile existing(dir.filePath("existing.out"));
        QVERIFY(existing.open(QIODevice::WriteOnly));
        existing.close();
        noteOfferAndAnswer(window.SaveDialog1, &offered,
                           [&](QFileDialog* d) { typeAndSave(d, existing.fileName()); });
        QTest::mouseClick(browse, Qt::LeftButton);
        QCOMPARE(path->text(), existing.fileName());
        MainWindow = nullptr;
    }

    void openDialogOffersCertificates() {
        TMainWindow window;
        const QStringList filters = window.OpenDialog1->nameFilters();
        QCOMPARE(filters.size(), 3);
        QVERIFY(filters.at(0).contains("*.crt") && filters.at(0).contains("*.pem"));
        QCOMPARE(window.OpenDialog1->acceptMode(), QFileDialog::AcceptOpen);
        QCOMPARE(window.OpenDialog1->fileMode(), QFileDialog::ExistingFile);
    }
};

QTEST_MAIN(SaveDialogTest)
#include "test_save_dialogs.moc"
