#pragma once

#include <QByteArray>
#include <QUrl>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace trawl::bench {

// How a page's text was written (not necessarily what its head says).
enum class PageEncoding { Utf8 = 0, Gbk = 1, Big5 = 2 };
constexpr int PageEncodingCount = 3;
const char *encodingName(PageEncoding encoding);

struct CorpusPage
{
    QByteArray bytes;
    QUrl url; // where the page claims to live, to resolve its links against
    PageEncoding encoding = PageEncoding::Utf8;
    bool declared = true; // the head names a charset
};

// What the generator put in, counted as it went.
struct CorpusTruth
{
    std::int64_t pages = 0;
    std::int64_t bytes = 0;
    std::array<std::int64_t, PageEncodingCount> pagesByEncoding{};
    std::array<std::int64_t, PageEncodingCount> bytesByEncoding{};
    std::int64_t undeclaredPages = 0;
    std::int64_t links = 0;       // href attributes written
    std::int64_t addressLike = 0; // address-shaped strings written, valid or not, "mailto:" ones
                                  // counted once per visible copy
};

constexpr std::uint64_t DefaultSeed = 20240611;
// Goes up whenever the same seed starts giving different pages, so that stored corpora can
// tell they are stale.
constexpr int GeneratorVersion = 1;

/// Writes Chinese web pages, one at a time, from a seed: the same seed gives the same pages
/// on every run. Pages are 5 to 40 KB of HTML in UTF-8, GBK or Big5, with links, a few
/// e-mail addresses (some malformed) and the byte patterns of real legacy text: trail bytes
/// that look like ASCII letters or "@".
class CorpusGenerator
{
public:
    explicit CorpusGenerator(std::uint64_t seed = DefaultSeed);
    ~CorpusGenerator();
    CorpusGenerator(const CorpusGenerator &) = delete;
    CorpusGenerator &operator=(const CorpusGenerator &) = delete;

    CorpusPage nextPage();
    const CorpusTruth &truth() const;

private:
    class Writer;
    std::unique_ptr<Writer> m_writer;
};

// Pages from the generator until their sizes add up to at least targetBytes.
std::vector<CorpusPage> generateCorpus(std::int64_t targetBytes, std::uint64_t seed = DefaultSeed,
                                       CorpusTruth *truth = nullptr);

} // namespace trawl::bench
