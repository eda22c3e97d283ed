// `show` on certificates with a malformed extension or key: exit 0, the
// defect named on its own line, as JSON and as a warning, the signature
// "Valid" with the issuer in RootCA; `verify` and `lint` refuse the same
// files with the reason; python3-cryptography reads the same fields.

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli_support.h"
#include "inspect/inspect_test_support.h"
#include "support/command.h"
#include "support/defective_certs.h"
#include "support/oracle_files.h"
#include "x509/openssl_kit.h"

namespace {

// Substring test behind every loose match below.
bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The folder of the tests: RootCA with the issuer, one file per case.
struct Files {
    TempFolder folder;
    std::vector<std::string> leaves; // in the order of defective_set().cases
    std::string root;
    // Each Files builds its own temporary folder: the root under RootCA, where `show` finds the
    // issuer when run there, and case<i>.pem for each case, so leaves[i] pairs with cases[i].
    Files() {
        std::filesystem::create_directory(folder / "RootCA");
        root = folder / "RootCA/Readable Test Root.crt";
        write_certificate_pem(root, defective_set().root);
        for (std::size_t i = 0; i < defective_set().cases.size(); ++i) {
            leaves.push_back(folder / ("case" + std::to_string(i) + ".pem"));
            write_certificate_pem(leaves.back(), defective_set().cases[i].der);
        }
    }
};

} // namespace

TEST(CliReadable, ShowNamesEachDefectAndTheSignatureStaysValid) {
    const Files f;
    for (std::size_t i = 0; i < f.leaves.size(); ++i) {
        const DefectiveCert& c = defective_set().cases[i];
        SCOPED_TRACE(c.what);
        // Run in the folder so the issuer is found in RootCA and the signature can be judged.
        const ProcessResult text = run_cli({"show", f.leaves[i]}, f.folder.path());
        EXPECT_EQ(text.status, 0) << text.err;
        EXPECT_TRUE(contains(text.out, "Signature: Valid\n")) << text.out;
        EXPECT_TRUE(contains(text.out, c.shown)) << text.out;
        // Only cases whose shown text carries "(malformed: " are reported as defects; the others
        // must leave standard error empty.
        const bool malformed = contains(c.shown, "(malformed: ");
        if (malformed) {
            // Beside the verdict, in the details tree, and once on standard error.
            EXPECT_TRUE(contains(text.out, "Signature: Valid\nDefect: " + c.shown + "\n"))
                << text.out;
            // One warning line: the program prefix, the file path and the same text `show`
            // printed.
            EXPECT_EQ(text.err, "certivane-cli: warning: " + f.leaves[i] + ": " + c.shown + "\n");
        } else {
            EXPECT_EQ(text.err, "");
        }

        const ProcessResult json_run = run_cli({"show", "--json", f.leaves[i]}, f.folder.path());
        ASSERT_EQ(json_run.status, 0) << json_run.err;
        const nlohmann::json json = nlohmann::json::parse(json_run.out);
        EXPECT_EQ(json.at("signature").at("verdict"), "Valid");
        EXPECT_EQ(json.at("subject").at("rfc4514"), "CN=leaf.readable.test");
        // A malformed case lists exactly one defect; the others list none.
        EXPECT_EQ(json.at("defects").size(), malformed ? 1u : 0u);
        std::size_t errors = 0;
        // Each extension that carries an error must have exactly these five keys; nlohmann::json
        // iterates object keys in sorted order, so the list is alphabetical.
        for (const nlohmann::json& e : json.at("extensions")) {
            if (!e.contains("error"))
                continue;
            ++errors;
            std::vector<std::string> keys;
            for (auto it = e.begin(); it != e.end(); ++it)
                keys.push_back(it.key());
            EXPECT_EQ(keys, (std::vector<std::string>{"critical", "der", "error", "name", "oid"}));
            EXPECT_TRUE(contains(c.shown, e.at("name").get<std::string>() + " (malformed: " +
                                              e.at("error").get<std::string>() + ")"));
            // The value's own bytes, as the file holds them.
            EXPECT_TRUE(contains(test_support::hex(c.der.data(), c.der.size()),
                                 e.at("der").get<std::string>()));
        }
        // A malformed public key is reported under "key", not as an extension error, so such cases
        // expect no extension error.
        EXPECT_EQ(errors, malformed && !contains(c.shown, "public key") ? 1u : 0u);
        if (contains(c.shown, "public key")) {
            EXPECT_EQ(json.at("key").at("error"), "the point is not on the curve");
            EXPECT_EQ(json.at("key").at("curve"), "P-256");
        }
    }
}

TEST(CliReadable, VerifyAndLintRefuseWithTheReason) {
    const Files f;
    const std::string valid = f.folder / "valid.pem";
    write_certificate_pem(valid, defective_set().leaf);
    // The well-formed leaf must be trusted under the same root, so any refusal below comes from a
    // case's defect.
    const ProcessResult trusted = run_cli({"verify", valid, "--roots", f.root});
    EXPECT_EQ(trusted.status, 0) << trusted.out << trusted.err;
    for (std::size_t i = 0; i < f.leaves.size(); ++i) {
        const DefectiveCert& c = defective_set().cases[i];
        SCOPED_TRACE(c.what);
        const ProcessResult verify = run_cli({"verify", f.leaves[i], "--roots", f.root});
        // An empty verify_reason marks a case that `verify` accepts despite its defect.
        if (c.verify_reason.empty()) {
            EXPECT_EQ(verify.status, 0) << verify.out << verify.err;
        } else {
            EXPECT_EQ(verify.status, 1) << verify.out << verify.err;
            EXPECT_TRUE(contains(verify.out + verify.err, c.verify_reason))
                << verify.out << verify.err;
        }
        // A nonzero strict_code marks a case `lint` must refuse with exit 2, the same reason on
        // standard error and nothing on standard output.
        if (c.strict_code != 0) {
            const ProcessResult lint = run_cli({"lint", f.leaves[i]});
            EXPECT_EQ(lint.status, 2) << lint.out;
            EXPECT_TRUE(contains(lint.err, c.verify_reason)) << lint.err;
            EXPECT_EQ(lint.out, "");
        }
    }
}

TEST(CliReadable, PythonReadsTheSameFieldsAndTheSameGenuineSignatures) {
    const Files f;
    const std::int64_t now = std::time(nullptr);
    const nlohmann::json theirs = python_inspect(now, f.leaves);
    // The script checks each leaf's ECDSA-SHA256 signature over its signed bytes with the root's
    // public key; verify raises on a mismatch, so a rejected leaf prints no "genuine" line.
    const std::string check =
        "import sys\n"
        "from cryptography import x509\n"
        "from cryptography.hazmat.primitives import hashes\n"
        "from cryptography.hazmat.primitives.asymmetric import ec\n"
        "root = x509.load_pem_x509_certificate(open(sys.argv[1], 'rb').read())\n"
        "for path in sys.argv[2:]:\n"
        "    c = x509.load_pem_x509_certificate(open(path, 'rb').read())\n"
        "    root.public_key().verify(c.signature, c.tbs_certificate_bytes,\n"
        "                             ec.ECDSA(hashes.SHA256()))\n"
        "    print('genuine')\n";
    const std::string script = f.folder / "genuine.py";
    write_file(script, check);
    // Paths go through shell_quote because the whole command is one string passed to run_command.
    std::string command =
        std::string(CERTIVANE_PYTHON) + " " + shell_quote(script) + " " + shell_quote(f.root);
    for (const std::string& leaf : f.leaves) {
        command += ' ';
        command += shell_quote(leaf);
    }
    std::string expected;
    for (std::size_t i = 0; i < f.leaves.size(); ++i)
        expected += "genuine\n";
    EXPECT_EQ(run_command(command), expected);

    for (std::size_t i = 0; i < f.leaves.size(); ++i) {
        SCOPED_TRACE(defective_set().cases[i].what);
        const ProcessResult r = run_cli({"show", "--json", f.leaves[i]}, f.folder.path());
        nlohmann::json mine = nlohmann::json::parse(r.out);
        // Python's result for a case must be an array; its first element is the one compared.
        ASSERT_TRUE(theirs.at(i).is_array()) << theirs.at(i).dump();
        nlohmann::json other = theirs.at(i).at(0);
        // days_left depends on the moment each side ran, so it is removed from both before
        // comparing.
        for (nlohmann::json* j : {&mine, &other})
            j->at("validity").erase("days_left");
        // What we keep as malformed the library may still decode (it takes a
        // dNSName of UTF-8 bytes): the same extension must be there, its
        // value is the defect and is not compared.
        if (other.at("extensions").is_array()) {
            ASSERT_EQ(mine.at("extensions").size(), other.at("extensions").size());
            for (std::size_t e = 0; e < mine.at("extensions").size(); ++e) {
                const nlohmann::json& our = mine.at("extensions").at(e);
                nlohmann::json& their = other.at("extensions").at(e);
                EXPECT_EQ(our.at("oid"), their.at("oid"));
                EXPECT_EQ(our.at("critical"), their.at("critical"));
                if (our.contains("error")) {
                    their["value"] = nullptr;
                    if (our.at("oid") == "2.5.29.17")
                        other["subject_alt_name"] = nullptr;
                }
            }
        }
        // The fields every reader agrees on must be there on both sides.
        for (const char* field : {"serial", "issuer", "subject", "validity", "fingerprints"})
            EXPECT_FALSE(other.at(field).is_null()) << field;
        // Every mismatch is reported as its own failure, so one run shows them all.
        for (const std::string& m : value_mismatches(mine, other))
            ADD_FAILURE() << m;
    }
}
