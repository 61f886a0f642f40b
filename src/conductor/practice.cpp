/*
 * Turns practice options given as text into checked numbers, and those into the stretch of song a
 * stage plays. Text is read as plain decimals first, then becomes whole milliseconds, a rate or a
 * passage; malformed or out-of-range input ends in an Error that names the option and the text.
 * The resulting Practice is then mapped to a SongPlay, which says where the sound starts, which
 * notes count and how fast it runs. Nothing here keeps state between calls.
 */
#include "conductor/practice.hpp"

#include "core/error.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace pelmarino {

namespace {

// Digits with an optional fraction ("12", "12.5"); none for anything else.
std::optional<double> plain_number(std::string_view text) {
    // Checked before from_chars, which would also take a minus sign, exponents, inf and nan. What
    // still slips through, such as "1.2.3" or ".", is caught below by the end pointer or the error
    // code.
    if (text.empty() || text.front() == '+' || text.front() == '-' ||
        text.find_first_not_of("0123456789.") != std::string_view::npos) {
        return std::nullopt;
    }
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

// Callers dereference their optionals right after the check that calls this, so it must not
// return.
[[noreturn]] void refuse(std::string_view option, std::string_view text, const std::string& cause) {
    throw Error(std::string(option) + " " + std::string(text) + ": " + cause);
}

// Far past any song, and far inside the clock's range.
constexpr double kLongestSongMs = 24.0 * 3600 * 1000;

}  // namespace

std::int64_t parse_song_time(std::string_view text, std::string_view option) {
    constexpr const char* kForm = "expected seconds (90, 12.5) or minutes and seconds (1:30)";
    double seconds = 0;
    if (const auto colon = text.find(':'); colon == std::string_view::npos) {
        const auto value = plain_number(text);
        if (!value) {
            refuse(option, text, kForm);
        }
        seconds = *value;
    } else {
        const std::string_view minutes_text = text.substr(0, colon);
        const std::string_view seconds_text = text.substr(colon + 1);
        const auto minutes = plain_number(minutes_text);
        const auto rest = plain_number(seconds_text);
        const std::size_t whole_digits = seconds_text.find('.');
        // Minutes must be whole and the seconds need exactly two digits before any point: "1:05.5"
        // passes, "1:5" and "1.5:00" do not.
        if (!minutes || !rest || minutes_text.find('.') != std::string_view::npos ||
            (whole_digits == std::string_view::npos ? seconds_text.size() : whole_digits) != 2) {
            refuse(option, text, kForm);
        }
        if (*rest >= 60) {
            refuse(option, text, "the seconds after the colon must be under 60");
        }
        seconds = *minutes * 60 + *rest;
    }
    // The limit is tested while the value is still a double, so a huge input is refused before the
    // cast could overflow. "1:30.25" is 90.25 s and gives 90250.
    const double ms = std::round(seconds * 1000);
    if (ms > kLongestSongMs) {
        refuse(option, text, "longer than any song");
    }
    return static_cast<std::int64_t>(ms);
}

double parse_rate(std::string_view text) {
    const auto value = plain_number(text);
    if (!value) {
        refuse("--rate", text, "expected a number such as 0.75");
    }
    if (*value < MIN_RATE || *value > MAX_RATE) {
        refuse("--rate", text, "the rate must be from 0.5 to 2.0");
    }
    return *value;
}

LoopSpan parse_loop(std::string_view text) {
    const auto dash = text.find('-');
    if (dash == std::string_view::npos || text.find('-', dash + 1) != std::string_view::npos) {
        refuse("--loop", text, "expected a passage A-B (30-45, 1:05-1:20)");
    }
    LoopSpan loop{parse_song_time(text.substr(0, dash), "--loop"),
                  parse_song_time(text.substr(dash + 1), "--loop")};
    // Compared after rounding to whole ms, so "1.0001-1.0002" is 1000 to 1000 and is refused.
    if (loop.to_ms <= loop.from_ms) {
        refuse("--loop", text, "the passage must end after it starts");
    }
    return loop;
}

Practice read_practice(const std::optional<std::string>& from,
                       const std::optional<std::string>& rate,
                       const std::optional<std::string>& loop) {
    if (from && loop) {
        throw Error("--from " + *from + " and --loop " + *loop +
                    ": a loop starts where it says; give one of them");
    }
    Practice practice;
    if (from) {
        practice.from_ms = parse_song_time(*from, "--from");
    }
    if (rate) {
        practice.rate = parse_rate(*rate);
    }
    if (loop) {
        practice.loop = parse_loop(*loop);
    }
    return practice;
}

// A passage from 30000 sounds from 29000 while its notes begin at 30000; one from 400 has no room
// for the full lead-in and sounds from 0.
SongPlay loop_play(const LoopSpan& loop, double rate) {
    return {.from_ms = std::max<std::int64_t>(0, loop.from_ms - LOOP_LEAD_IN_MS),
            .notes_from_ms = loop.from_ms,
            .notes_until_ms = loop.to_ms,
            .rate = rate};
}

SongPlay practice_play(const Practice& practice) {
    if (practice.loop) {
        return loop_play(*practice.loop, practice.rate);
    }
    // notes_until_ms stays empty, which sets no end to the notes.
    return {.from_ms = practice.from_ms, .notes_from_ms = practice.from_ms, .rate = practice.rate};
}

double step_rate(double rate, int steps) {
    // In whole hundredths: twenty steps up and down come back to 1 exactly.
    const double hundredths = std::round(rate * 100) + steps * std::round(RATE_STEP * 100);
    // 0.75 and one step up is 75 + 5 = 80 hundredths, so 0.8; 0.5 and one step down is 45, clamped
    // back to 0.5.
    return std::clamp(hundredths / 100, MIN_RATE, MAX_RATE);
}

std::string format_song_time(std::int64_t ms) {
    // Negative times show as 0:00.000. Minutes do not roll over into hours: 3600000 reads
    // 60:00.000.
    const std::int64_t whole = std::max<std::int64_t>(ms, 0);
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld.%03lld", static_cast<long long>(whole / 60'000),
                  static_cast<long long>(whole / 1000 % 60), static_cast<long long>(whole % 1000));
    return text;
}

std::string format_rate(double rate) {
    char text[16];
    std::snprintf(text, sizeof text, "%.2fx", rate);
    return text;
}

}  // namespace pelmarino
