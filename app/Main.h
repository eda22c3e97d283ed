#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include <QMainWindow>
#include <QString>

#include "GeneratorJob.h"
#include "ui_MainWindow.h"

class QAbstractItemModel;
class QAction;
class QCloseEvent;
class QDragEnterEvent;
class QMenu;
class QShowEvent;
class QSortFilterProxyModel;
class QDropEvent;
class QFileDialog;
class QLineEdit;
struct CertView;
struct InspectorState;
struct TrustPathOutcome;

// The program's one window. Its controls come from MainWindow.ui under the
// names the rest of the program uses (MainWindow->save_keyu, ...); the window
// holds no data of its own beyond them.
class TMainWindow : public QMainWindow, public Ui::TMainWindow {
    Q_OBJECT

  public:
    explicit TMainWindow(QWidget* Owner = nullptr);
    ~TMainWindow() override;

    // The generator inputs, in the fixed order in which they are switched
    // together while a generator job runs: the 21 of old, then the choice
    // to encrypt the key.
    std::array<QWidget*, 22> generatorInputs() const;

    void enableButtons(int enable);
    void initializeEdit();

    // The viewer's action on one file, however it was chosen: the button's
    // dialog, a drop on the window, or `certivane FILE`.
    void openCertificateFile(const QString& fileName);
    // `certivane FILE`: the viewer tab, with the file opened.
    void openFromCommandLine(const QString& argument);

    // Shared with the generator jobs this window starts; cut when the window
    // goes away.
    std::shared_ptr<JobLink> jobLink() const { return jobLink_; }

    // The Local CA tab's inputs, the trust stores' included, switched
    // together while one of its jobs runs.
    std::array<QWidget*, 21> caInputs() const;
    void enableCaInputs(bool enable);
    // What the tab's last job issued or signed: the certificate, its key
    // (none for a signed request, whose key stays with whoever made it) and
    // the CA's certificate. "Export PKCS#12..." offers them from then on.
    void rememberCaIssued(const QString& certificate, const QString& key,
                          const QString& caCertificate);
    // Reads the chosen CA folder again and shows what it holds.
    void refreshCaState();
    // The certificates the CA issued, in the tab's table behind its filter.
    // Until a store is given, the table is empty and its row actions are
    // shown but disabled. The model's rows are the certificates, newest
    // first; the window does not own it.
    void setIssuedSource(QAbstractItemModel* source);
    // Reads the CA's store on a worker thread, then gives its rows to
    // setIssuedSource(); only the latest read is shown.
    void refreshIssued();
    // Whether the latest read has yet to reach the table.
    bool issuedRefreshPending() const { return issuedShown_ != issuedGeneration_; }
    // The table's context menu for the row at `row` (-1: none), as the
    // right click shows it.
    QMenu* issuedTableMenu(int row);

    // Size, position and splitter positions, kept between runs; a saved
    // place off every screen of this session is pulled back onto one.
    void saveWindowState() const;
    void restoreWindowState();
    void keepOnScreen();

    // Ticks the trust stores found on this machine.
    void setTrustDefaults();
    // One store's line in the trust list: red when it failed, its roots in
    // the tool tip.
    void addTrustResult(const QString& line, bool failed, const QString& roots);

    // Opens a certificate for the viewer ("Upload and Parse Cert").
    QFileDialog* OpenDialog1;
    // Opens a certificate request for the local CA ("Sign Request...").
    QFileDialog* OpenDialog2;
    // Chooses the local CA's folder.
    QFileDialog* FolderDialog1;
    // Chooses the key file and the certificate file.
    QFileDialog* SaveDialog1;
    // The window's style sheet, applied over the toolkit's own style.
    QString StyleBook1;

  public slots:
    void FormCreate();
    void browse1Click();
    void browse2Click();
    void Image1Click();
    void Image2Click();
    void PrivacyLabelClick();
    void ParseBtnClick();
    void check_hostBtnClick();
    void check_revocationuClick();
    void self_signed_certClick();
    void cert_reqClick();
    void ca_folderuChange();
    void ca_browseClick();
    void ca_createClick();
    void ca_browse_keyClick();
    void ca_browse_certClick();
    void ca_issueClick();
    void ca_sign_requestClick();
    void ca_export_p12Click();
    void ca_trust_installClick();
    void ca_trust_removeClick();
    void ca_trust_statusClick();
    void TabControl2Change(int index);
    // An ECDSA choice has no key length: the list is disabled for it. The
    // disabled hash list shows the scheme's hash.
    void sign_alguChange();
    void ca_schemeuChange();
    void bundle_listuChange(int row);
    void copy_valueBtnClick();
    // The issued certificates' row actions; they act on the current row.
    // The certificate store fills them in.
    void issuedShowClick();
    void issuedExportClick();
    void issuedRevokeClick();
    void issuedRenewClick();
    void issuedTableContextMenu(const QPoint& at);

  protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    void chooseOutputFile(const QString& initialName, QLineEdit* target);
    // The expiry notification (RenewAction.cpp).
    void setUpRenewals();

    // The trust path beside the viewer's fields (TrustPathAction.cpp): for
    // the file in upload_fileu and the host in host_nameu.
    void clearTrustPath();
    void startTrustPath();
    void showTrustPath(const TrustPathOutcome& outcome);
    std::uint64_t trustPathGeneration_ = 0;

    std::shared_ptr<JobLink> jobLink_;
    bool placed_ = false;

    // Asks before taking the CA out of the ticked trust stores.
    bool confirmTrustRemoval();

    void setUpIssuedTable();
    QSortFilterProxyModel* issuedProxy_ = nullptr;
    QAbstractItemModel* issuedSource_ = nullptr;
    int issuedGeneration_ = 0;
    int issuedShown_ = 0;
    QString caIssuedCertificate_, caIssuedKey_, caCertificate_;

    // The viewer's fields of one certificate, then its signature step
    // (ViewerAction.cpp).
    void showViewerFields(CertView cert);
    // The details, the bundle picker and the acceptance panel beside the
    // fields (InspectorAction.cpp).
    void setUpDetails();
    void clearDetails();
    bool openDetails(const QString& fileName);
    void showCertificate(int index);
    std::shared_ptr<InspectorState> inspector_;
    QAction* copyValueAction_ = nullptr;
};

// The "Generate Certificate" job: a fresh key, its key file and a
// self-signed certificate, built off the user-interface thread.
class TCalculThread2 : public GeneratorJob {
    Q_OBJECT

  public:
    // With a passphrase, the key file is encrypted under it.
    explicit TCalculThread2(int CreateSuspended,
                            std::optional<keys::Passphrase> keyPassphrase = std::nullopt);
    ~TCalculThread2() override;

  protected:
    void Execute() override;

  private:
    void MainWindow_enableButtons(bool enable);
    void Sync_enableButtons();

    // Written by the job before the blocking call that reads it.
    std::int32_t buttonsEnabled = 0;
};

// The single window, set by the program entry; the generator jobs reach the
// window through it.
extern TMainWindow* MainWindow;
