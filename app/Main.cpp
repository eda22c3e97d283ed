#include "Main.h"

#include "certivane_version.h"

#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QIcon>
#include <QScreen>

#include "StatusLine.h"
#include "ca/issuance.h"
#include "ca/show.h"

TMainWindow* MainWindow = nullptr;

namespace {

// Title bar with the system menu, minimise and close, but no maximise, as the
// program always had; the border still resizes the window and its layouts.
constexpr Qt::WindowFlags windowButtons = Qt::Window | Qt::CustomizeWindowHint |
                                          Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint;

QString readStyleBook() {
    QFile file(QStringLiteral(":/style/certivane.qss"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    return QString::fromUtf8(file.readAll());
}

} // namespace

TMainWindow::TMainWindow(QWidget* Owner)
    : QMainWindow(Owner, windowButtons), jobLink_(std::make_shared<JobLink>()) {
    jobLink_->window = this;
    // The logos and the style live in the application library, which the
    // linker would otherwise drop as unreferenced.
    Q_INIT_RESOURCE(certivane);

    setupUi(this);
    StyleBook1 = readStyleBook();
    setStyleSheet(StyleBook1);
    // The same picture as the menu entry's icon, so the task bar matches.
    setWindowIcon(QIcon(QStringLiteral(":/icons/certivane.png")));
    VersionLabel->setText(QStringLiteral("Version ") + QLatin1String(kCertivaneVersion));

    OpenDialog1 = new QFileDialog(this);
    OpenDialog1->setObjectName(QStringLiteral("OpenDialog1"));
    OpenDialog1->setAcceptMode(QFileDialog::AcceptOpen);
    OpenDialog1->setFileMode(QFileDialog::ExistingFile);
    // PEM and DER certificates, bundles and requests all open in the viewer.
    OpenDialog1->setNameFilters(
        {QStringLiteral("Certificates and requests (*.crt *.pem *.cer *.der *.csr *.req)"),
         QStringLiteral("*.crt"), QStringLiteral("*.pem")});

    SaveDialog1 = new QFileDialog(this);
    SaveDialog1->setObjectName(QStringLiteral("SaveDialog1"));
    SaveDialog1->setAcceptMode(QFileDialog::AcceptSave);
    SaveDialog1->setFileMode(QFileDialog::AnyFile);
    // The job overwrites the chosen files; asking here would only repeat that.
    SaveDialog1->setOption(QFileDialog::DontConfirmOverwrite);

    OpenDialog2 = new QFileDialog(this);
    OpenDialog2->setObjectName(QStringLiteral("OpenDialog2"));
    OpenDialog2->setAcceptMode(QFileDialog::AcceptOpen);
    OpenDialog2->setFileMode(QFileDialog::ExistingFile);
    OpenDialog2->setNameFilters({QStringLiteral("Certificate requests (*.csr *.req *.pem *.der)"),
                                 QStringLiteral("All files (*)")});

    FolderDialog1 = new QFileDialog(this);
    FolderDialog1->setObjectName(QStringLiteral("FolderDialog1"));
    FolderDialog1->setAcceptMode(QFileDialog::AcceptOpen);
    FolderDialog1->setFileMode(QFileDialog::Directory);
    FolderDialog1->setOption(QFileDialog::ShowDirsOnly);

    // uic would connect this signal through the base class, which lacks the slot.
    connect(ca_folderu, &QLineEdit::editingFinished, this, &TMainWindow::ca_folderuChange);
    connect(TabControl2, &QTabWidget::currentChanged, this, &TMainWindow::TabControl2Change);

    setUpDetails();
    setUpIssuedTable();
    FormCreate();
    setUpRenewals();

    if (const QScreen* desktop = QGuiApplication::primaryScreen())
        move(desktop->availableGeometry().center() - rect().center());
    restoreWindowState();
    keepOnScreen();
}

TMainWindow::~TMainWindow() {
    // A job still running finds no window from here on and stops before its
    // next file.
    jobLink_->window = nullptr;
    jobLink_->cancel.store(true);
}

void TMainWindow::FormCreate() {
    resize(width(), 650);
    TabControl2->setCurrentWidget(Generator);
    ParseBtn->setEnabled(true);
    // The revocation column is shown once revocation has been checked.
    trust_pathu->setColumnHidden(2, true);
    ca_folderu->setText(QString::fromLocal8Bit(default_ca_folder().c_str()));
    setTrustDefaults();
    refreshCaState();
}

std::array<QWidget*, 22> TMainWindow::generatorInputs() const {
    return {save_keyu,      save_certu,    browse1,     browse2,        sign_algu,
            RSA_key_length, country_nameu, state_nameu, locality_nameu, org_nameu,
            org_unit_nameu, common_nameu,  alt_nameu1,  alt_nameu2,     alt_nameu3,
            alt_nameu4,     alt_nameu5,    alt_nameu6,  cert_req,       self_signed_cert,
            ca_box,         encrypt_keyu};
}

void TMainWindow::enableButtons(int enable) {
    for (QWidget* input : generatorInputs())
        input->setEnabled(enable != 0);
    sign_alguChange();
}

void TMainWindow::sign_alguChange() {
    // The two ECDSA items follow the RSA schemes; their curve fixes the size.
    const int scheme = sign_algu->currentIndex();
    const bool rsa = scheme < static_cast<int>(x509::SignScheme::ecdsa_p256);
    RSA_key_length->setEnabled(sign_algu->isEnabled() && rsa);
    // The hash list only tells: P-384 signs with SHA-384, every other scheme
    // with SHA-256.
    const bool p384 = scheme == static_cast<int>(x509::SignScheme::ecdsa_p384);
    ComboBox1->setItemText(0, p384 ? QStringLiteral("SHA 384") : QStringLiteral("SHA 256"));
}

void TMainWindow::initializeEdit() {
    QLineEdit* const fields[] = {version_parseu,
                                 serial_numberu,
                                 algorithm_parseu,
                                 not_before_parseu,
                                 not_after_parseu,
                                 country_name_parseu,
                                 state_name_parseu,
                                 locality_name_parseu,
                                 org_name_parseu,
                                 org_unit_name_parseu,
                                 common_name_parseu,
                                 country_name_parseus,
                                 state_name_parseus,
                                 locality_name_parseus,
                                 org_name_parseus,
                                 org_unit_name_parseus,
                                 common_name_parseus,
                                 alt_name_parseu,
                                 encryption_alg_parseu,
                                 modulus_parseu,
                                 public_key_parseu,
                                 bit_size_parse,
                                 ec_curveu};
    for (QLineEdit* field : fields)
        field->clear();
    sign_verifu->clear();
}

TCalculThread2::TCalculThread2(int CreateSuspended, std::optional<keys::Passphrase> keyPassphrase) {
    setKeyPassphrase(std::move(keyPassphrase));
    launch(CreateSuspended != 0);
}

TCalculThread2::~TCalculThread2() = default;

void TCalculThread2::Execute() {
    generate_params params;
    if (!takeInputs(true, params))
        return;
    const generate_outcome outcome = generate_self_signed(params);
    if (windowClosed())
        return;
    synchronize([outcome](TMainWindow& w) { showReport(w, selfSignedReport(outcome)); });
    // Last, so that a new click cannot start before this job has reported.
    MainWindow_enableButtons(true);
}

void TCalculThread2::MainWindow_enableButtons(bool enable) {
    buttonsEnabled = enable ? 1 : 0;
    synchronize([this](TMainWindow&) { Sync_enableButtons(); });
}

void TCalculThread2::Sync_enableButtons() {
    if (link_->window)
        link_->window->enableButtons(buttonsEnabled);
}

void TMainWindow::browse1Click() {
    chooseOutputFile(QStringLiteral("mykey.key"), save_keyu);
}

void TMainWindow::browse2Click() {
    chooseOutputFile(QStringLiteral("mycert.crt"), save_certu);
}

void TMainWindow::chooseOutputFile(const QString& initialName, QLineEdit* target) {
    // The same name every time, whatever was chosen before.
    SaveDialog1->selectFile(initialName);
    if (SaveDialog1->exec() != QDialog::Accepted)
        return;
    const QStringList chosen = SaveDialog1->selectedFiles();
    if (!chosen.isEmpty())
        target->setText(chosen.first());
}
