#pragma once
// What the trust-store tests share: a throwaway world (HOME, a system-store
// tree, a copy of Java's cacerts) that every run of `trust` is pointed at,
// so that no test touches the machine's real stores; a CA with a leaf for
// site.test; and a TLS server on the loopback serving that leaf.

#include <memory>
#include <string>
#include <vector>

#include "cli_support.h"

// The host name the leaf is issued for; clients map it to 127.0.0.1.
inline constexpr const char* kSiteName = "site.test";
// Text of the page `openssl s_server -www` sends.
inline constexpr const char* kServerPageText = "Ciphers supported in s_server binary";

class TrustWorld {
  public:
    TrustWorld();
    std::string home() const { return dir_ / "home"; }
    std::string anchors() const { return dir_ / "anchors"; }
    std::string bundle() const { return dir_ / "etc/ca-certificates.crt"; }
    std::string cacerts() const { return dir_ / "cacerts"; }
    std::string path(const std::string& name) const { return dir_ / name; }
    std::string ca_cert() const { return dir_ / "ca/ca.crt"; }
    std::string ca_dir() const { return dir_ / "ca"; }
    std::string leaf_cert() const { return dir_ / "leaf.crt"; }
    std::string leaf_key() const { return dir_ / "leaf.key"; }
    // The wrapper that runs update-ca-certificates on this world's tree.
    std::string update_program() const { return dir_ / "update-ca-certificates"; }

    // certivane-cli with HOME and every store override pointed into the world.
    // `wrapper` runs before env (setpriv, say); `environment` adds NAME=VALUE.
    ProcessResult cli(const std::vector<std::string>& args,
                      const std::vector<std::string>& wrapper = {},
                      const std::vector<std::string>& environment = {},
                      const std::string& program = CERTIVANE_CLI) const;
    // Lets every user into the world (mkdtemp made it the owner's alone).
    void open_to_all() const;

  private:
    TempFolder dir_;
};

// openssl s_server -www with the world's leaf on a free loopback port;
// stopped when the object goes.
class SiteServer {
  public:
    explicit SiteServer(const TrustWorld& world);
    bool running() const { return server_ != nullptr; }
    int port() const { return port_; }
    std::string url() const;

  private:
    int port_ = 0;
    std::unique_ptr<Process> server_;
};

// The tool's path from the build, or a failure naming the package.
std::string tool(const char* path, const char* package);

// True when every line of `text` that names `needle` also contains `state`.
bool line_says(const std::string& text, const std::string& needle, const std::string& state);
