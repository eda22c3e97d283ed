#pragma once
// What `issue` and `sign` print when done: the files, the names and the end
// of the validity (and that it was clipped to the CA's own).

#include "ca/issuance.h"
#include "ca/show.h"
#include "cli/ca_job.h"

// Prints that when the outcome is done, then reports it as
// report_ca_outcome does; returns the exit status.
int report_issued(const ca_outcome& outcome, const CaTyped& typed);
