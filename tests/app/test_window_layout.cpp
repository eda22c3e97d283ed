// The window on a laptop screen: it fits, every control is shown whole, its
// size and panels come back as they were left, and the keyboard reaches every
// input in reading order. Run on 1280x720, 1366x768 and at 200% on 2560x1440
// (CERTIVANE_TEST_SCREEN names the logical size the run expects).
#include "Main.h"

#include <memory>

#include <QtTest>

namespace {

// The tabs as a user goes through them, the generator's two included.
QList<QWidget*> everyPage(TMainWindow& w) {
    return {w.Information1, w.Information2, w.LocalCA, w.Parser, w.About, w.Copyright};
}

void showPage(TMainWindow& w, QWidget* page) {
    if (page == w.Information1 || page == w.Information2) {
        w.TabControl2->setCurrentWidget(w.Generator);
        w.TabControl1->setCurrentWidget(page);
    } else {
        w.TabControl2->setCurrentWidget(page);
    }
    QCoreApplication::processEvents();
}

// A widget drawn by another (a table's header, a combo box's parts) is that
// widget's business.
bool ownPart(const QWidget* widget, const QWidget* page) {
    for (const QWidget* up = widget->parentWidget(); up != nullptr && up != page;
         up = up->parentWidget())
        if (qobject_cast<const QAbstractScrollArea*>(up) || qobject_cast<const QComboBox*>(up))
            return false;
    return true;
}

QList<QWidget*> shownOn(QWidget* page) {
    QList<QWidget*> shown;
    for (QWidget* widget : page->findChildren<QWidget*>())
        if (widget->isVisible() && ownPart(widget, page))
            shown.append(widget);
    return shown;
}

// The widgets that take focus from the keyboard on a page, in the order the
// Tab key visits them.
QStringList focusOrder(QWidget* page) {
    QWidget* start = page;
    QStringList order;
    QWidget* at = start->nextInFocusChain();
    while (at != start) {
        if (page->isAncestorOf(at) && at->isVisibleTo(page) && (at->focusPolicy() & Qt::TabFocus) &&
            ownPart(at, page) && !at->objectName().isEmpty())
            order.append(at->objectName());
        at = at->nextInFocusChain();
    }
    return order;
}

} // namespace

class WindowLayoutTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TMainWindow> window;
    QRect available;

    void open() {
        window = std::make_unique<TMainWindow>();
        MainWindow = window.get();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }

  private slots:
    void initTestCase() {
        const QScreen* screen = QGuiApplication::primaryScreen();
        QVERIFY(screen != nullptr);
        const QString expected = qEnvironmentVariable("CERTIVANE_TEST_SCREEN");
        const QSize size = screen->geometry().size();
        QCOMPARE(QString::number(size.width()) + 'x' + QString::number(size.height()), expected);
        available = screen->availableGeometry();
    }

    void init() {
        // Each case starts as on a first run.
        QSettings settings(QSettings::IniFormat, QSettings::UserScope, "certivane", "window");
        settings.clear();
        settings.sync();
        open();
    }
    void cleanup() {
        MainWindow = nullptr;
        window.reset();
    }

    void fitsTheScreen() {
        TMainWindow& w = *window;
        const QMargins frame = w.windowHandle()->frameMargins();
        QVERIFY2(available.contains(w.frameGeometry()),
                 qPrintable(QString("%1,%2 %3x%4")
                                .arg(w.frameGeometry().x())
                                .arg(w.frameGeometry().y())
                                .arg(w.frameGeometry().width())
                                .arg(w.frameGeometry().height())));
        for (const QSize& hint : {w.minimumSizeHint(), w.minimumSize(), w.sizeHint()}) {
            const QSize outer = hint.grownBy(frame);
            QVERIFY2(outer.width() <= available.width() && outer.height() <= available.height(),
                     qPrintable(QString("%1x%2").arg(hint.width()).arg(hint.height())));
        }
        // Resizable, with room to grow on a larger screen.
        QVERIFY(w.maximumWidth() > available.width());
        QVERIFY(!(w.windowFlags() & Qt::MSWindowsFixedSizeDialogHint));
    }

    // At the smallest size the layouts allow and at the window's size on
    // this screen: every control of every tab inside the window, and every
    // label, button and box whole.
    void everyControlShownWhole_data() {
        QTest::addColumn<bool>("smallest");
        QTest::newRow("as opened") << false;
        QTest::newRow("smallest") << true;
    }
    void everyControlShownWhole() {
        QFETCH(bool, smallest);
        TMainWindow& w = *window;
        if (smallest)
            w.resize(w.minimumSizeHint());
        // Every status line shown, as after a job, in its longest state.
        for (QLabel* status : {w.ca_error, w.Success})
            status->show();
        int checked = 0;
        for (QWidget* page : everyPage(w)) {
            showPage(w, page);
            QCoreApplication::processEvents();
            for (QWidget* widget : shownOn(page)) {
                const QString name = page->objectName() + '/' + widget->objectName() + ' ' +
                                     widget->metaObject()->className();
                const QRect inWindow(widget->mapTo(&w, QPoint(0, 0)), widget->size());
                QVERIFY2(w.rect().contains(inWindow), qPrintable(name + " outside the window"));
                QVERIFY2(widget->parentWidget()->rect().contains(widget->geometry()),
                         qPrintable(name + " outside its parent"));
                QVERIFY2(!widget->size().isEmpty(), qPrintable(name + " has no room"));
                if (auto* label = qobject_cast<QLabel*>(widget);
                    label && !label->text().isEmpty()) {
                    const bool whole =
                        label->wordWrap() ? label->heightForWidth(label->width()) <= label->height()
                                          : label->sizeHint().width() <= label->width() &&
                                                label->sizeHint().height() <= label->height();
                    QVERIFY2(whole, qPrintable(name + " cut: " + label->text()));
                    ++checked;
                }
                if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
                    QVERIFY2(button->sizeHint().width() <= button->width(),
                             qPrintable(name + " cut: " + button->text()));
                    ++checked;
                }
            }
        }
        QVERIFY(checked > 80);
    }

    // Extra room goes to what shows more with it: the tables and trees, not
    // the margins.
    void extraRoomGoesToTheTablesAndTrees() {
        TMainWindow& w = *window;
        // From the size at which every control has the room it asks for.
        w.resize(w.sizeHint());
        w.TabControl2->setCurrentWidget(w.LocalCA);
        // The tab reads the trust stores when opened; its summary line
        // settles first.
        QVERIFY(QTest::qWaitFor([] { return GeneratorJob::running() == 0; }, 60000));
        QCoreApplication::processEvents();
        const int tableHeight = w.issuedTable->height();
        // Taller: the table takes all of it (the same width keeps the
        // wrapped lines around it as they were).
        w.resize(w.size() + QSize(0, 200));
        QCoreApplication::processEvents();
        QCOMPARE(w.issuedTable->height(), tableHeight + 200);
        // Wider: the viewer's trees take it, the fields keep their width.
        w.TabControl2->setCurrentWidget(w.Parser);
        QCoreApplication::processEvents();
        const int treeWidth = w.details_treeu->width();
        const int pathWidth = w.trust_pathu->width();
        const int fieldsWidth = w.parserFields->width();
        w.resize(w.size() + QSize(300, 0));
        QCoreApplication::processEvents();
        QVERIFY(w.details_treeu->width() > treeWidth);
        QVERIFY(w.trust_pathu->width() > pathWidth);
        QCOMPARE(w.parserFields->width(), fieldsWidth);
    }

    // Size, place and the viewer's panels as the window was closed; a place
    // off the screen or a size beyond it is brought back onto the screen.
    void settingsRoundTrip_data() {
        QTest::addColumn<QPoint>("offset");
        QTest::addColumn<QSize>("grow");
        QTest::addColumn<bool>("kept");
        QTest::newRow("kept") << QPoint(20, 10) << QSize(-40, -30) << true;
        QTest::newRow("off the screen") << QPoint(5000, 4000) << QSize(0, 0) << false;
        QTest::newRow("left and above") << QPoint(-3000, -2000) << QSize(0, 0) << false;
        QTest::newRow("larger than the screen") << QPoint(0, 0) << QSize(2000, 1500) << false;
    }
    void settingsRoundTrip() {
        QFETCH(QPoint, offset);
        QFETCH(QSize, grow);
        QFETCH(bool, kept);
        TMainWindow& w = *window;
        w.TabControl2->setCurrentWidget(w.Parser);
        w.resize(w.size() + grow);
        w.move(w.pos() + offset);
        QCoreApplication::processEvents();
        QList<int> panels = w.parserSplitter->sizes();
        panels[0] -= 40;
        panels[2] += 40;
        w.parserSplitter->setSizes(panels);
        panels = w.parserSplitter->sizes();
        const QRect placed = w.geometry();
        w.close();
        cleanup();

        open();
        TMainWindow& again = *window;
        QVERIFY2(available.contains(again.frameGeometry()),
                 qPrintable(QString("%1,%2").arg(again.x()).arg(again.y())));
        if (kept) {
            QCOMPARE(again.geometry(), placed);
            again.TabControl2->setCurrentWidget(again.Parser);
            QCoreApplication::processEvents();
            QCOMPARE(again.parserSplitter->sizes(), panels);
        }
    }

    // The Tab key goes through each tab's inputs as they are read, left to
    // right and top to bottom, and reaches every one of them.
    void tabOrderFollowsReadingOrder_data() {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QStringList>("order");
        QTest::newRow("required") << "Information1"
                                  << QStringList{
                                         "save_keyu",      "browse1",        "save_certu",
                                         "browse2",        "sign_algu",      "ComboBox1",
                                         "RSA_key_length", "encrypt_keyu",   "country_nameu",
                                         "state_nameu",    "locality_nameu", "org_nameu",
                                         "org_unit_nameu", "common_nameu",   "self_signed_cert"};
        QTest::newRow("optional") << "Information2"
                                  << QStringList{"alt_nameu1", "alt_nameu2", "alt_nameu3",
                                                 "alt_nameu4", "alt_nameu5", "alt_nameu6",
                                                 "ca_box"};
        QTest::newRow("local CA") << "LocalCA"
                                  << QStringList{
                                         "ca_folderu",       "ca_browse",       "ca_subjectu",
                                         "ca_expiryu",       "ca_fingerprintu", "ca_create",
                                         "ca_trust_system",  "ca_trust_nss",    "ca_trust_java",
                                         "ca_trust_install", "ca_trust_remove", "ca_trust_status",
                                         "ca_trust_results", "issuedFilter",    "issuedTable",
                                         "ca_namesu",        "ca_schemeu",      "ca_key_lengthu",
                                         "ca_validityu",     "ca_client_box",   "ca_key_fileu",
                                         "ca_browse_key",    "ca_cert_fileu",   "ca_browse_cert",
                                         "ca_issue",         "ca_sign_request", "ca_export_p12"};
    }
    void tabOrderFollowsReadingOrder() {
        QFETCH(QString, page);
        QFETCH(QStringList, order);
        QWidget* shown = window->findChild<QWidget*>(page);
        showPage(*window, shown);
        QCOMPARE(focusOrder(shown), order);
    }

    // Every button can be pressed from the keyboard with its own letter, and
    // every input without a label beside it has a name a screen reader says.
    void mnemonicsAndAccessibleNames() {
        TMainWindow& w = *window;
        for (QWidget* page : everyPage(w)) {
            showPage(w, page);
            QSet<QChar> letters;
            QSet<const QWidget*> labelled;
            for (const QLabel* label : page->findChildren<QLabel*>())
                if (label->buddy() != nullptr)
                    labelled.insert(label->buddy());
            for (QWidget* widget : shownOn(page)) {
                const QString name = page->objectName() + '/' + widget->objectName();
                if (auto* button = qobject_cast<QPushButton*>(widget)) {
                    const QString text = button->text();
                    const qsizetype amp = text.indexOf('&');
                    QVERIFY2(amp >= 0 && amp + 1 < text.size(), qPrintable(name + ": " + text));
                    const QChar letter = text.at(amp + 1).toLower();
                    QVERIFY2(!letters.contains(letter), qPrintable(name + " repeats " + letter));
                    letters.insert(letter);
                }
                const bool input = qobject_cast<QLineEdit*>(widget) ||
                                   qobject_cast<QComboBox*>(widget) ||
                                   qobject_cast<QAbstractScrollArea*>(widget);
                if (input && widget->focusPolicy() != Qt::NoFocus)
                    QVERIFY2(labelled.contains(widget) || !widget->accessibleName().isEmpty(),
                             qPrintable(name + " has no name"));
            }
        }
    }

    // The issued certificates: filtered as typed, and the row actions in the
    // context menu, disabled with the reason while there is no row to act on.
    void issuedCertificatesTable() {
        TMainWindow& w = *window;
        w.TabControl2->setCurrentWidget(w.LocalCA);
        // The window's own read of the (empty) CA folder must not replace
        // the rows given below.
        QTRY_VERIFY_WITH_TIMEOUT(!w.issuedRefreshPending(), 30000);
        QVERIFY(w.issuedTable->isSortingEnabled());
        QCOMPARE(w.issuedTable->contextMenuPolicy(), Qt::CustomContextMenu);
        std::unique_ptr<QMenu> menu(w.issuedTableMenu(0));
        QStringList texts;
        for (const QAction* action : menu->actions()) {
            texts << action->text();
            QVERIFY(!action->isEnabled());
            QVERIFY(!action->toolTip().isEmpty());
        }
        QCOMPARE(texts, (QStringList{"&Show", "&Export PKCS#12...", "&Revoke...", "Re&new"}));

        QStandardItemModel store(0, 2);
        store.appendRow({new QStandardItem("0A"), new QStandardItem("host.example")});
        store.appendRow({new QStandardItem("0B"), new QStandardItem("mail.example")});
        w.setIssuedSource(&store);
        QCOMPARE(w.issuedTable->model()->rowCount(), 2);
        QTest::keyClicks(w.issuedFilter, "MAIL");
        QCOMPARE(w.issuedTable->model()->rowCount(), 1);
        QCOMPARE(w.issuedTable->model()->index(0, 0).data().toString(), QString("0B"));
        menu.reset(w.issuedTableMenu(0));
        for (const QAction* action : menu->actions())
            QVERIFY(action->isEnabled());
        menu.reset(w.issuedTableMenu(-1));
        QVERIFY(!menu->actions().first()->isEnabled());
        w.setIssuedSource(nullptr);
    }

    // Not a check: tools/screenshots.sh runs this to picture each tab for
    // the README, with the certificate it names open in the viewer.
    void screenshots() {
        const QString folder = qEnvironmentVariable("CERTIVANE_SCREENSHOTS");
        if (folder.isEmpty())
            QSKIP("CERTIVANE_SCREENSHOTS names no folder");
        TMainWindow& w = *window;
        w.resize(available.size());
        const QString certificate = qEnvironmentVariable("CERTIVANE_SCREENSHOT_CERT");
        if (!certificate.isEmpty()) {
            // Opened on its tab, as a user would, so that the panels have
            // their width when they fill.
            showPage(w, w.Parser);
            w.openCertificateFile(certificate);
            w.host_nameu->setText("localhost");
            w.check_hostBtnClick();
            QVERIFY(QTest::qWaitFor(
                [&w] { return !w.trust_verdictu->text().startsWith("Checking"); }, 60000));
        }
        const QList<QPair<QWidget*, QString>> tabs = {{w.Information1, "generator"},
                                                      {w.LocalCA, "local-ca"},
                                                      {w.Parser, "parser"},
                                                      {w.About, "about"},
                                                      {w.Copyright, "copyright"}};
        for (const auto& [page, name] : tabs) {
            showPage(w, page);
            QVERIFY(QTest::qWaitFor([] { return GeneratorJob::running() == 0; }, 60000));
            QTest::qWait(200);
            QVERIFY(w.grab().save(folder + '/' + name + ".png"));
        }
    }

    // A long path shows its two ends; the whole path is in the tool tip and
    // in the text the program reads.
    void longPathsKeepTheirWholeText() {
        TMainWindow& w = *window;
        w.TabControl2->setCurrentWidget(w.LocalCA);
        const QString path = "/home/someone/" + QString("deeply/nested/").repeated(20) + "leaf.key";
        w.ca_key_fileu->setText(path);
        QCOMPARE(w.ca_key_fileu->text(), path);
        QCOMPARE(w.ca_key_fileu->toolTip(), path);
        QCoreApplication::processEvents();
        // Drawn with its end in view: the file name shows, which a line
        // edit scrolled to its start would hide.
        const QImage elided = w.ca_key_fileu->grab().toImage();
        w.ca_key_fileu->setText("/home/someone/" + QString("deeply/nested/").repeated(20) +
                                "leaf.xxx");
        QVERIFY(w.ca_key_fileu->grab().toImage() != elided);
    }
};

QTEST_MAIN(WindowLayoutTest)
#include "test_window_layout.moc"
