// The system store: a PEM file in the local anchors folder, the program that
// rebuilds the extracted bundle, and the bundle itself as the proof.

#include <cerrno>
#include <filesystem>
#include <set>
#include <unistd.h>

#include "truststore/files.h"
#include "truststore/program.h"
#include "truststore/result_codes.h"
#include "truststore/stores.h"

namespace trust {
namespace {

// The bundle of a few hundred roots; far more than any real one.
constexpr std::size_t kMaxBundle = std::size_t{64} << 20;
constexpr std::size_t kMaxAnchor = std::size_t{1} << 20;

// Rebuilding the bundle runs hooks (Java's keystore among them).
constexpr std::chrono::minutes kUpdateTime{5};
// A password typed at sudo's prompt, or pkexec's dialog, is a person's pace.
constexpr std::chrono::minutes kElevatedTime{10};

const std::vector<std::string> kAnchorSuffixes = {".crt", ".pem", ".cer"};

// The certificates of an anchor file, PEM or DER.
std::vector<CertificateFacts> anchor_certificates(const std::string& path) {
    std::string bytes;
    if (!read_file(path, kMaxAnchor, &bytes))
        return {};
    if (!bytes.empty() && static_cast<std::uint8_t>(bytes[0]) == 0x30) {
        CertificateFacts facts;
        if (read_certificate_facts(
                std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                              bytes.size()),
                &facts) == 0)
            return {facts};
        return {};
    }
    return pem_certificates(bytes);
}

// Whether the bundle holds the certificate; false with *code set when the
// bundle cannot be read.
bool bundle_holds(const Places& places, const CertificateFacts& ca, std::int32_t* code) {
    std::string bytes;
    if (!read_file(places.system_bundle, kMaxBundle, &bytes)) {
        *code = kTrustNoBundle;
        return false;
    }
    for (const PemBlock& block : pem_blocks(bytes))
        if (block.label == "CERTIFICATE" && block.bytes == ca.der)
            return true;
    return false;
}

std::string joined(const std::vector<std::string>& argv) {
    std::string text;
    for (const std::string& arg : argv) {
        if (!text.empty())
            text += ' ';
        const bool quote = arg.empty() || arg.find_first_of(" \t'\"\\$") != std::string::npos;
        text += quote ? "'" + arg + "'" : arg;
    }
    return text;
}

// Runs the update program; on failure sets the outcome's code and detail.
bool run_update(const Places& places, Outcome* outcome) {
    ProgramRun run;
    run.argv = places.system_update;
    run.timeout = kUpdateTime;
    ProgramResult result;
    const std::int32_t code = run_program(run, &result);
    if (code != 0) {
        outcome->code = code;
        outcome->state = "failed";
        outcome->detail = places.system_update[0] + ": " + trust_result_text(code);
        const std::string line = last_line(result);
        if (!line.empty())
            outcome->detail += ": " + line;
        return false;
    }
    return true;
}

// update-ca-certificates without --fresh keeps the links it made for a
// local certificate that is gone: "<name>.pem" pointing at the removed
// file and "<hash>.0" pointing at that link. Programs that read every file
// of the folder then meet links to nothing, so the links that lead to a
// removed file are removed here. The folder is the bundle's (Debian's
// /etc/ssl/certs). Returns the links of ours that could not be removed.
std::vector<std::string> remove_links(const Places& places, const std::vector<std::string>& gone) {
    namespace fs = std::filesystem;
    const fs::path folder = fs::path(places.system_bundle).parent_path();
    std::set<std::string> targets;
    for (const std::string& file : gone)
        targets.insert(fs::path(file).lexically_normal().string());
    std::vector<std::string> left;
    // Two rounds: the links to our files, then the hash links to those.
    for (int round = 0; round < 2; ++round) {
        std::vector<fs::path> links;
        std::error_code ec;
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            std::error_code link_ec;
            if (!it->is_symlink(link_ec))
                continue;
            const fs::path target = fs::read_symlink(it->path(), link_ec);
            if (link_ec)
                continue;
            const fs::path whole = target.is_absolute() ? target : folder / target;
            if (targets.count(whole.lexically_normal().string()) != 0)
                links.push_back(it->path());
        }
        for (const fs::path& link : links) {
            targets.insert(link.lexically_normal().string());
            if (unlink(link.c_str()) != 0 && errno != ENOENT)
                left.push_back(link.string());
        }
    }
    return left;
}

// Not root and the folder not ours: the command line again, as root, for
// this store alone.
void elevated(const Request& request, Outcome* outcome) {
    const char* tool = request.elevation == Elevation::sudo ? "sudo" : "pkexec";
    if (request.elevation == Elevation::none || find_program(tool).empty() ||
        request.helper.empty() || request.ca_path.empty()) {
        outcome->code = kTrustNeedsRoot;
        outcome->state = "failed";
        if (request.elevation == Elevation::none)
            outcome->detail = "run as root";
        else if (find_program(tool).empty())
            outcome->detail = std::string(tool) + " is not installed";
        else
            outcome->detail = "no command line to run as root";
        return;
    }
    ProgramRun run;
    run.argv = {tool,      request.helper,
                "trust",   request.action == Action::install ? "install" : "uninstall",
                "--store", "system",
                "--cert",  request.ca_path};
    run.timeout = kElevatedTime;
    run.interactive = request.elevation == Elevation::sudo;
    if (request.announce)
        request.announce(joined(run.argv));
    ProgramResult result;
    const std::int32_t code = run_program(run, &result);
    if (code != 0) {
        outcome->code = code;
        outcome->state = "failed";
        outcome->detail = std::string(tool) + ": " + trust_result_text(code);
        const std::string line = last_line(result);
        if (!line.empty())
            outcome->detail += ": " + line;
        return;
    }
    outcome->detail = std::string("through ") + tool;
}

void install(const Request& request, const Places& places, Outcome* outcome) {
    const CertificateFacts& ca = *request.ca;
    const std::string pem = ca.pem();
    std::int32_t code = 0;
    std::string current;
    const bool same_file = read_file(outcome->location, kMaxAnchor, &current) && current == pem;
    if (same_file && bundle_holds(places, ca, &code)) {
        outcome->state = "already installed";
        outcome->holds = true;
        return;
    }
    if (getuid() != 0 && !writable_folder(places.system_anchors)) {
        elevated(request, outcome);
        if (outcome->code != 0)
            return;
    } else {
        if (!is_directory(places.system_anchors)) {
            outcome->code = kTrustCannotWrite;
            outcome->state = "failed";
            outcome->detail = places.system_anchors + ": no such folder";
            return;
        }
        if (!same_file && !replace_file(outcome->location, pem, 0644)) {
            outcome->code = kTrustCannotWrite;
            outcome->state = "failed";
            outcome->detail = errno_text();
            return;
        }
        if (!run_update(places, outcome))
            return;
    }
    code = 0;
    outcome->holds = bundle_holds(places, ca, &code);
    if (!outcome->holds) {
        outcome->code = code != 0 ? code : kTrustNotInBundle;
        outcome->state = "failed";
        outcome->detail = places.system_bundle;
        return;
    }
    outcome->state = "installed";
    if (outcome->detail.empty())
        outcome->detail = "in " + places.system_bundle;
}

void uninstall(const Request& request, const Places& places, Outcome* outcome) {
    const CertificateFacts& ca = *request.ca;
    // Ours under any file name, so that none is left behind.
    std::vector<std::string> files;
    for (const std::string& name : files_in(places.system_anchors, kAnchorSuffixes))
        for (const CertificateFacts& facts :
             anchor_certificates(places.system_anchors + "/" + name))
            if (facts.der == ca.der) {
                files.push_back(places.system_anchors + "/" + name);
                break;
            }
    std::int32_t code = 0;
    if (files.empty()) {
        outcome->holds = bundle_holds(places, ca, &code);
        outcome->code = code != 0 ? code : outcome->holds ? kTrustStillInBundle : 0;
        outcome->state = outcome->code != 0 ? "failed" : "not installed";
        if (outcome->holds)
            outcome->detail = "the bundle has it from elsewhere than " + places.system_anchors;
        return;
    }
    if (getuid() != 0 && !writable_folder(places.system_anchors)) {
        elevated(request, outcome);
        if (outcome->code != 0)
            return;
    } else {
        for (const std::string& file : files) {
            if (unlink(file.c_str()) != 0 && errno != ENOENT) {
                outcome->code = kTrustCannotRemove;
                outcome->state = "failed";
                outcome->detail = file + ": " + errno_text();
                return;
            }
        }
        if (!run_update(places, outcome))
            return;
        if (const std::vector<std::string> left = remove_links(places, files); !left.empty()) {
            outcome->code = kTrustCannotRemove;
            outcome->state = "failed";
            outcome->detail = left.front() + ": " + errno_text();
            return;
        }
    }
    code = 0;
    outcome->holds = bundle_holds(places, ca, &code);
    if (outcome->holds || code != 0) {
        outcome->code = code != 0 ? code : kTrustStillInBundle;
        outcome->state = "failed";
        outcome->detail = places.system_bundle;
        return;
    }
    outcome->state = "removed";
    if (outcome->detail.empty())
        outcome->detail = "from " + places.system_bundle;
}

void status(const Request& request, const Places& places, Outcome* outcome) {
    outcome->location = places.system_anchors;
    for (const std::string& name : files_in(places.system_anchors, kAnchorSuffixes))
        for (const CertificateFacts& facts :
             anchor_certificates(places.system_anchors + "/" + name))
            outcome->roots.push_back(root_of(facts, name, request));
    if (request.ca != nullptr) {
        std::int32_t code = 0;
        outcome->holds = bundle_holds(places, *request.ca, &code);
        if (code != 0) {
            outcome->code = code;
            outcome->state = "failed";
            outcome->detail = places.system_bundle;
            return;
        }
    }
    outcome->state = roots_state(request, *outcome);
}

} // namespace

void system_store(const Request& request, const Places& places, std::vector<Outcome>* out) {
    Outcome outcome;
    outcome.store = Store::system;
    outcome.location = places.system_anchors;
    if (!places.system_found) {
        outcome.code = kTrustNoSystemStore;
        outcome.state = "failed";
        report(request, std::move(outcome), out);
        return;
    }
    if (request.action == Action::status) {
        status(request, places, &outcome);
    } else {
        outcome.location = places.system_anchors + "/" + request.ca->file_name() + ".crt";
        if (request.action == Action::install)
            install(request, places, &outcome);
        else
            uninstall(request, places, &outcome);
    }
    report(request, std::move(outcome), out);
}

} // namespace trust
