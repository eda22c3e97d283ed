/*
 * Test kit that drives the openssl command line (the binary named by CERTIVANE_OPENSSL) to make
 * keys, self-signed certificates and DER copies for the x509 tests. Every file lives in one
 * temporary directory, created on the first kit_dir call and removed at process exit. Keys are
 * cached per kind, so each is generated once per process. Certificates get a fresh numbered file
 * on every call. Command output is captured as a string through run_command.
 */
#include "openssl_kit.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <sys/wait.h>

namespace {

struct SharedDir {
    std::string path;
    // mkdtemp replaces the XXXXXX in the buffer in place, so pattern ends up holding the real
    // directory name; failure throws.
    SharedDir() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "certivane-x509-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        path = pattern;
    }
    ~SharedDir() {
        // The error_code overload keeps a failed removal from throwing out of a destructor at
        // exit.
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

// genpkey arguments for each key kind other than "dsa". An unknown kind makes at() throw
// std::out_of_range in kit_key. "rsa2049" also asks for three primes.
const std::map<std::string, std::string>& key_commands() {
    static const std::map<std::string, std::string> commands = {
        {"rsa2048", "genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048"},
        {"rsa3072", "genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:3072"},
        {"rsa4096", "genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:4096"},
        {"rsa2047", "genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2047"},
        {"rsa2049",
         "genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2049 -pkeyopt rsa_keygen_primes:3"},
        {"rsa8192", "genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:8192"},
        {"p224", "genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-224"},
        {"p256", "genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256"},
        {"p384", "genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-384"},
        {"p521", "genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-521"},
        {"brainpool256", "genpkey -algorithm EC -pkeyopt ec_paramgen_curve:brainpoolP256r1"},
        {"ed25519", "genpkey -algorithm ED25519"},
        {"ed448", "genpkey -algorithm ED448"},
        {"rsapss", "genpkey -algorithm RSA-PSS -pkeyopt rsa_keygen_bits:2048"},
    };
    return commands;
}

} // namespace

// Each single quote becomes '\'': close the quote, an escaped quote, then reopen. For example,
// it's becomes 'it'\''s'.
std::string shell_quote(const std::string& word) {
    std::string quoted = "'";
    for (char c : word)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

const std::string& kit_dir() {
    // A function-local static, so the directory is made on first use and its destructor removes it
    // at program exit.
    static SharedDir dir;
    return dir.path;
}

const std::string& kit_key(const std::string& kind) {
    static std::map<std::string, std::string> made;
    auto found = made.find(kind);
    if (found != made.end())
        return found->second;
    const std::string path = kit_dir() + "/" + kind + ".key";
    // DSA needs two steps: generate 1024-bit parameters, then a key from them.
    if (kind == "dsa") {
        const std::string params = kit_dir() + "/dsa.params";
        run_command(std::string(CERTIVANE_OPENSSL) +
                    " genpkey -genparam -algorithm DSA -pkeyopt dsa_paramgen_bits:1024 -out " +
                    params + " 2>/dev/null");
        run_command(std::string(CERTIVANE_OPENSSL) + " genpkey -paramfile " + params + " -out " +
                    path + " 2>/dev/null");
    } else {
        run_command(std::string(CERTIVANE_OPENSSL) + " " + key_commands().at(kind) + " -out " +
                    path + " 2>/dev/null");
    }
    // std::map references stay valid across later inserts, so the returned path can be held while
    // other kinds are added.
    return made.emplace(kind, path).first->second;
}

std::string kit_cert(const std::string& key_kind, const std::string& arguments) {
    static int counter = 0;
    // The counter gives each call its own file, so earlier certificates are never overwritten.
    const std::string path = kit_dir() + "/cert" + std::to_string(++counter) + ".pem";
    // arguments are appended as raw shell text, so callers pass options such as -subj and -days
    // directly.
    run_command(std::string(CERTIVANE_OPENSSL) + " req -x509 -new -key " + kit_key(key_kind) +
                " -out " + path + " " + arguments + " 2>/dev/null");
    return path;
}

std::string kit_x509(const std::string& path, const std::string& arguments) {
    return run_command(std::string(CERTIVANE_OPENSSL) + " x509 -in " + shell_quote(path) + " " +
                       arguments);
}

std::vector<unsigned char> kit_der(const std::string& path) {
    const std::string der =
        run_command(std::string(CERTIVANE_OPENSSL) + " x509 -outform DER -in " + shell_quote(path));
    return std::vector<unsigned char>(der.begin(), der.end());
}

std::string kit_write(const std::string& name, const std::string& text) {
    const std::string path = kit_dir() + "/" + name;
    // Binary mode keeps "\r\n" exactly as given. An existing file of the same name is truncated,
    // and the temporary stream closes at the end of the statement, before the path is used.
    std::ofstream(path, std::ios::binary) << text;
    return path;
}
