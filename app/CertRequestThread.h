#pragma once

#include "GeneratorJob.h"

// The certificate request job: a fresh key, its key file and a PKCS#10
// request for the subject typed into the generator tab.
class TCalculThread : public GeneratorJob {
    Q_OBJECT

  public:
    explicit TCalculThread(int CreateSuspended);
    ~TCalculThread() override;

  protected:
    void Execute() override;
};
