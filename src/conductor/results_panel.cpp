/*
 * Sums up a finished play, draws it as a panel over the stage and has its record saved. show must
 * come first: it fixes the figures from the tally and the best known before this play, then hands
 * the save to a background task. Until then handle ignores events and draw leaves the screen
 * alone. handle tells the caller to go on or restart, while the offset key is dealt with inside
 * and marks the picture as changed. draw works from the stored figures and can be repeated.
 */
#include "conductor/results_panel.hpp"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "conductor/score_line.hpp"
#include "core/atomic_file.hpp"
#include "core/log.hpp"
#include "core/utf8_path.hpp"
#include "core/xdg.hpp"
#include "platform/background_task.hpp"
#include "platform/image.hpp"
#include "platform/menu_command.hpp"
#include "platform/text.hpp"
#include "settings/settings.hpp"

namespace pelmarino {

namespace {

constexpr Color kDim{0, 0, 0, 150};
constexpr Color kPanel{24, 20, 40, 235};
constexpr Color kFrame{255, 105, 180, 255};
constexpr Color kInk{255, 255, 255, 255};
constexpr Color kSoft{200, 200, 220, 255};
// These two colour both the bars and the captions under them, which ties each half of the chart to
// its word.
constexpr Color kEarly{110, 170, 255, 255};
constexpr Color kLate{255, 170, 90, 255};
constexpr Color kCentre{255, 255, 255, 160};
// Canvas pixels that do not scale: draw centres this fixed box and spaces its lines to fit it.
constexpr int kWidth = 820;
constexpr int kHeight = 600;

// Takes a fraction, not a percentage: 0.9876 reads "98.76%".
std::string percent(double share) {
    char text[16];
    std::snprintf(text, sizeof text, "%.2f%%", share * 100.0);
    return text;
}

std::string signed_ms(double ms) {
    char text[24];
    std::snprintf(text, sizeof text, "%+.1f ms", ms);
    return text;
}

std::string counts_line(const JudgementCounts& counts) {
    std::string line;
    // Labels follow the order of the window table, but each count is looked up by the judgement's
    // own value, so the two orders need not agree.
    for (const JudgementWindow& entry : JUDGEMENT_WINDOWS) {
        line += (line.empty() ? "" : "   ") + std::string(entry.label) + " " +
                std::to_string(counts[static_cast<std::size_t>(entry.judgement)]);
    }
    return line;
}

}  // namespace

// The settings pointer stays null here; a caller that wants O to reach the settings in memory as
// well must set it.
ResultsSetup player_results_setup() {
    ResultsSetup setup;
    setup.records_folder = data_dir() / "records";
    setup.write_file = [](const std::filesystem::path& path, std::string_view text) {
        write_file_atomically(path, text);
    };
    setup.settings_file = settings::settings_path();
    setup.date_now = [] { return utc_date(std::chrono::system_clock::now()); };
    setup.warn = [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); };
    return setup;
}

std::string utc_date(std::chrono::system_clock::time_point when) {
    // The system clock counts UTC: the calendar's own days, no time zone.
    using namespace std::chrono;
    // floor rounds towards the past where a plain cast would round towards zero, so the result
    // holds before the clock's epoch too: half a second before it reads 23:59:59 of the previous
    // day.
    const auto seconds = floor<std::chrono::seconds>(when);
    const auto day = floor<days>(seconds);
    const year_month_day date{day};
    const hh_mm_ss time{seconds - day};
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ",
                  static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                  static_cast<unsigned>(date.day()), static_cast<int>(time.hours().count()),
                  static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()));
    return text;
}

PlaySummary summarize_play(const std::string& song, const ScoreTally& tally, std::string date,
                           const std::optional<records::Best>& best_before) {
    PlaySummary summary;
    summary.song = song;
    summary.play = records::play_of(tally, std::move(date));
    summary.notes = tally.note_count();
    const std::vector<double> errors = tally.hit_errors();
    summary.errors = summarize_errors(errors);
    summary.histogram = error_histogram(errors);
    summary.best_before = best_before;
    // A first play is a new best whatever its score; after that an equal score is not.
    summary.new_best = !best_before || summary.play.score > best_before->score;
    summary.offset_change = suggested_offset_change(errors);
    return summary;
}

std::string offset_sentence(int change_ms) {
    // The sign of the change gives the word and is dropped from the number: 23 reads "23 ms late",
    // -23 reads "23 ms early".
    return "your presses were " + std::to_string(std::abs(change_ms)) + " ms " +
           (change_ms > 0 ? "late" : "early");
}

ResultsPanel::ResultsPanel(std::string song, std::string_view chart_bytes, ResultsSetup setup)
    : song_(std::move(song)), setup_(std::move(setup)) {
    // Reads the members, since the parameters have been moved from by now. Without both a folder
    // and a writer there is no book, and nothing is saved. An absent warn is replaced by one that
    // does nothing.
    if (setup_.records_folder && setup_.write_file) {
        book_.emplace(*setup_.records_folder, song_, chart_bytes, setup_.write_file,
                      setup_.warn ? setup_.warn : records::Warn([](const std::string&) {}));
    }
}

ResultsPanel::~ResultsPanel() {
    // The save task holds a bare pointer to book_, so the panel must outlive the task. wait,
    // unlike get, does not rethrow what the task threw, which would be fatal in a destructor.
    if (saving_.valid()) {
        saving_.wait();
    }
}

void ResultsPanel::show(const ScoreTally& tally) {
    std::string date = setup_.date_now ? setup_.date_now() : std::string();
    // The earlier best is taken before the save starts, so this play is not compared with itself
    // and the book is not read here while the task works on it.
    summary_ =
        summarize_play(song_, tally, std::move(date), book_ ? book_->before().best : std::nullopt);
    dirty_ = true;
    if (book_) {
        // Written off the frame: a slow disk must not hold the panel up.
        saving_ =
            run_in_background([book = &*book_, play = summary_->play] { return book->save(play); });
    }
}

bool ResultsPanel::wait_for_record() {
    // get empties the future, so only the first call after show can return true. With no save
    // started the answer is false at once.
    return saving_.valid() && saving_.get();
}

ResultsPanel::Action ResultsPanel::handle(const Event& event) {
    if (!summary_) {
        return Action::none;
    }
    const Event menu = as_menu_key(event);
    if (menu.is_key_down(SDLK_RETURN) || menu.is_key_down(SDLK_KP_ENTER) ||
        menu.is_key_down(SDLK_SPACE) ||
        (menu.type == Event::Type::mouse_down && menu.mouse_button == SDL_BUTTON_LEFT)) {
        return Action::go_on;
    }
    if (menu.is_key_down(SDLK_r)) {
        return Action::restart;
    }
    // This also ends in Action::none; the caller learns of a saved offset through needs_drawing or
    // applied_offset.
    if (menu.is_key_down(SDLK_o)) {
        apply_offset();
    }
    return Action::none;
}

void ResultsPanel::apply_offset() {
    // Relies on handle having checked summary_. The test of applied_offset_ makes O work once per
    // panel: with 5 ms in the file and a suggestion of 12 it saves 17, and a second press would
    // otherwise make it 29.
    if (!summary_->offset_change || applied_offset_ || !setup_.settings_file) {
        return;
    }
    // The file as it is now, other keys kept; only the audio offset changes.
    // Its warnings were given when the game read it; names are kept as written.
    settings::Settings current =
        settings::load_settings(*setup_.settings_file, [](const std::string&) {});
    // Near either limit the change that is saved can be smaller than the one suggested.
    const int offset = std::clamp(current.audio_offset_ms + *summary_->offset_change,
                                  -settings::kMaxOffsetMs, settings::kMaxOffsetMs);
    current.audio_offset_ms = offset;
    try {
        settings::save_settings(*setup_.settings_file, current);
    } catch (const std::exception& e) {
        if (setup_.warn) {
            setup_.warn(e.what());
        }
        // Leaves applied_offset_ empty and the settings in memory untouched, so O can be pressed
        // again.
        return;
    }
    log_line("Saved audio_offset_ms " + std::to_string(offset) + " to " +
             path_text(*setup_.settings_file));
    if (setup_.settings != nullptr) {
        setup_.settings->audio_offset_ms = offset;
    }
    // Holds the resulting offset, not the change, because the panel shows it as the new value.
    applied_offset_ = offset;
    dirty_ = true;
}

void ResultsPanel::draw(SDL_Surface& screen) {
    dirty_ = false;
    if (!summary_) {
        return;
    }
    const PlaySummary& s = *summary_;
    const StageFont big = open_stage_font(56);
    const StageFont text = open_stage_font(24);
    const StageFont small = open_stage_font(18);

    const SurfacePtr dim = make_surface(screen.w, screen.h);
    fill(*dim, kDim);
    blit(screen, *dim, 0, 0);
    // On a canvas of 1280 × 720 the box starts at 230, 60.
    const Rect box{(screen.w - kWidth) / 2, (screen.h - kHeight) / 2, kWidth, kHeight};
    const SurfacePtr panel = make_surface(box.w, box.h);
    fill_rounded_rect(*panel, {0, 0, box.w, box.h}, kPanel, 18);
    outline_rounded_rect(*panel, {0, 0, box.w, box.h}, kFrame, 18, 3);
    blit(screen, *panel, box.x, box.y);

    int y = box.y + 20;
    // Centres one line at y, then moves y below it by the gap, so the order of the calls is the
    // layout from top to bottom.
    const auto line = [&](const StageFont& font, const std::string& words, Color color, int gap) {
        const SurfacePtr rendered = render_text(font.text(), words, color);
        blit(screen, *rendered, box.x + (box.w - rendered->w) / 2, y);
        y += rendered->h + gap;
    };
    line(text, s.song, kSoft, 0);
    line(big, s.play.grade + (s.play.full_combo ? "  FC" : ""), kInk, 0);
    line(text,
         "Score " + std::to_string(s.play.score) + (s.new_best ? "   new best" : "") +
             "   Accuracy " + percent(s.play.accuracy),
         kInk, 4);
    line(small,
         s.best_before ? "Best before: " + std::to_string(s.best_before->score) + " (" +
                             s.best_before->grade + ", " + percent(s.best_before->accuracy) + ")"
                       : std::string("First play"),
         kSoft, 12);
    line(small, counts_line(s.play.counts), kInk, 4);
    line(small,
         "Max combo " + std::to_string(s.play.max_combo) + "   Holds held " +
             std::to_string(s.play.holds_held) + " of " + std::to_string(s.play.holds),
         kInk, 14);

    // Press errors: early on the left, late on the right, one bar a bin.
    const int bins = static_cast<int>(s.histogram.size());
    const int bar_w = 10;
    const int chart_h = 110;
    const int chart_x = box.x + (box.w - bins * bar_w) / 2;
    // At least 1, so that a play with no hits does not divide by zero below.
    const int peak = std::max(1, *std::max_element(s.histogram.begin(), s.histogram.end()));
    for (int i = 0; i < bins; ++i) {
        // The fullest bin gets all 110 pixels and the others scale to it with fractions dropped: 5
        // against a peak of 20 gives 27. A bin that comes to 0 draws nothing.
        const int h = s.histogram[static_cast<std::size_t>(i)] * chart_h / peak;
        if (h > 0) {
            fill_rect(screen, {chart_x + i * bar_w + 1, y + chart_h - h, bar_w - 2, h},
                      i < bins / 2 ? kEarly : kLate);
        }
    }
    // Two pixels wide, one on each side of the border where the bar colour changes.
    fill_rect(screen, {chart_x + bins / 2 * bar_w - 1, y, 2, chart_h}, kCentre);
    const SurfacePtr early = render_text(small.text(), "early", kEarly);
    const SurfacePtr late = render_text(small.text(), "late", kLate);
    blit(screen, *early, chart_x, y + chart_h + 2);
    blit(screen, *late, chart_x + bins * bar_w - late->w, y + chart_h + 2);
    // Moves past the bars but not past the captions: those sit at the two ends of the chart, and
    // the centred line that follows shares their row.
    y += chart_h + 6;
    // signed_ms puts a sign first, but a spread has no direction, so substr(1) drops it: "+12.3
    // ms" becomes "12.3 ms".
    line(small,
         s.errors.count == 0 ? std::string("No press hit a note")
                             : "Mean " + signed_ms(s.errors.mean_ms) + "   Median " +
                                   signed_ms(s.errors.median_ms) + "   Spread " +
                                   signed_ms(s.errors.spread_ms).substr(1),
         kSoft, 12);

    // Once saved, the new offset takes the place of the suggestion. The hint for O depends on a
    // settings file, as apply_offset does.
    if (applied_offset_) {
        line(small, "Audio offset now " + std::to_string(*applied_offset_) + " ms (saved)", kInk,
             4);
    } else if (s.offset_change) {
        line(small, offset_sentence(*s.offset_change), kInk, 0);
        if (setup_.settings_file) {
            line(small, "O adds " + std::to_string(*s.offset_change) + " ms to the audio offset",
                 kSoft, 4);
        }
    }
    // Measured from the bottom edge, so the key hints stay put however many lines came above.
    y = box.y + box.h - 40;
    line(small, "Return: go on      R: play again", kSoft, 0);
}

}  // namespace pelmarino
