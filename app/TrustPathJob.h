#pragma once
// The trust path of the viewer: the opened file's certificate, its
// intermediates and the default trust anchors (RootCA and the system store)
// put through path validation off the user-interface thread, since reading
// the system store and checking signatures take a moment.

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
};

struct TrustPathOutcome {
    std::string fault; // the file cannot be used: why; the rest is then empty
    bool trusted = false;
    std::string verdict; // the line under the path
    std::vector<TrustPathRow> rows;
};

class TrustPathJob : public QThread {
    Q_OBJECT

  public:
    // host.check false: for any use.
    TrustPathJob(std::string file, bool check_host, pathval::HostName host,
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
    std::uint64_t generation_;
    TrustPathOutcome outcome_;
};
