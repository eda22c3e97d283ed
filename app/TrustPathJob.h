#pragma once
// The trust path of the viewer: the opened file's certificate, its
// intermediates and the default trust anchors (RootCA and the system store)
// put through path validation off the user-interface thread, since reading
// the system store and checking signatures take a moment, and asking the
// network for revocation (when the user ticks it) takes longer still.

#include <cstdint>
#include <string>
#include <vector>

#include <QThread>

#include "pathval/host_name.h"

struct TrustPathRow {
    std::string subject;
    std::string role;    // "opened certificate", "intermediate", "trust anchor"
    std::string verdict; // "ok", "trust anchor", "not checked" or the reason
    std::string details; // fingerprint and validity
    bool ok = false;
    // When revocation was checked: "good (OCSP)", "revoked on ... (reason)",
    // "unknown: no current answer", or empty for the trust anchor.
    std::string revocation;
    bool revoked = false;
};

struct TrustPathOutcome {
    std::string fault; // the file cannot be used: why; the rest is then empty
    bool trusted = false;
    bool revocation_checked = false;
    std::string verdict; // the line under the path
    std::vector<TrustPathRow> rows;
};

class TrustPathJob : public QThread {
    Q_OBJECT

  public:
    // host.check false: for any use. check_revocation: each certificate's
    // CRL and OCSP sources are asked over the network.
    TrustPathJob(std::string file, bool check_host, pathval::HostName host, bool check_revocation,
                 std::uint64_t generation);
    std::uint64_t generation() const { return generation_; }
    // Read once the thread has finished.
    const TrustPathOutcome& outcome() const { return outcome_; }

  protected:
    void run() override;

  private:
    std::string file_;
    bool checkHost_;
    pathval::HostName host_;
    bool checkRevocation_;
    std::uint64_t generation_;
    TrustPathOutcome outcome_;
};
