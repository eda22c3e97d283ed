// The viewer's "Upload and Parse Cert" action: choose a certificate file,
// load it and show its fields. Drops on the window and `certivane FILE` open
// files the same way.
#include "Main.h"

#include <cstdint>
#include <cstdlib>

#include <QFile>
#include <QFileDialog>

#include "QtField.h"
#include "SignatureStep.h"
#include "x509/read/cert_loader.h"
#include "x509/read/cert_walk.h"

void TMainWindow::ParseBtnClick() {
    initializeEdit();
    clearDetails();
    clearTrustPath();
    if (OpenDialog1->exec() != QDialog::Accepted)
        return;
    const QString fileName = OpenDialog1->selectedFiles().value(0);
    if (fileName.isEmpty())
        return;
    openCertificateFile(fileName);
}

void TMainWindow::openCertificateFile(const QString& fileName) {
    initializeEdit();
    clearDetails();
    cert_parse_err->setText(QString());
    upload_fileu->setText(fileName);
    // Beside the fields, whatever they make of the file: a chain file the
    // field walk refuses still has its path.
    startTrustPath();

    // Certificates (PEM, a bundle, DER) and requests: the details, and the
    // fields of the chosen certificate.
    if (openDetails(fileName))
        return;

    // Anything else goes the viewer's own way, which says why in its words.
    std::uint8_t* bytes = nullptr;
    std::uint64_t length = 0;
    if (load_pem_certificate(&bytes, &length, QFile::encodeName(fileName).constData()) != 0) {
        cert_parse_err->setText(
            QStringLiteral("Error : File doesn't exist or has an incorrect format"));
        return;
    }
    showViewerFields(CertView{bytes, length});
    std::free(bytes);
}

void TMainWindow::showViewerFields(CertView cert) {
    QtLineField version(version_parseu), serial(serial_numberu), algorithm(algorithm_parseu),
        notBefore(not_before_parseu), notAfter(not_after_parseu);
    QtLineField issuerC(country_name_parseu), issuerST(state_name_parseu),
        issuerL(locality_name_parseu), issuerO(org_name_parseu), issuerOU(org_unit_name_parseu),
        issuerCN(common_name_parseu);
    QtLineField subjectC(country_name_parseus), subjectST(state_name_parseus),
        subjectL(locality_name_parseus), subjectO(org_name_parseus),
        subjectOU(org_unit_name_parseus), subjectCN(common_name_parseus);
    QtLineField keyAlgorithm(encryption_alg_parseu), bitSize(bit_size_parse),
        publicKey(public_key_parseu), modulus(modulus_parseu), curve(ec_curveu),
        altNames(alt_name_parseu);
    const ViewerFields fields{version,   serial,    algorithm, notBefore, notAfter,  issuerC,
                              issuerST,  issuerL,   issuerO,   issuerOU,  issuerCN,  subjectC,
                              subjectST, subjectL,  subjectO,  subjectOU, subjectCN, keyAlgorithm,
                              bitSize,   publicKey, modulus,   curve,     altNames};

    CertWalk walk;
    if (walk_certificate(fields, cert, &walk) != 0)
        cert_parse_err->setText(QStringLiteral("Error : wrong certificate version (v3 required)"));
    else
        signatureStep(*this, cert);
}
