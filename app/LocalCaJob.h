#pragma once
// The Local CA tab's jobs: create the CA, issue a key with a certificate,
// sign a request. Each runs the core's job off the user-interface thread,
// with the generator jobs' rules: the tab's inputs stay disabled until the
// job has reported, and a job whose window has gone writes nothing more.

#include <variant>

#include "GeneratorJob.h"
#include "ca/issuance.h"
#include "ca/show.h"

class LocalCaJob : public GeneratorJob {
    Q_OBJECT

  public:
    using Params = std::variant<ca_init_params, ca_issue_params, ca_sign_params>;

    // Starts at once; the job frees itself when done.
    explicit LocalCaJob(Params params);
    ~LocalCaJob() override;

  protected:
    void Execute() override;

  private:
    Params params_;
};

// What the tab's status line says about an outcome: the text and whether it
// is an error (red) or a result (blue).
struct CaReport {
    bool error = false;
    QString text;
};
CaReport caReport(const LocalCaJob::Params& params, const ca_outcome& outcome);
