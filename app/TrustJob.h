#pragma once
// The Local CA tab's trust-store jobs: install the tab's CA in the chosen
// stores of this computer, remove it, or read what each store holds. The
// stores are changed by running other programs (certutil, keytool,
// update-ca-certificates, pkexec for the system store), which may take
// seconds or wait for a password: the job runs off the user-interface
// thread with the generator jobs' rules, lists each store's line as soon as
// it is known, and reports to a window only while it exists.

#include <string>
#include <vector>

#include "GeneratorJob.h"
#include "LocalCaJob.h"
#include "truststore/trust.h"

struct TrustJobParams {
    trust::Action action = trust::Action::status;
    std::string folder;               // the CA's folder; its ca.crt is the CA
    std::vector<trust::Store> stores; // the stores chosen, at least one
    // The command line the system store is changed through, as root
    // (pkexec runs it under the polkit action the package ships).
    std::string helper;
};

class TrustJob : public GeneratorJob {
    Q_OBJECT

  public:
    // Starts at once; the job frees itself when done.
    explicit TrustJob(TrustJobParams params);
    ~TrustJob() override;

  protected:
    void Execute() override;

  private:
    TrustJobParams params_;
};

// The command line beside the window's own program (where the package
// puts both, and where the polkit action names it), else the one on the
// PATH; empty when there is none.
std::string trustHelper();

// The status line's summary of a finished run. `withCa`: the folder's CA
// was read (status runs without one, listing the stores' roots alone).
CaReport trustReport(trust::Action action, bool withCa,
                     const std::vector<trust::Outcome>& outcomes);

// One store's line in the tab's list, whether it failed, and the roots it
// holds (status), one per line, for the line's tool tip.
struct TrustLine {
    QString text;
    bool failed = false;
    QString roots;
};
TrustLine trustLine(const trust::Outcome& outcome);
