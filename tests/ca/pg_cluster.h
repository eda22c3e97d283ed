#pragma once
// A throwaway PostgreSQL cluster for the store's tests: made with the
// installed version's initdb in a temporary folder, run by an unprivileged
// user (the server refuses root, and CI runs as root), listening on
// 127.0.0.1 alone on a free port with its socket in that folder, and removed
// when the test program ends, failed or not. Never the system's cluster.
//
// It starts on first use, so that a test program running only SQLite cases
// pays nothing. Without initdb the cases fail: CI installs it.

#include <string>
#include <vector>

class pg_cluster {
  public:
    // The running cluster; a test failure (and an empty URL from
    // fresh_database) when it could not start.
    static pg_cluster& shared();

    // An empty database of its own for one test, as a postgresql:// URL.
    std::string fresh_database();
    int port() const { return port_; }
    bool running() const { return running_; }
    void stop();

  private:
    pg_cluster() = default;
    void start();

    std::string folder_;
    std::string bin_;
    int port_ = 0;
    int databases_ = 0;
    bool running_ = false;
};

// Runs SQL statements on the database at `url`; the server's error text,
// empty on success. `out` gets the first column of each row of the last.
std::string pg_exec(const std::string& url, const std::string& sql,
                    std::vector<std::string>* out = nullptr);
