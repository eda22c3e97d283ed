/*
 * Builds the throwaway world that the trust tests share and runs the CLI inside it. The TrustWorld
 * constructor makes the folders, asks the CLI for a CA and a leaf, generates a second root plus an
 * update wrapper for the system tree, and copies Java's keystore. cli() then runs the binary with
 * every store override aimed into that world. SiteServer reads the world's leaf files, so it has
 * to be built after its TrustWorld. tool and line_says are the checks the tests lean on.
 */
#include "trust_support.h"

#include <arpa/inet.h>
#include <filesystem>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The exception message carries the subcommand (args[0]) and openssl's stderr, so a failed world
// setup says which step broke.
void openssl_or_throw(const std::vector<std::string>& args) {
    const ProcessResult r = run_openssl(args);
    if (!r.ok())
        throw std::runtime_error("openssl " + args[0] + ": " + r.err);
}

} // namespace

// Checks only that the file exists and is executable. A missing tool throws, and the test fails
// with the package to install instead of an opaque process error.
std::string tool(const char* path, const char* package) {
    if (access(path, X_OK) != 0)
        throw std::runtime_error(std::string(path) + " is missing: install " + package);
    return path;
}

// Example: text "a: installed\nb: failed\n" with state "installed" gives true for needle "a", but
// false for needle ":" because line b lacks it. If no line contains the needle, the result is
// false.
bool line_says(const std::string& text, const std::string& needle, const std::string& state) {
    bool any = false;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(at, end - at);
        // Moving past the newline means a trailing "\n" leaves at == size, so the empty tail after
        // it is never examined.
        at = end + 1;
        if (line.find(needle) == std::string::npos)
            continue;
        if (line.find(state) == std::string::npos)
            return false;
        any = true;
    }
    return any;
}

// "ca init" must run before "issue", because issue signs with the CA folder that init creates.
TrustWorld::TrustWorld() {
    for (const char* folder : {"home", "anchors", "etc", "share", "hooks"})
        fs::create_directories(dir_ / folder);
    // The local CA, made as a user makes it, and a leaf it issued for
    // site.test and the loopback address.
    const ProcessResult init =
        run_cli({"ca", "init", "--ca-dir", ca_dir(), "--cn", "Certivane Test Root", "--org",
                 "Trust Tests", "--bits", "2048", "--days", "30"});
    if (!init.ok())
        throw std::runtime_error("ca init: " + init.err);
    const ProcessResult issue =
        run_cli({"issue", kSiteName, "127.0.0.1", "--ca-dir", ca_dir(), "--days", "10", "--key-out",
                 leaf_key(), "--cert-out", leaf_cert()});
    if (!issue.ok())
        throw std::runtime_error("issue: " + issue.err);
    // The system store's tree: one distribution root listed in the
    // configuration, so that the bundle is rebuilt even with no local one.
    openssl_or_throw({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout",
                      dir_ / "other.key", "-out", dir_ / "share/other-root.crt", "-days", "30",
                      "-subj", "/CN=Other Root", "-addext", "basicConstraints=critical,CA:TRUE"});
    // Listing the other root means the bundle always holds at least one certificate, even when the
    // anchors folder is empty.
    write_file(dir_ / "ca-certificates.conf", "other-root.crt\n");
    // The wrapper points every folder option of update-ca-certificates into the world, so
    // rebuilding the bundle never touches the machine's /etc.
    write_file(update_program(), "#!/bin/sh\nexec /usr/sbin/update-ca-certificates"
                                 " --certsconf '" +
                                     dir_ / "ca-certificates.conf" + "' --certsdir '" +
                                     dir_ / "share" + "' --localcertsdir '" + anchors() +
                                     "' --etccertsdir '" + dir_ / "etc" + "' --hooksdir '" +
                                     dir_ / "hooks" + "'\n");
    // The CLI runs the wrapper as a program, so it needs the execute bits.
    chmod(update_program().c_str(), 0755);
    // A copy of the machine's Java keystore, to change freely.
    std::error_code ec;
    // Copy errors are ignored here; the Java test asserts that the copy exists and names the
    // package if it doesn't.
    fs::copy_file("/etc/ssl/certs/java/cacerts", cacerts(), ec);
}

// Sets 0777 on the world and on everything below it, so that an unprivileged uid run through
// setpriv can read and run the files. Each error is swallowed.
void TrustWorld::open_to_all() const {
    std::error_code ec;
    fs::permissions(dir_.path(), fs::perms::all, ec);
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(dir_.path(), ec))
        fs::permissions(e.path(), fs::perms::all, ec);
}

ProcessResult TrustWorld::cli(const std::vector<std::string>& args,
                              const std::vector<std::string>& wrapper,
                              const std::vector<std::string>& environment,
                              const std::string& program) const {
    // The wrapper comes first so that it runs env, and env in turn runs the CLI. The -u flags drop
    // inherited variables that could steer the CLI away from the world. Caller-supplied
    // assignments come after the defaults, so one with the same name takes effect.
    std::vector<std::string> argv = wrapper;
    argv.insert(argv.end(),
                {"/usr/bin/env", "-u", "JAVA_HOME", "-u", "CERTIVANE_CA_DIR", "-u", "XDG_DATA_HOME",
                 "HOME=" + home(), "CERTIVANE_SYSTEM_ANCHORS=" + anchors(),
                 "CERTIVANE_SYSTEM_UPDATE=" + update_program(),
                 "CERTIVANE_SYSTEM_BUNDLE=" + bundle(), "CERTIVANE_JAVA_CACERTS=" + cacerts()});
    argv.insert(argv.end(), environment.begin(), environment.end());
    argv.push_back(program);
    argv.insert(argv.end(), args.begin(), args.end());
    return run_process(argv, {}, std::chrono::seconds(300));
}

SiteServer::SiteServer(const TrustWorld& world) {
    // Makes at most three attempts. If no server ever prints ACCEPT within 15 seconds, server_
    // stays null and running() reports false, which is what each test asserts on.
    for (int attempt = 0; attempt < 3 && server_ == nullptr; ++attempt) {
        port_ = free_port();
        auto server = std::make_unique<Process>(std::vector<std::string>{
            CERTIVANE_OPENSSL, "s_server", "-accept", "127.0.0.1:" + std::to_string(port_), "-cert",
            world.leaf_cert(), "-key", world.leaf_key(), "-www"});
        // Another process may have taken the port meanwhile: try a new one.
        if (server->wait_for_output("ACCEPT", std::chrono::seconds(15)))
            server_ = std::move(server);
    }
}

std::string SiteServer::url() const {
    return std::string("https://") + kSiteName + ":" + std::to_string(port_) + "/";
}
