#pragma once

#include <optional>

#include "GeneratorJob.h"

// The certificate request job: a fresh key, its key file and a PKCS#10
// request for the subject typed into the generator tab.
class TCalculThread : public GeneratorJob {
    Q_OBJECT

  public:
    // With a passphrase, the key file is encrypted under it.
    explicit TCalculThread(int CreateSuspended,
                           std::optional<keys::Passphrase> keyPassphrase = std::nullopt);
    ~TCalculThread() override;

  protected:
    void Execute() override;
};
