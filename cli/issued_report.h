#pragma once
// What `issue` and `sign` print when done: the files, the names and the end
// of the validity (and that it was clipped to the CA's own).

#include "x509/jobs/ca.h"

void print_issued(const ca_outcome& outcome);
