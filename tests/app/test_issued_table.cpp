// The Local CA tab's "Issued Certificates" filled from a CA's store: one
// real certificate issued by the CA's job and three rows written straight
// into the store, one for each colour. The table is read on a worker
// thread, so the test waits for it; then the colours, the sort, the filter
// and the double-click that opens a certificate in the Certificate Parser.
#include "IssuedStore.h"
#include "Main.h"
#include "test_window.h"

#include <QTemporaryDir>
#include <QtTest>

#include "ca/issuance.h"
#include "ca/records.h"

namespace {

stored_certificate syntheticRow(const std::string& serial, std::int64_t notAfter, bool revoked) {
    stored_certificate row;
    row.serial = serial;
    row.subject_text = "CN=" + serial + ".test";
    row.names = {serial + ".test"};
    row.not_before = notAfter - 90 * 86400;
    row.not_after = notAfter;
    row.key_algorithm = "EC P-256";
    row.profile = "server";
    row.fingerprint = std::string(64, serial[0]);
    row.der = {0x30, 0x03, 0x02, 0x01, static_cast<std::uint8_t>(serial[0])};
    row.made_by = "window";
    if (revoked) {
        row.state = certificate_state::revoked;
        row.revoked_at = notAfter - 86400 * 80;
        row.revocation_reason = "keyCompromise";
    }
    return row;
}

// The table's rows as shown (sorted and filtered): the serial column.
QStringList shownSerials(const QAbstractItemView* table) {
    QStringList serials;
    const QAbstractItemModel* model = table->model();
    for (int r = 0; r < model->rowCount(); ++r)
        serials << model->index(r, issuedSerial).data().toString();
    return serials;
}

// The shown row whose serial is `serial`; -1 when none.
int rowOf(const QAbstractItemView* table, const QString& serial) {
    return static_cast<int>(shownSerials(table).indexOf(serial));
}

} // namespace

class IssuedTableTest : public QObject {
    Q_OBJECT

  private:
    QTemporaryDir scratch_;
    QString folder_;
    std::string issuedSerial_;

  private slots:
    void initTestCase() {
        QVERIFY(scratch_.isValid());
        folder_ = scratch_.filePath(QStringLiteral("ca"));
        qputenv("CERTIVANE_CA_DIR", QFile::encodeName(folder_));
        // The trust stores the tab reads when it opens: none of the machine's.
        QVERIFY(QDir().mkpath(scratch_.filePath(QStringLiteral("home"))));
        qputenv("HOME", QFile::encodeName(scratch_.filePath(QStringLiteral("home"))));
        qputenv("CERTIVANE_SYSTEM_ANCHORS",
                QFile::encodeName(scratch_.filePath(QStringLiteral("anchors"))));
        qputenv("CERTIVANE_SYSTEM_UPDATE", "/bin/false");
        qputenv("CERTIVANE_SYSTEM_BUNDLE",
                QFile::encodeName(scratch_.filePath(QStringLiteral("bundle.crt"))));
        qputenv("CERTIVANE_JAVA_CACERTS",
                QFile::encodeName(scratch_.filePath(QStringLiteral("cacerts"))));
        const std::string folder = QFile::encodeName(folder_).toStdString();
        ca_init_params init;
        init.folder = folder;
        init.curve = keys::EcCurve::p256;
        init.key_bits = 0;
        QVERIFY(ca_init(init).ok());
        ca_issue_params issue;
        issue.folder = folder;
        issue.names = {"real.test"};
        issue.curve = keys::EcCurve::p256;
        issue.key_bits = 0;
        issue.key_path =
            QFile::encodeName(scratch_.filePath(QStringLiteral("real.key"))).toStdString();
        issue.cert_path =
            QFile::encodeName(scratch_.filePath(QStringLiteral("real.crt"))).toStdString();
        const ca_outcome issued = ca_issue(issue);
        QVERIFY(issued.ok());
        issuedSerial_ = issued.serial;

        const opened_store opened = open_ca_store(folder, {});
        QVERIFY(opened.status.ok());
        const std::int64_t now = now_seconds();
        QVERIFY(
            opened.store->insert_certificate(syntheticRow("aa01", now + 10 * 86400, false)).ok());
        QVERIFY(
            opened.store->insert_certificate(syntheticRow("bb02", now - 5 * 86400, false)).ok());
        QVERIFY(
            opened.store->insert_certificate(syntheticRow("cc03", now + 60 * 86400, true)).ok());
    }

    void fillsColoursSortsFiltersAndOpens() {
        TMainWindow* window = open_test_window();
        window->ca_folderu->setText(folder_);
        window->refreshCaState();
        QTableView* table = window->issuedTable;
        QTRY_COMPARE_WITH_TIMEOUT(table->model()->rowCount(), 4, 30000);
        const QAbstractItemModel* model = table->model();

        const QString real = QString::fromStdString(issuedSerial_);
        struct Expected {
            QString serial;
            QString status;
            QColor background;
        };
        for (const Expected& e :
             {Expected{real, QStringLiteral("valid"), QColor()},
              Expected{QStringLiteral("aa01"), QStringLiteral("expiring"), kIssuedExpiring},
              Expected{QStringLiteral("bb02"), QStringLiteral("expired"), kIssuedExpired},
              Expected{QStringLiteral("cc03"), QStringLiteral("revoked"), kIssuedRevoked}}) {
            const int r = rowOf(table, e.serial);
            QVERIFY2(r >= 0, qPrintable(e.serial));
            QCOMPARE(model->index(r, issuedStatus).data().toString(), e.status);
            for (int c = 0; c < model->columnCount(); ++c) {
                const QVariant background = model->index(r, c).data(Qt::BackgroundRole);
                if (e.background.isValid())
                    QCOMPARE(background.value<QBrush>().color(), e.background);
                else
                    QVERIFY(!background.isValid());
            }
        }
        QCOMPARE(model->index(rowOf(table, real), issuedNames).data().toString(),
                 QStringLiteral("real.test"));

        // Days left sort as numbers (as text, "9" would come last).
        table->sortByColumn(issuedDaysLeft, Qt::AscendingOrder);
        QCOMPARE(shownSerials(table), (QStringList{QStringLiteral("bb02"), QStringLiteral("aa01"),
                                                   QStringLiteral("cc03"), real}));

        window->issuedFilter->setText(QStringLiteral("EXPIR"));
        QCOMPARE(shownSerials(table),
                 (QStringList{QStringLiteral("bb02"), QStringLiteral("aa01")}));
        window->issuedFilter->setText(QStringLiteral("real.TEST"));
        QCOMPARE(shownSerials(table), QStringList{real});
        window->issuedFilter->clear();
        QCOMPARE(shownSerials(table).size(), 4);

        const QModelIndex cell = model->index(rowOf(table, real), issuedNames);
        table->setCurrentIndex(cell);
        // The viewer tells in a message box what it makes of the signature.
        auto* dismiss = new QTimer(window);
        QObject::connect(dismiss, &QTimer::timeout, [] {
            if (QWidget* modal = QApplication::activeModalWidget())
                modal->close();
        });
        dismiss->start(50);
        emit table->doubleClicked(cell);
        dismiss->stop();
        QCOMPARE(window->TabControl2->currentWidget(), window->Parser);
        QVERIFY(
            window->upload_fileu->text().endsWith(QStringLiteral("certivane-%1.crt").arg(real)));
        QCOMPARE(window->cert_parse_err->text(), QString());
        close_test_window(window);
    }
};

QTEST_MAIN(IssuedTableTest)
#include "test_issued_table.moc"
