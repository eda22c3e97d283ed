/*
 * Runs one PostgreSQL server for the whole test program. shared() starts it on its first call
 * through start(), which picks the newest installed server, makes a temporary folder, runs initdb
 * and pg_ctl there and keeps the port. Tests take databases from fresh_database() and send SQL
 * through pg_exec. The registered gtest environment calls stop() after every test has run; stop()
 * shuts the server down and deletes the folder. folder_ and running_ hold the state: empty means
 * not started, "none" means no folder was made, and a folder with running_ false means initdb or
 * pg_ctl failed.
 */
#include "ca/pg_cluster.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <pwd.h>
#include <unistd.h>
#include <vector>

#include "support/process.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// The newest installed server's programs.
std::string server_bin() {
    std::string best;
    int best_version = -1;
    std::error_code error;
    // The error_code overload keeps a missing /usr/lib/postgresql from throwing; the loop then
    // sees no entries and the result is empty.
    for (const fs::directory_entry& entry : fs::directory_iterator("/usr/lib/postgresql", error)) {
        const std::string name = entry.path().filename().string();
        // Only folders named by digits alone are versions, which also makes std::stoi below safe.
        // With 14 and 16 both holding bin/initdb, 16's bin is returned.
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        if (fs::exists(entry.path() / "bin" / "initdb") && std::stoi(name) > best_version) {
            best_version = std::stoi(name);
            best = (entry.path() / "bin").string();
        }
    }
    return best;
}

// As root the server's programs run as the postgres user (or nobody).
std::vector<std::string> as_server_user(const std::string& folder) {
    // When not root, the prefix is empty and the programs run as the current user. A failed chown
    // also gives an empty prefix.
    if (geteuid() != 0)
        return {};
    const passwd* user = getpwnam("postgres");
    // Without a postgres account, both ids fall back to 65534.
    const uid_t uid = user != nullptr ? user->pw_uid : 65534;
    const gid_t gid = user != nullptr ? user->pw_gid : 65534;
    if (chown(folder.c_str(), uid, gid) != 0)
        return {};
    return {"/usr/bin/setpriv", "--reuid=" + std::to_string(uid), "--regid=" + std::to_string(gid),
            "--clear-groups", "--"};
}

class pg_environment : public ::testing::Environment {
  public:
    void TearDown() override { pg_cluster::shared().stop(); }
};

// Registering at static initialisation makes TearDown, and so stop(), run once after all tests,
// whether they passed or failed.
[[maybe_unused]] const ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new pg_environment);

} // namespace

pg_cluster& pg_cluster::shared() {
    static pg_cluster cluster;
    // "none" is not empty, so a failed start is not retried on every call; after stop() clears
    // folder_, a later call would start a new cluster.
    if (!cluster.running_ && cluster.folder_.empty())
        cluster.start();
    return cluster;
}

void pg_cluster::start() {
    bin_ = server_bin();
    if (bin_.empty()) {
        ADD_FAILURE()
            << "no PostgreSQL server under /usr/lib/postgresql (apt-get install postgresql)";
        folder_ = "none";
        return;
    }
    std::string pattern = (fs::temp_directory_path() / "certivane-pg-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        ADD_FAILURE() << "no temporary folder for the cluster";
        folder_ = "none";
        return;
    }
    folder_ = pattern;
    std::vector<std::string> prefix = as_server_user(folder_);
    const auto run = [&](std::vector<std::string> argv) {
        argv.insert(argv.begin(), prefix.begin(), prefix.end());
        return run_process(argv, folder_, std::chrono::seconds(120));
    };
    const std::string data = folder_ + "/data";
    const ProcessResult made = run({bin_ + "/initdb", "-D", data, "-A", "trust", "-U", "postgres",
                                    "-E", "UTF8", "--locale=C", "--no-sync"});
    if (!made.ok()) {
        ADD_FAILURE() << "initdb failed: " << made.out << made.err;
        // folder_ stays set and running_ false here, so shared() does not retry and stop() still
        // removes the folder.
        return;
    }
    port_ = free_port();
    const std::string options = "-c listen_addresses=127.0.0.1 -p " + std::to_string(port_) +
                                " -c unix_socket_directories=" + folder_ +
                                " -c fsync=off -c full_page_writes=off";
    const ProcessResult started = run({bin_ + "/pg_ctl", "-D", data, "-l", folder_ + "/log", "-w",
                                       "-t", "60", "-o", options, "start"});
    if (!started.ok()) {
        ADD_FAILURE() << "pg_ctl start failed: " << started.out << started.err;
        return;
    }
    running_ = true;
}

void pg_cluster::stop() {
    if (folder_.empty() || folder_ == "none")
        return;
    if (running_) {
        std::vector<std::string> argv = as_server_user(folder_);
        for (const std::string& arg : std::vector<std::string>{
                 bin_ + "/pg_ctl", "-D", folder_ + "/data", "-m", "immediate", "-w", "stop"})
            argv.push_back(arg);
        const ProcessResult stopped = run_process(argv, folder_, std::chrono::seconds(60));
        EXPECT_TRUE(stopped.ok()) << stopped.out << stopped.err;
        running_ = false;
    }
    std::error_code ignored;
    // Removal errors are ignored, so a folder that cannot be deleted does not fail the run.
    fs::remove_all(folder_, ignored);
    folder_.clear();
}

std::string pg_cluster::fresh_database() {
    if (!running_)
        return {};
    // The counter makes names store_1, store_2 and so on, one per call.
    const std::string name = "store_" + std::to_string(++databases_);
    const std::string base = "postgresql://postgres@127.0.0.1:" + std::to_string(port_) + "/";
    // The new database is created over a connection to the postgres database that initdb made.
    const std::string error = pg_exec(base + "postgres", "CREATE DATABASE " + name);
    EXPECT_EQ(error, "");
    return base + name;
}

std::string pg_exec(const std::string& url, const std::string& sql, std::vector<std::string>* out) {
    PGconn* conn = PQconnectdb(url.c_str());
    std::string error;
    if (PQstatus(conn) != CONNECTION_OK) {
        error = PQerrorMessage(conn);
    } else {
        PGresult* result = PQexec(conn, sql.c_str());
        const ExecStatusType status = PQresultStatus(result);
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
            error = PQresultErrorMessage(result);
        // Only column 0 is read; a NULL value becomes the text "NULL".
        for (int r = 0; out != nullptr && r < PQntuples(result); ++r)
            out->push_back(PQgetisnull(result, r, 0) ? "NULL" : PQgetvalue(result, r, 0));
        PQclear(result);
    }
    // PQconnectdb returns a connection object even when connecting fails, so it is finished in
    // both branches.
    PQfinish(conn);
    return error;
}
