// The signature check at the end of "Upload and Parse Cert", on the real
// window: issuers come from the root store folder RootCA of the current
// directory, which each test lays out in a temporary directory.
#include "Main.h"
#include "support/file_dialog_driver.h"
#include "support/qt_process.h"
#include "test_window.h"

#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QColor kLimeGreen = QColor::fromRgba(0xFF32CD32u);
const QColor kRed = QColor::fromRgba(0xFFFF0000u);

// Notes the text of the first message box that appears and closes it with OK.
struct MessageBoxWatch {
    QString text;
    bool information = false;
    bool onlyOk = false;
    QTimer timer;
    MessageBoxWatch() {
        QObject::connect(&timer, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            timer.stop();
            text = box->text();
            information = box->icon() == QMessageBox::Information;
            onlyOk = box->standardButtons() == QMessageBox::Ok;
            if (QAbstractButton* ok = box->button(QMessageBox::Ok))
                ok->click();
            else
                box->close();
        });
        timer.start(5);
    }
};

// Self-signed RSA roots of the system store signed with SHA-256, each
// written as <dir>/roots/<n>.pem and as RootCA/<common name>.crt; prints
// "<n> <common name>" per root. Names that repeat or cannot be file names
// are left out.
const char* kCopyRoots = R"PY(
import glob, os, sys
from cryptography import x509
from cryptography.hazmat.primitives import serialization
from cryptography.hazmat.primitives.asymmetric import rsa
from cryptography.x509.oid import NameOID, SignatureAlgorithmOID
out = sys.argv[1]
os.makedirs(out + '/roots', exist_ok=True)
os.makedirs(out + '/RootCA', exist_ok=True)
seen, chosen = set(), []
for path in sorted(glob.glob('/etc/ssl/certs/*.pem')):
    try:
        c = x509.load_pem_x509_certificate(open(path, 'rb').read())
    except Exception:
        continue
    if c.signature_algorithm_oid != SignatureAlgorithmOID.RSA_WITH_SHA256 or c.subject != c.issuer:
        continue
    if not isinstance(c.public_key(), rsa.RSAPublicKey):
        continue
    cns = c.subject.get_attributes_for_oid(NameOID.COMMON_NAME)
    if len(cns) != 1:
        continue
    cn = cns[0].value
    if any(ch in cn for ch in '/\\:') or '..' in cn or cn in seen:
        continue
    seen.add(cn)
    pem = c.public_bytes(serialization.Encoding.PEM)
    n = len(chosen)
    open('%s/roots/%d.pem' % (out, n), 'wb').write(pem)
    open('%s/RootCA/%s.crt' % (out, cn), 'wb').write(pem)
    chosen.append(cn)
for n, cn in enumerate(chosen):
    print(n, cn)
)PY";

// Copies a PEM certificate with one byte of its TBSCertificate changed (a
// byte of the subject's common name) to argv[2].
const char* kAlterOneByte = R"PY(
import sys, base64
from cryptography import x509
from cryptography.hazmat.primitives import serialization
c = x509.load_pem_x509_certificate(open(sys.argv[1], 'rb').read())
der = bytearray(c.public_bytes(serialization.Encoding.DER))
cn = c.subject.get_attributes_for_oid(x509.oid.NameOID.COMMON_NAME)[0].value.encode()
at = der.rfind(cn)
der[at + len(cn) - 1] ^= 0x01
b64 = base64.b64encode(bytes(der)).decode()
open(sys.argv[2], 'w').write('-----BEGIN CERTIFICATE-----\n' + '\n'.join(b64[i:i+64] for i in range(0, len(b64), 64)) + '\n-----END CERTIFICATE-----\n')
)PY";

} // namespace

class SignatureCheckTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    QString previousDirectory;
    TMainWindow* window = nullptr;

    // Opens the certificate in the viewer and returns the signature label's text.
    QString check(const QString& path) {
        openWhenShown(window->OpenDialog1, path);
        QTest::mouseClick(window->ParseBtn, Qt::LeftButton);
        return window->sign_verifu->text();
    }
    QColor colour() const { return window->sign_verifu->palette().color(QPalette::WindowText); }
    QString store(const QString& name) const { return dir.filePath("RootCA/" + name); }

    // A self-signed certificate by openssl, with extra request options.
    bool selfSigned(const QString& name, const QString& cn, const QStringList& options) {
        return openssl(QStringList{"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout",
                                   dir.filePath(name + ".key"), "-out", dir.filePath(name + ".pem"),
                                   "-days", "30", "-subj", "/CN=" + cn} +
                       options)
            .ok();
    }

  private slots:
    void initTestCase() {
        QVERIFY(dir.isValid());
        previousDirectory = QDir::currentPath();
        QVERIFY(QDir::setCurrent(dir.path()));
        QVERIFY(QDir(dir.path()).mkpath("RootCA"));
        window = open_test_window();
        QVERIFY(QTest::qWaitForWindowExposed(window));
    }
    void cleanupTestCase() {
        close_test_window(window);
        QDir::setCurrent(previousDirectory);
    }

    void systemRootsVerify() {
        const ProcessResult listing = python(kCopyRoots, {dir.path()});
        QVERIFY(listing.ok());
        const QStringList lines =
            QString::fromStdString(listing.out).split('\n', Qt::SkipEmptyParts);
        QVERIFY2(lines.size() >= 20, "too few RSA roots signed with SHA-256 in /etc/ssl/certs");
        QStringList failures;
        for (const QString& line : lines) {
            const QString n = line.section(' ', 0, 0);
            const QString verdict = check(dir.filePath("roots/" + n + ".pem"));
            if (verdict != "Valid" || colour() != kLimeGreen)
                failures << line.section(' ', 1) + ": " + verdict;
        }
        qInfo("%lld of %lld system roots show Valid",
              static_cast<long long>(lines.size() - failures.size()),
              static_cast<long long>(lines.size()));
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join("; ")));
    }

    void pssWithSha256AndSalt32Verifies() {
        QVERIFY(selfSigned("pss", "Pss Root",
                           {"-sha256", "-sigopt", "rsa_padding_mode:pss", "-sigopt",
                            "rsa_pss_saltlen:32", "-sigopt", "rsa_mgf1_md:sha256"}));
        QCOMPARE(
            check(dir.filePath("pss.pem")),
            QString(
                "CA file doesn't exist, has an incorrect name, or the certificate is self signed"));
        QCOMPARE(colour(), kRed);
        QVERIFY(QFile::copy(dir.filePath("pss.pem"), store("Pss Root.crt")));
        QCOMPARE(check(dir.filePath("pss.pem")), QString("Valid"));
        QCOMPARE(colour(), kLimeGreen);
        QCOMPARE(window->algorithm_parseu->text(), QString("RSA-PSS (PKCS#1)"));
    }

    void pssWithOtherParametersIsNotSupported() {
        // Salt of 20 bytes, and SHA-384 throughout: the engine verifies
        // neither, so the certificate is not called invalid.
        QVERIFY(selfSigned("pss20", "Pss Twenty",
                           {"-sha256", "-sigopt", "rsa_padding_mode:pss", "-sigopt",
                            "rsa_pss_saltlen:20", "-sigopt", "rsa_mgf1_md:sha256"}));
        QVERIFY(QFile::copy(dir.filePath("pss20.pem"), store("Pss Twenty.crt")));
        QCOMPARE(check(dir.filePath("pss20.pem")), QString("Signature algorithm not supported"));
        QCOMPARE(colour(), kRed);
        QVERIFY(selfSigned("pss384", "Pss 384",
                           {"-sha384", "-sigopt", "rsa_padding_mode:pss", "-sigopt",
                            "rsa_pss_saltlen:32", "-sigopt", "rsa_mgf1_md:sha384"}));
        QVERIFY(QFile::copy(dir.filePath("pss384.pem"), store("Pss 384.crt")));
        QCOMPARE(check(dir.filePath("pss384.pem")), QString("Signature algorithm not supported"));
    }

    void alteredByteIsInvalid() {
        QVERIFY(selfSigned("plain", "Plain Root", {"-sha256"}));
        QVERIFY(QFile::copy(dir.filePath("plain.pem"), store("Plain Root.crt")));
        QCOMPARE(check(dir.filePath("plain.pem")), QString("Valid"));
        QCOMPARE(colour(), kLimeGreen);
        // The altered copy names its issuer "Plain Roou"; store the genuine
        // issuer under that name so that only the signature can fail.
        QVERIFY(
            python(kAlterOneByte, {dir.filePath("plain.pem"), dir.filePath("altered.pem")}).ok());
        QVERIFY(QFile::copy(dir.filePath("plain.pem"), store("Plain Roou.crt")));
        QCOMPARE(check(dir.filePath("altered.pem")), QString("Invalid"));
        QCOMPARE(colour(), kRed);
    }

    void issuerProblems() {
        // an elliptic-curve issuer
        QVERIFY(openssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256",
                         "-nodes", "-keyout", dir.filePath("ec.key"), "-out", store("Ec Root.crt"),
                         "-days", "30", "-subj", "/CN=Ec Root"})
                    .ok());
        QVERIFY(selfSigned("rsa_named_ec", "Ec Root", {"-sha256"}));
        QCOMPARE(check(dir.filePath("rsa_named_ec.pem")),
                 QString("CA signature algorithm doesn't match"));
        QCOMPARE(colour(), kRed);

        // a missing issuer file, and one that is not a certificate
        QVERIFY(selfSigned("lonely", "Nobody Stores Me", {"-sha256"}));
        QCOMPARE(
            check(dir.filePath("lonely.pem")),
            QString(
                "CA file doesn't exist, has an incorrect name, or the certificate is self signed"));
        QFile junk(store("Nobody Stores Me.crt"));
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write("not a certificate\n");
        junk.close();
        QCOMPARE(check(dir.filePath("lonely.pem")),
                 QString("CA file doesn't exist or has an incorrect format"));
        QCOMPARE(colour(), kRed);

        // a common name holding ".." is never used as a file name, even when
        // a file of that name stands in the store
        QVERIFY(selfSigned("escape", "..Dotted Root", {"-sha256"}));
        QVERIFY(QFile::copy(dir.filePath("escape.pem"), store("..Dotted Root.crt")));
        QCOMPARE(
            check(dir.filePath("escape.pem")),
            QString(
                "CA file doesn't exist, has an incorrect name, or the certificate is self signed"));
    }

    void sha1IsNotSupportedWithoutTheStore() {
        QVERIFY(selfSigned("sha1", "Sha One", {"-sha1"}));
        QCOMPARE(check(dir.filePath("sha1.pem")), QString("Signature algorithm not supported"));
        QCOMPARE(colour(), kRed);
    }

    void tbsOverTheLimitIsTooLong() {
        // Some 400 alternative names push the TBSCertificate past 10000 bytes.
        QStringList names;
        for (int i = 0; i < 400; ++i)
            names << QString("DNS:host-%1.a-rather-long-domain.example").arg(i);
        QVERIFY(selfSigned("long", "Long Root",
                           {"-sha256", "-addext", "subjectAltName=" + names.join(',')}));
        QVERIFY(QFile::copy(dir.filePath("long.pem"), store("Long Root.crt")));
        window->sign_verifu->setText("stale");
        QPalette before = window->sign_verifu->palette();
        before.setColor(QPalette::WindowText, kLimeGreen);
        window->sign_verifu->setPalette(before);
        QCOMPARE(check(dir.filePath("long.pem")), QString("File too long"));
        QCOMPARE(colour(), kLimeGreen); // the colour is left as it was
        QCOMPARE(window->common_name_parseus->text(),
                 QString("Long Root")); // fields stay on screen
    }

    void missingStoreAsksAndSays() {
        QVERIFY(selfSigned("nostore", "No Store", {"-sha256"}));
        QVERIFY(QDir(dir.path()).rename("RootCA", "RootCA.away"));
        MessageBoxWatch watch;
        QCOMPARE(check(dir.filePath("nostore.pem")),
                 QString("The signature could not be verified due to a missing Root CA"));
        QCOMPARE(colour(), kRed);
        QCOMPARE(watch.text, QString("The RootCA directory does NOT exist: \n\nYou need to copy it "
                                     "in the app directory"));
        QVERIFY(watch.information);
        QVERIFY(watch.onlyOk);
        QVERIFY(QDir(dir.path()).rename("RootCA.away", "RootCA"));
    }
};

QTEST_MAIN(SignatureCheckTest)
#include "test_signature_check.moc"
