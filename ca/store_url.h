#pragma once
// The PostgreSQL URLs the store accepts, read far enough to name the server
// in messages and to keep a password off the command line.

#include <cstdint>
#include <string>

#include "ca/store.h"

struct postgres_target {
    std::string host = "localhost";
    std::string port = "5432";
    std::string database;
    // "host:port", or "[v6]:port".
    std::string where() const;
};

// True for a URL that names PostgreSQL (postgresql:// or postgres://).
bool is_postgres_url(const std::string& url);

// kStoreBadUrl for anything but postgresql://[user@]host[:port][/dbname][?...],
// kStorePasswordInUrl for one that carries a password.
store_status read_postgres_url(const std::string& url, postgres_target& out);
