#pragma once
// Each store's install, removal and listing, called by run_trust(). Every
// function appends its outcomes (one per store, or one per NSS database)
// and tells request.progress of each.

#include <vector>

#include "truststore/trust.h"

namespace trust {

void system_store(const Request& request, const Places& places, std::vector<Outcome>* out);
void nss_store(const Request& request, const Places& places, std::vector<Outcome>* out);
// `system` is the system store's outcome in the same run, when it ran: on
// Debian its update already refreshed Java's shared keystore.
void java_store(const Request& request, const Places& places, const Outcome* system,
                std::vector<Outcome>* out);

// The root of a listing, marked ours when it is the request's CA.
Root root_of(const CertificateFacts& facts, const std::string& label, const Request& request);

// The state line of a listing: "2 local roots; holds this CA".
std::string roots_state(const Request& request, const Outcome& outcome);

// Tells request.progress and appends.
void report(const Request& request, Outcome outcome, std::vector<Outcome>* out);

} // namespace trust
