// The attribute bound alone over a file, as the SAX reader feeds it: the file's bytes in
// pieces of 4,000 (what libxml2 asks its input for), read as the document declares.
// Prints the best CPU seconds of RUNS passes over the file held in memory; the loader
// benchmark sets it against the parse limit (xmllint --stream) of the same file.
//
//   xml_bound_bench FILE [RUNS]      (RUNS defaults to 5)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "platform/xml/DocumentBounds.h"

namespace {

double cpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: xml_bound_bench FILE [RUNS]\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    const std::string document((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const int runs = argc == 3 ? std::max(1, std::atoi(argv[2])) : 5;
    constexpr size_t kPiece = 4000;
    double best = 1e300;
    for (int run = 0; run < runs; ++run) {
        double start = cpuSeconds();
        platform::xml::AttributeCounter counter(platform::xml::kMaxAttributesPerElement,
                                                platform::xml::AttributeCounter::Encoding::Declared);
        bool within = true;
        for (size_t at = 0; at < document.size() && within; at += kPiece)
            within = counter.feed(std::string_view(document).substr(at, kPiece));
        within = within && counter.finish();
        best = std::min(best, cpuSeconds() - start);
        if (!within) {
            std::fprintf(stderr, "refused: %s\n", counter.refusal().c_str());
            return 1;
        }
    }
    std::printf("%.4f\n", best);
    return 0;
}
