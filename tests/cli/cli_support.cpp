#include "cli_support.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

std::string outputs_folder() {
    return CERTIVANE_CLI_OUTPUTS;
}

// Two schemes at 2048 bits, a certificate and a request each, and one
// 4096-bit CA certificate. The first certificate names 127.0.0.1 too.
std::vector<Generated> planned_set() {
    const std::string d = outputs_folder() + "/";
    return {
        {"pkcs1", d + "pkcs1.key", d + "pkcs1.crt", true, "pkcs1.test", false, 2048},
        {"pss", d + "pss.key", d + "pss.crt", true, "pss.test", true, 2048},
        {"big", d + "big.key", d + "big.crt", true, "big.test", false, 4096},
        {"req-pkcs1", d + "req-pkcs1.key", d + "req-pkcs1.csr", false, "req.test", false, 2048},
        {"req-pss", d + "req-pss.key", d + "req-pss.csr", false, "req-pss.test", true, 2048},
    };
}

std::vector<std::string> generate_args(const Generated& g) {
    std::vector<std::string> args = {g.certificate ? "selfsign" : "request",
                                     "--cn",
                                     g.host,
                                     "--country",
                                     "FR",
                                     "--state",
                                     "Île-de-France",
                                     "--locality",
                                     "Paris",
                                     "--org",
                                     "Certivane Tests",
                                     "--unit",
                                     "CLI",
                                     "--bits",
                                     std::to_string(g.bits),
                                     "--key-out",
                                     g.key,
                                     g.certificate ? "--cert-out" : "--out",
                                     g.output};
    if (g.pss)
        args.push_back("--pss");
    if (g.certificate) {
        for (const std::string& san : {std::string("127.0.0.1"), "www." + g.host, g.host}) {
            args.push_back("--san");
            args.push_back(san);
        }
    }
    if (g.name == "big")
        args.push_back("--ca");
    if (g.name == "pkcs1") {
        args.push_back("--days");
        args.push_back("30");
    }
    return args;
}

} // namespace

ProcessResult run_cli(const std::vector<std::string>& args, const std::string& folder) {
    std::vector<std::string> argv = {CERTIVANE_CLI};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_process(argv, folder);
}

ProcessResult run_cli_with_file_limit(const std::vector<std::string>& args,
                                      const std::string& folder) {
    std::vector<std::string> argv = {"/bin/sh", "-c", "ulimit -f 1 && trap '' XFSZ && exec \"$@\"",
                                     "sh", CERTIVANE_CLI};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_process(argv, folder);
}

ProcessResult run_openssl(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {CERTIVANE_OPENSSL};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_process(argv);
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string regenerate_set() {
    std::error_code ec;
    fs::remove_all(outputs_folder(), ec);
    fs::create_directories(outputs_folder());
    std::string failures;
    for (const Generated& g : planned_set()) {
        const ProcessResult r = run_cli(generate_args(g));
        if (r.status != 0)
            failures += g.name + ": status " + std::to_string(r.status) + " " + r.err + "\n";
    }
    if (failures.empty())
        write_file(outputs_folder() + "/complete", "");
    return failures;
}

const std::vector<Generated>& generated_set() {
    static const std::vector<Generated> set = [] {
        if (!fs::exists(outputs_folder() + "/complete")) {
            const std::string failures = regenerate_set();
            if (!failures.empty())
                throw std::runtime_error("generation failed: " + failures);
        }
        return planned_set();
    }();
    return set;
}

std::unique_ptr<Process> start_tls_server(const std::vector<std::string>& args, int* port) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        *port = free_port();
        std::vector<std::string> argv = {CERTIVANE_OPENSSL, "s_server", "-accept",
                                         "127.0.0.1:" + std::to_string(*port)};
        argv.insert(argv.end(), args.begin(), args.end());
        auto server = std::make_unique<Process>(argv);
        // Another process may have taken the port meanwhile: try a new one.
        if (server->wait_for_output("ACCEPT", std::chrono::seconds(15)))
            return server;
    }
    return nullptr;
}

namespace {

std::string ca_set_folder() {
    return outputs_folder() + "/ca-set";
}

const std::vector<std::pair<std::string, std::vector<std::string>>>& planned_cas() {
    static const std::vector<std::pair<std::string, std::vector<std::string>>> cas = {
        {"pkcs1", {"--org", "Certivane Tests"}},
        {"pss", {"--pss", "--cn", "Certivane PSS test CA"}},
        {"permit", {"--permit", "myapp.test", "--permit", "192.168.0.0/16"}},
        {"short", {"--days", "30"}},
    };
    return cas;
}

} // namespace

std::string remake_ca_set() {
    std::error_code ec;
    fs::remove_all(ca_set_folder(), ec);
    fs::create_directories(ca_set_folder());
    std::string failures;
    for (const auto& [name, options] : planned_cas()) {
        std::vector<std::string> args = {"ca",     "init", "--ca-dir", ca_set_folder() + "/" + name,
                                         "--bits", "2048"};
        args.insert(args.end(), options.begin(), options.end());
        const ProcessResult r = run_cli(args);
        if (r.status != 0)
            failures += name + ": status " + std::to_string(r.status) + " " + r.err + "\n";
    }
    if (failures.empty())
        write_file(ca_set_folder() + "/complete", "");
    return failures;
}

std::string ca_folder(const std::string& name) {
    static const bool ready = [] {
        if (!fs::exists(ca_set_folder() + "/complete")) {
            const std::string failures = remake_ca_set();
            if (!failures.empty())
                throw std::runtime_error("ca init failed: " + failures);
        }
        return true;
    }();
    (void)ready;
    return ca_set_folder() + "/" + name;
}
