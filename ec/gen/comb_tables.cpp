// Writes the comb's generator tables as C++ initializers (ec/comb_tables.inc)
// for the build to compile into the ec room.

#include "ec/comb_build.h"

#include <cinttypes>
#include <cstdio>
#include <memory>

namespace {

using namespace ec::detail;

template <typename C> void write_table(std::FILE* out, const char* name) {
    using Table = typename Comb<C>::Table;
    auto tab = std::make_unique<Table>();
    build_comb_table<C>(tab.get());
    std::fprintf(out, "alignas(64) const Comb<%s>::Table %s = {{\n",
                 std::is_same_v<C, P256> ? "P256" : "P384", name);
    // Every level braced: Table, its array, a window, an entry, a
    // coordinate, its words.
    for (std::size_t i = 0; i < Comb<C>::windows; ++i) {
        std::fputs("  {\n", out);
        for (std::size_t j = 0; j < Comb<C>::entries; ++j) {
            const auto& e = tab->t[i][j];
            std::fputs("    {{{", out);
            for (std::size_t l = 0; l < C::N; ++l) {
                std::fprintf(out, "0x%016" PRIx64 ",", e.x.v[l]);
            }
            std::fputs("}}, {{", out);
            for (std::size_t l = 0; l < C::N; ++l) {
                std::fprintf(out, "0x%016" PRIx64 ",", e.y.v[l]);
            }
            std::fputs("}}},\n", out);
        }
        std::fputs("  },\n", out);
    }
    std::fputs("}};\n", out);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: comb_tables OUTPUT\n", stderr);
        return 2;
    }
    std::FILE* out = std::fopen(argv[1], "w");
    if (out == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    std::fputs("// Made by ec/gen/comb_tables.cpp at build time.\n", out);
    write_table<P256>(out, "kCombTableP256");
    write_table<P384>(out, "kCombTableP384");
    return std::fclose(out) == 0 ? 0 : 1;
}
