#pragma once
// Whether two paths name one file, so that a job never writes its output
// over the private key it has just saved.

#include <string>

// True for the same path spelt differently (./a, a, dir/../a, a link to it)
// and, for files that exist, one file under two names.
bool same_file(const std::string& a, const std::string& b);
