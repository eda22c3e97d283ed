// The main window's start-up state and its small handlers, on the real window.
#include "Main.h"
#include "Settings.h"
#include "certivane_version.h"
#include "viewer_fields.h"

#include <memory>

#include <QDesktopServices>
#include <QSet>
#include <QtTest>

namespace {

// Every named widget of the window with its enabled state.
QMap<QString, bool> enabledStates(const QWidget& window) {
    // The map is keyed by object name, so widgets that share a name collapse into one entry, with
    // the later one found replacing the earlier. Unnamed widgets and Qt's internal "qt_"-prefixed
    // children are skipped, so only the window's own named controls are compared.
    QMap<QString, bool> states;
    for (const QWidget* w : window.findChildren<QWidget*>())
        if (!w->objectName().isEmpty() && !w->objectName().startsWith(QLatin1String("qt_")))
            states.insert(w->objectName(), w->isEnabled());
    return states;
}

// The same list serves two tests: enableButtonsSwitchesExactlyTheGeneratorInputs compares it
// sorted, and generatorInputsKeepTheirOrder compares it in this exact order against
// generatorInputs().
const QStringList generatorInputNames = {
    "save_keyu",      "save_certu",    "browse1",     "browse2",        "sign_algu",
    "RSA_key_length", "country_nameu", "state_nameu", "locality_nameu", "org_nameu",
    "org_unit_nameu", "common_nameu",  "alt_nameu1",  "alt_nameu2",     "alt_nameu3",
    "alt_nameu4",     "alt_nameu5",    "alt_nameu6",  "cert_req",       "self_signed_cert",
    "ca_box",         "encrypt_keyu"};

} // namespace

// Collects the addresses handed to the desktop instead of starting a browser.
class UrlCatcher : public QObject {
    Q_OBJECT
  public:
    // Appended to in arrival order, and the test compares the whole list, so a click that opens
    // two pages, or none, fails.
    QList<QUrl> opened;
  public slots:
    // This must stay a slot named "open", because QDesktopServices::setUrlHandler finds the method
    // by that name and calls it once per URL of the registered scheme.
    void open(const QUrl& url) { opened.append(url); }
};

// QtTest calls init before each test slot and cleanup after it, so every test gets a newly built
// window and the global MainWindow points at it.
class MainWindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TMainWindow> window;

  private slots:
    void init() {
        window = std::make_unique<TMainWindow>();
        MainWindow = window.get();
    }
    void cleanup() {
        // The global is cleared before the window is destroyed, so it never refers to a deleted
        // window, not even while the destructor runs.
        MainWindow = nullptr;
        window.reset();
    }

    void startsOnGeneratorWithNothingChosen() {
        TMainWindow& w = *window;
        QCOMPARE(w.windowTitle(), QString("Certivane (Self Signed)"));
        QCOMPARE(w.height(), 650);
        QCOMPARE(w.TabControl2->currentWidget(), w.Generator);
        QCOMPARE(w.TabControl1->currentWidget(), w.Information1);
        QCOMPARE(w.TabControl2->tabText(w.TabControl2->indexOf(w.Parser)),
                 QString("Certificate Parser"));
        // The local CA beside the generator.
        QCOMPARE(w.TabControl2->indexOf(w.LocalCA), 1);
        QCOMPARE(w.TabControl2->tabText(1), QString("Local CA"));

        // An index of -1 means nothing is selected, so the algorithm and the key length both start
        // unchosen. Only items 1 to 3 of the four algorithms are checked by their text.
        QCOMPARE(w.sign_algu->currentIndex(), -1);
        QCOMPARE(w.sign_algu->count(), 4);
        QCOMPARE(w.sign_algu->itemText(1), QString("RSASA PSS"));
        QCOMPARE(w.sign_algu->itemText(2), QString("ECDSA P-256"));
        QCOMPARE(w.sign_algu->itemText(3), QString("ECDSA P-384"));
        QCOMPARE(w.RSA_key_length->currentIndex(), -1);
        QCOMPARE(w.RSA_key_length->itemText(0), QString("2048"));
        QCOMPARE(w.ComboBox1->currentText(), QString("SHA 256"));
        QVERIFY(!w.ComboBox1->isEnabled());
        QVERIFY(!w.ca_box->isChecked());

        // The static_cast gives the braced list a single element type for the range-for. isHidden
        // reads the explicit hide flag rather than on-screen visibility, so it passes even though
        // the window is not shown yet.
        for (QWidget* status :
             {static_cast<QWidget*>(w.WaitingFor), static_cast<QWidget*>(w.FieldNotCompleted),
              static_cast<QWidget*>(w.Success), static_cast<QWidget*>(w.cert_gen_error),
              static_cast<QWidget*>(w.cert_req)})
            QVERIFY2(status->isHidden(), qPrintable(status->objectName()));
        QVERIFY(w.ParseBtn->isEnabled());
        // "Signature" on the row of the verdict it names.
        int row = 0, verdictRow = 0, column = 0, span = 0;
        // getItemPosition writes the row, column, row span and column span. Both spans go into one
        // variable because only the row is compared.
        w.parserFieldsLayout->getItemPosition(w.parserFieldsLayout->indexOf(w.sign_verif), &row,
                                              &column, &span, &span);
        w.parserFieldsLayout->getItemPosition(w.parserFieldsLayout->indexOf(w.sign_verifu),
                                              &verdictRow, &column, &span, &span);
        QCOMPARE(row, verdictRow);

        const Qt::WindowFlags flags = w.windowFlags();
        QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
        QVERIFY(flags & Qt::WindowMinimizeButtonHint);
        QVERIFY(flags & Qt::WindowCloseButtonHint);
    }

    // isVisible is true only for a shown widget whose ancestors are all shown. After show(), this
    // checks that the explicitly hidden controls stayed hidden while a sibling input did appear.
    void hiddenControlsStayHiddenWhenShown() {
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QVERIFY(!window->cert_req->isVisible());
        QVERIFY(!window->WaitingFor->isVisible());
        QVERIFY(window->self_signed_cert->isVisible());
    }

    // The state is snapshotted before and after the call, so a control that enableButtons(0) flips
    // by mistake shows up in `changed`. ParseBtn must stay enabled throughout.
    void enableButtonsSwitchesExactlyTheGeneratorInputs() {
        const QMap<QString, bool> before = enabledStates(*window);
        QVERIFY(before.value("ParseBtn"));

        window->enableButtons(0);
        const QMap<QString, bool> off = enabledStates(*window);
        QStringList changed;
        // Only the keys of `before` are walked. QMap::value returns false for a missing key, so a
        // widget that disappears while enabled would count as changed.
        for (auto it = before.cbegin(); it != before.cend(); ++it)
            if (off.value(it.key()) != it.value())
                changed.append(it.key());
        changed.sort();
        QStringList expected = generatorInputNames;
        expected.sort();
        QCOMPARE(changed, expected);
        QVERIFY(off.value("ParseBtn"));

        window->enableButtons(1);
        // Whole-map equality also catches enableButtons(1) enabling a control that started
        // disabled.
        QCOMPARE(enabledStates(*window), before);
    }

    void generatorInputsKeepTheirOrder() {
        QStringList names;
        for (const QWidget* input : window->generatorInputs())
            names.append(input->objectName());
        QCOMPARE(names, generatorInputNames);
    }

    void focusMovesThroughTheInputsInReadingOrder() {
        const QStringList expected =
            QStringList{"save_keyu",    "browse1",          "save_certu",   "browse2",
                        "sign_algu",    "RSA_key_length",   "encrypt_keyu", "country_nameu",
                        "state_nameu",  "locality_nameu",   "org_nameu",    "org_unit_nameu",
                        "common_nameu", "self_signed_cert", "alt_nameu1",   "alt_nameu2",
                        "alt_nameu3",   "alt_nameu4",       "alt_nameu5",   "alt_nameu6",
                        "ca_box",       "ParseBtn",         "upload_fileu"} +
            kViewerFieldNames;
        // Follow the focus chain once round from the first input and keep the
        // names of interest in the order met.
        QStringList met;
        QWidget* first = window->save_keyu;
        QWidget* w = first;
        // nextInFocusChain is circular, so the loop stops once it comes back to save_keyu. Named
        // widgets without Tab focus are skipped. For example, browse1 falls between save_keyu and
        // save_certu here, which differs from the generatorInputNames order.
        do {
            if (expected.contains(w->objectName()) && w->focusPolicy() & Qt::TabFocus)
                met.append(w->objectName());
            w = w->nextInFocusChain();
        } while (w != first);
        QCOMPARE(met, expected);
    }

    void initializeEditEmptiesOnlyTheViewerOutputs() {
        // Every edit and every label that starts empty gets a text of its own
        // first (two characters, which the country box also takes).
        QMap<QString, QString> filled;
        // Marks start at 10 so that every text has exactly two digits and fits the country box's
        // two-character limit. The first edit gets "10" and the eleventh gets "20". The check that
        // mark stays below 100 confirms that no mark reached three digits.
        int mark = 10;
        // The window() filter drops line edits that are descendants but live in a separate
        // top-level window, such as those inside a dialog.
        for (QLineEdit* edit : window->findChildren<QLineEdit*>())
            if (edit->window() == window.get() && !edit->objectName().isEmpty())
                edit->setText(filled[edit->objectName()] = QString::number(mark++));
        for (QLabel* label :
             {window->Success, window->cert_parse_err, window->sign_verifu, window->CA_parse_err})
            label->setText(filled[label->objectName()] = QString::number(mark++));
        QVERIFY(mark < 100);

        window->initializeEdit();

        QSet<QString> outputs(kViewerFieldNames.cbegin(), kViewerFieldNames.cend());
        outputs.insert("sign_verifu");
        for (auto it = filled.cbegin(); it != filled.cend(); ++it) {
            // property("text") reads QLineEdit and QLabel alike. The viewer outputs plus
            // sign_verifu must come back empty, and every other widget must keep its own mark.
            const auto* w = window->findChild<QObject*>(it.key());
            const QString text = w->property("text").toString();
            if (outputs.contains(it.key()))
                QVERIFY2(text.isEmpty(), qPrintable(it.key()));
            else
                QVERIFY2(text == it.value(), qPrintable(it.key()));
        }
        // This guards against the filter dropping too much: both a viewer input and a generator
        // input must have been marked.
        QVERIFY(filled.contains("upload_fileu") && filled.contains("common_nameu"));
    }

    void countryBoxRefusesAThirdCharacter() {
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        window->country_nameu->setFocus();
        // Three keys are sent, and maxLength 2 refuses the third.
        QTest::keyClicks(window->country_nameu, "DEX");
        QCOMPARE(window->country_nameu->text(), QString("DE"));
        QCOMPARE(window->country_nameu->maxLength(), 2);
    }

    void imagesAndPrivacyLabelOpenTheirPages_data() {
        QTest::addColumn<QString>("tab");
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("address");
        QTest::newRow("maker") << "Copyright"
                               << "Image1" << QString(settings::maker_site_url);
        QTest::newRow("distributor") << "Copyright"
                                     << "Image2" << QString(settings::distributor_site_url);
        QTest::newRow("privacy") << "About"
                                 << "PrivacyLabel" << QString(settings::privacy_page_url);
    }
    // The catcher is registered for https only around the click, so it records just the URL that
    // the click opens instead of starting a browser.
    void imagesAndPrivacyLabelOpenTheirPages() {
        QFETCH(QString, tab);
        QFETCH(QString, control);
        QFETCH(QString, address);
        UrlCatcher catcher;
        QDesktopServices::setUrlHandler("https", &catcher, "open");
        window->show();
        // The tab is switched before waiting for exposure, so the target control on that page is
        // visible when the click is sent.
        window->TabControl2->setCurrentWidget(window->findChild<QWidget*>(tab));
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        auto* target = window->findChild<QWidget*>(control);
        QVERIFY(target && target->isVisible());
        QTest::mouseClick(target, Qt::LeftButton);
        QDesktopServices::unsetUrlHandler("https");
        QCOMPARE(catcher.opened, QList<QUrl>{QUrl(address)});
    }

    void aboutTabShowsTheBuildVersion() {
        window->show();
        window->TabControl2->setCurrentWidget(window->About);
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QVERIFY(window->VersionLabel->isVisible());
        const QString version = QLatin1String(kCertivaneVersion);
        // The version must be two or more dot-separated groups of digits; a single number with no
        // dot fails. The label is then "Version " followed by that text.
        QVERIFY(QRegularExpression("^[0-9]+(\\.[0-9]+)+$").match(version).hasMatch());
        QCOMPARE(window->VersionLabel->text(), "Version " + version);
    }

    void windowCarriesTheApplicationIcon() {
        const QIcon icon = window->windowIcon();
        QVERIFY(!icon.isNull());
        // The icon must offer exactly one size, 256 by 256.
        QCOMPARE(icon.availableSizes(), QList<QSize>{QSize(256, 256)});
    }
};

// QTEST_MAIN creates the application and runs every private slot. The .moc include is needed
// because the Q_OBJECT classes are declared in this .cpp file.
QTEST_MAIN(MainWindowTest)
#include "test_main_window.moc"
