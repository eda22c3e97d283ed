// Path validation with fuzzed certificates against the fixed anchor "Path
// Root" (fixtures/pathval_*, made by make_pathval_seeds.sh), at 2030-01-01.
// The first input byte says what the rest is and how to validate:
//   bits 0-1: 0 the leaf (the genuine "Path CA" is the intermediate);
//             1 the intermediate (the genuine leaf is the target);
//             2 both: two length bytes, the leaf, then the intermediate;
//             3 a PEM chain file as the command line reads one;
//   bits 2-3: the purpose (server, client, any);
//   bit 4:    check a host, bits 5-7 choosing it.
// Every validation must end with a verdict that holds together, within the
// work bound, and every text of its path must be makeable.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "pathval/describe.h"
#include "pathval/host_name.h"
#include "pathval/inputs.h"
#include "pathval/validate.h"
#include "temp_dir.h"
#include "x509/read/cert_files.h"

namespace {

constexpr std::int64_t kAt = 1893456000; // 2030-01-01T00:00:00Z

constexpr const char* kHosts[] = {
    "www.fuzz.example", "a.fuzz.example",       "192.0.2.7",           "2001:db8::1",
    "fuzz.example",     "www.bad.fuzz.example", "direct.fuzz.example", "localhost",
};

struct Fixtures {
    std::vector<x509::Certificate> anchors;
    x509::Certificate ca;
    x509::Certificate leaf;
};

x509::Certificate read_fixture(const std::string& name) {
    std::vector<x509::Certificate> certs;
    if (x509::read_certificate_file(std::string(CERTIVANE_FUZZ_DIR) + "/fixtures/" + name,
                                    &certs) != 0)
        std::abort();
    return certs.front();
}

const Fixtures& fixtures() {
    static const Fixtures f = [] {
        Fixtures out;
        out.anchors.push_back(read_fixture("pathval_root.pem"));
        out.ca = read_fixture("pathval_ca.der");
        out.leaf = read_fixture("pathval_leaf.der");
        return out;
    }();
    return f;
}

bool read(std::span<const std::uint8_t> der, x509::Certificate* out) {
    return x509::read_certificate(der, out) == 0;
}

void check(const pathval::Verdict& v, const x509::Certificate& target) {
    if (v.work.signature_checks > pathval::kMaxSignatureChecks ||
        v.work.candidate_steps > pathval::kMaxCandidateSteps + 1)
        __builtin_trap(); // the bound on work holds for every input
    if (v.trusted() != v.reason.empty())
        __builtin_trap(); // a reason exactly when not trusted
    if (v.trusted() && (v.path.empty() || v.path.front().cert != &target ||
                        v.path.back().source != pathval::Source::anchor))
        __builtin_trap(); // a trusted path runs from the target to an anchor
    std::size_t length = 0;
    for (const pathval::PathEntry& e : v.path) {
        if (e.cert == nullptr || e.verdict.empty())
            __builtin_trap();
        length += pathval::name_text(*e.cert, e.cert->subject).size();
        length += pathval::fingerprint_text(*e.cert).size();
        length += pathval::time_text(e.cert->not_before).size();
        length += pathval::alt_names_text(*e.cert).size();
    }
    if (!v.path.empty() && length == 0)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    const Fixtures& f = fixtures();
    const std::uint8_t flags = data[0];
    const std::span<const std::uint8_t> rest(data + 1, size - 1);

    pathval::Options options;
    options.at = kAt;
    const unsigned purpose = (flags >> 2) & 3u;
    options.purpose = purpose == 1   ? pathval::Purpose::client
                      : purpose == 2 ? pathval::Purpose::any
                                     : pathval::Purpose::server;
    if ((flags & 0x10) != 0) {
        if (pathval::parse_host(kHosts[flags >> 5], &options.host) != 0)
            std::abort();
        options.check_host = true;
    }

    x509::Certificate leaf;
    x509::Certificate intermediate;
    std::vector<x509::Certificate> untrusted;
    const x509::Certificate* target = &leaf;
    switch (flags & 3u) {
    case 0:
        if (!read(rest, &leaf))
            return 0;
        untrusted.push_back(f.ca);
        break;
    case 1:
        if (!read(rest, &intermediate))
            return 0;
        target = &f.leaf;
        untrusted.push_back(intermediate);
        break;
    case 2: {
        if (rest.size() < 2)
            return 0;
        const std::size_t n = static_cast<std::size_t>(rest[0]) << 8 | rest[1];
        if (n > rest.size() - 2 || !read(rest.subspan(2, n), &leaf))
            return 0;
        if (read(rest.subspan(2 + n), &intermediate))
            untrusted.push_back(intermediate);
        break;
    }
    default: {
        // As the command line reads a chain file, refused blocks and all.
        const std::string file = (certivane_fuzz::temp_dir() / "chain.pem").string();
        if (!certivane_fuzz::write_file(file, rest.data(), rest.size()))
            std::abort();
        pathval::InputPaths paths;
        paths.target = file;
        paths.roots = {std::string(CERTIVANE_FUZZ_DIR) + "/fixtures/pathval_root.pem"};
        pathval::LoadedInputs inputs;
        std::string fault;
        if (pathval::load_inputs(paths, &inputs, &fault) != 0)
            return 0;
        const pathval::Verdict v = pathval::validate_loaded(inputs, options);
        if (inputs.target_code != 0) {
            if (v.trusted())
                __builtin_trap(); // a refused certificate is never trusted
            return 0;
        }
        check(v, inputs.target);
        return 0;
    }
    }
    check(pathval::validate({target, untrusted, f.anchors}, options), *target);
    return 0;
}
