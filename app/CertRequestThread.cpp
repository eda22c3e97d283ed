#include "CertRequestThread.h"

#include "Main.h"
#include "StatusLine.h"

TCalculThread::TCalculThread(int CreateSuspended, std::optional<keys::Passphrase> keyPassphrase) {
    setKeyPassphrase(std::move(keyPassphrase));
    launch(CreateSuspended != 0);
}

TCalculThread::~TCalculThread() = default;

void TCalculThread::Execute() {
    generate_params params;
    if (!takeInputs(false, params))
        return;
    const generate_outcome outcome = generate_request(params);
    if (windowClosed())
        return;
    // One call: the outcome first, then the inputs, so that a new click
    // cannot start before this job has reported.
    synchronize([outcome](TMainWindow& w) {
        showReport(w, requestReport(outcome));
        w.enableButtons(1);
    });
}
