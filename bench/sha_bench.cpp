// SHA-256 and SHA-512 throughput on 16 KiB buffers, ours against OpenSSL's
// libcrypto. The two are run in alternating rounds so that load from other
// processes on the machine falls on both alike; the closing lines give the
// ratio of the median throughputs (ours / OpenSSL).

#include "hash/sha2.h"

#include <benchmark/benchmark.h>
#include <openssl/sha.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <iostream>
#include <map>
#include <string>
#include <vector>

namespace {

// Each call hashes 16 KiB. The size is cast to std::uint32_t for SHA2_BufferHash, and 16384 fits
// easily.
constexpr std::size_t buffer_size = 16 * 1024;
// Each round registers all four runs again, so each median in main is taken over 15 rates per side
// and hash.
constexpr int rounds = 15;

const std::vector<std::uint8_t>& buffer() {
    // Built once, on the first call, as a function-local static, so both sides hash identical
    // bytes and the fill is never timed.
    static const std::vector<std::uint8_t> data = [] {
        std::vector<std::uint8_t> v(buffer_size);
        std::uint32_t x = 0x12345678U;
        for (auto& b : v) {
            // A fixed-seed linear congruential step whose top byte fills each buffer byte, so the
            // contents repeat exactly from run to run.
            x = x * 1664525U + 1013904223U;
            b = static_cast<std::uint8_t>(x >> 24);
        }
        return v;
    }();
    return data;
}

void ours(benchmark::State& state, std::int32_t selector) {
    const auto& data = buffer();
    std::uint8_t digest[64];
    for (auto _ : state) {
        SHA2_BufferHash(data.data(), static_cast<std::uint32_t>(data.size()), selector, digest);
        // Together these keep the compiler from dropping the hash as unused or hoisting it out of
        // the loop.
        benchmark::DoNotOptimize(digest);
        benchmark::ClobberMemory();
    }
    // Bytes per second come from this total, and the reporter collects that counter rather than
    // the time.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(data.size()));
}

void openssl(benchmark::State& state, std::int32_t selector) {
    const auto& data = buffer();
    // Room for SHA-512's 64-byte digest; SHA-256 writes only the first 32.
    std::uint8_t digest[64];
    for (auto _ : state) {
        // Any selector other than 256 falls to SHA-512; main passes only 256 and 512.
        if (selector == 256) {
            SHA256(data.data(), data.size(), digest);
        } else {
            SHA512(data.data(), data.size(), digest);
        }
        benchmark::DoNotOptimize(digest);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(data.size()));
}

// Keeps the console output and collects bytes per second by run name.
class CollectingReporter : public benchmark::ConsoleReporter {
  public:
    // Plain output: no colour codes before the ratio lines.
    CollectingReporter() : ConsoleReporter(OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            const auto it = run.counters.find("bytes_per_second");
            if (it != run.counters.end()) {
                std::string name = run.benchmark_name();
                // Strips the round suffix so all rounds of one side pool under one key:
                // sha256/ours/round3 becomes sha256/ours. A name without the suffix gives npos,
                // and the name is kept whole.
                name = name.substr(0, name.find("/round"));
                rates[name].push_back(it->second.value);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, std::vector<double>> rates;
};

double median(std::vector<double> v) {
    // An empty list yields 0, which the positive check in main turns into a skipped ratio line.
    if (v.empty()) {
        return 0.0;
    }
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    // For rates {3,1,2,4}, sorting gives 1,2,3,4 and the median is (2+3)/2 = 2.5.
    return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

} // namespace

int main(int argc, char** argv) {
    for (int r = 1; r <= rounds; ++r) {
        const std::string suffix = "/round" + std::to_string(r);
        // Ours and OpenSSL's are registered back to back for each hash within each round, so their
        // runs alternate in time.
        for (std::int32_t selector : {256, 512}) {
            const std::string sel = "sha" + std::to_string(selector);
            benchmark::RegisterBenchmark((sel + "/ours" + suffix).c_str(), ours, selector)
                ->MinTime(0.1);
            benchmark::RegisterBenchmark((sel + "/openssl" + suffix).c_str(), openssl, selector)
                ->MinTime(0.1);
        }
    }
    benchmark::Initialize(&argc, argv);
    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // Flushes the reporter's table so the printf lines below come after it.
    std::cout.flush();
    std::printf("info sha: throughput ratios, ours / OpenSSL (median bytes per second), higher "
                "is better\n");
    for (const char* sel : {"sha256", "sha512"}) {
        // operator[] creates an empty list for a side that a command-line filter skipped, so its
        // median is 0 and no ratio is printed.
        const double ours_rate = median(reporter.rates[std::string(sel) + "/ours"]);
        const double ssl_rate = median(reporter.rates[std::string(sel) + "/openssl"]);
        if (ours_rate > 0.0 && ssl_rate > 0.0) {
            std::printf("ratio %s %.3f\n", sel, ours_rate / ssl_rate);
        }
    }
    return 0;
}
