// What line breaking and whole-cluster typing cost on their own: the clusters
// of a page mixing Cyrillic, Chinese, Japanese, Thai, Arabic, Devanagari and
// emoji, and cutting one line of ideographs or Thai at its last break
// opportunity. Typing such a page is BM_TypingScripts of bench_story_text.
#include "rendering/layout.hpp"
#include "rendering/utf8.hpp"

#include <benchmark/benchmark.h>

#include <string>

namespace pelmarino {
namespace {

// About `characters` characters of sentences in several scripts, with marked
// spans and emoji sequences, and no line break.
std::string mixed_script_page(std::size_t characters) {
    static const char* const kSentences[] = {
        "Мы шли вдоль реки, и **ветер** стих. ",
        "我们今天去公园散步，然后去吃饭了。",
        "日本語の文章は*空白なし*で続きます。",
        "ฉันชอบกินข้าวผัดมากและแมวกินปลาทุกวัน ",
        "مرحبا بالعالم، هذا نص عربي. ",
        "क्षत्रिय ने [color=crimson]कहा[/color] नमस्ते। ",
        "\U0001F468\u200D\U0001F469\u200D\U0001F467 \U0001F1EB\U0001F1F7 \U0001F44D\U0001F3FD ",
        "see https://example.com/stories/chapter-one/page ",
    };
    std::string text;
    for (std::size_t i = 0; count_code_points(text) < characters; ++i) {
        text += kSentences[i % 8];
    }
    return std::string(first_code_points(text, characters));
}

// What start() adds to a page: the typed text's cut-back points.
void BM_WholeClusterEnds(benchmark::State& state) {
    const std::string page = mixed_script_page(5000);
    for (auto _ : state) {
        benchmark::DoNotOptimize(whole_cluster_ends(page));
    }
}
BENCHMARK(BM_WholeClusterEnds)->Unit(benchmark::kMicrosecond);

// One cut of a line in a script without blanks, with the breaker kept.
void BM_FitPrefixWithoutBlanks(benchmark::State& state) {
    const std::string text =
        state.range(0) == 0 ? "我们今天去公园散步，然后去吃饭了。日本語の文章は空白なしで続きます。"
                            : "ฉันชอบกินข้าวผัดมากและแมวกินปลาทุกวันฉันชอบกินข้าวผัดมาก";
    LineBreaker breaker;
    const TextMeasure measure = [](std::string_view t) {
        return static_cast<int>(count_code_points(t)) * 24;
    };
    for (auto _ : state) {
        benchmark::DoNotOptimize(fit_prefix(text, 500, measure, breaker));
    }
}
BENCHMARK(BM_FitPrefixWithoutBlanks)
    ->ArgName("thai")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace pelmarino

BENCHMARK_MAIN();
