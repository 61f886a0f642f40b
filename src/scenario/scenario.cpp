/*
 * Turns a line-based script into steps and plays them into the game frame by frame. Parsing splits
 * each line into words and appends its steps to one list; a bad line is reported with file and
 * line number. The Driver keeps that list: poll() returns the due input steps as events, repeats
 * held keys and sends pad buttons through SDL's event queue, while frame_shown() saves due
 * captures and advances the frame number. Both mark steps in done_, so none plays twice. Within a
 * frame poll() comes first, because frame steps are compared with the number frame_shown()
 * advances.
 */
#include "scenario/scenario.hpp"

#include "core/error.hpp"
#include "core/utf8_path.hpp"

#include <SDL.h>
#include <SDL_image.h>

#include <cctype>
#include <charconv>
#include <fstream>
#include <limits>
#include <sstream>

namespace pelmarino::scenario {

namespace {

// Thrown by the parsing helpers, which know neither file nor line; parse_script() catches it and
// rethrows an Error with both. It has no base class, so a handler for std::exception would not
// catch it.
struct LineError {
    std::string cause;
};

// Splits a line into words; a double-quoted word may hold blanks and the
// escapes \" \\ \n \t.
std::vector<std::string> split_words(std::string_view line) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < line.size()) {
        if (std::isspace(static_cast<unsigned char>(line[i]))) {
            ++i;
            continue;
        }
        // A # starts a comment only where a word could start: a#b stays one word, and a # inside
        // quotes is kept.
        if (line[i] == '#') {
            break;
        }
        std::string word;
        if (line[i] == '"') {
            ++i;
            bool closed = false;
            while (i < line.size()) {
                char c = line[i++];
                if (c == '"') {
                    closed = true;
                    break;
                }
                // An escaped quote is consumed here and so does not close the word. Any escaped
                // character other than n and t stands for itself, which covers \" and \\.
                if (c == '\\' && i < line.size()) {
                    const char e = line[i++];
                    c = e == 'n' ? '\n' : e == 't' ? '\t' : e;
                }
                word += c;
            }
            if (!closed) {
                throw LineError{"unclosed quote"};
            }
            words.push_back("\"" + word);  // marks a quoted word
        } else {
            while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) {
                word += line[i++];
            }
            words.push_back(word);
        }
    }
    return words;
}

// A bare word can never begin with a quote, since that character opens a quoted one, so the first
// character tells the two apart. Keyword comparisons therefore fail on quoted words: down a
// "repeat" types the word repeat, while down a repeat 30ms starts a repetition.
bool is_quoted(const std::string& word) {
    return !word.empty() && word[0] == '"';
}
std::string unquote(const std::string& word) {
    return is_quoted(word) ? word.substr(1) : word;
}

// The number must fill the whole text: an empty text, 12x, a negative value or one too large for
// 64 bits is refused. `what` names the value in the message.
std::int64_t whole_number(std::string_view text, const char* what) {
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size() || value < 0) {
        throw LineError{std::string(what) + " \"" + std::string(text) + "\" is not a whole number"};
    }
    return value;
}

// Where a click without a place lands: the middle of the 1280x720 window.
constexpr int kClickX = 640;
constexpr int kClickY = 360;

// "pad:NAME": a gamepad button by SDL's name for it.
constexpr std::string_view kPadPrefix = "pad:";

// `name` must already start with kPadPrefix, because its length is cut off unchecked; the callers
// test for it first.
SDL_GameControllerButton pad_button_named(const std::string& name) {
    const SDL_GameControllerButton button =
        SDL_GameControllerGetButtonFromString(name.substr(kPadPrefix.size()).c_str());
    if (button == SDL_CONTROLLER_BUTTON_INVALID) {
        throw LineError{"unknown pad button \"" + name + "\""};
    }
    return button;
}

SDL_Keycode key_named(const std::string& name) {
    const SDL_Keycode key = SDL_GetKeyFromName(name.c_str());
    if (key == SDLK_UNKNOWN) {
        throw LineError{"unknown key \"" + name + "\""};
    }
    return key;
}

// What a key produces when the script does not say.
std::string default_text(SDL_Keycode key) {
    // Control keys are asked first, so their text wins over the printable range below.
    std::string control = control_text(key);
    if (!control.empty()) {
        return control;
    }
    // SDL's keycodes for printable ASCII keys equal their characters, so key 97 gives "a". Keys
    // outside 32 to 126 without a control text give an empty text.
    if (key >= 32 && key < 127) {
        return std::string(1, static_cast<char>(key));
    }
    return {};
}

// "30ms" as a number of milliseconds.
std::int64_t duration_ms(const std::string& word, const char* what) {
    // The length test refuses a bare "ms", which would leave no digits to read.
    if (word.size() <= 2 || !word.ends_with("ms")) {
        throw LineError{std::string("expected ") + what + " in ms (\"30ms\"), not \"" + word +
                        "\""};
    }
    return whole_number(std::string_view(word).substr(0, word.size() - 2), what);
}

// After a held key's name and text: "repeat EVERYms [after DELAYms]".
void read_repeat(const std::vector<std::string>& words, std::size_t i, Step& step) {
    // Nothing after the key means no repetition, so the step's repeat fields stay as they were.
    if (i >= words.size()) {
        return;
    }
    constexpr const char* kUsage = "\"repeat EVERYms\" optionally followed by \"after DELAYms\"";
    if (words[i] != "repeat" || i + 1 >= words.size()) {
        throw LineError{std::string("expected ") + kUsage};
    }
    step.repeat_every_ms = duration_ms(words[i + 1], "the repeat interval");
    // poll() advances a repeat by this interval until it passes the present time; an interval of 0
    // would keep that loop running forever.
    if (step.repeat_every_ms == 0) {
        throw LineError{"the repeat interval must be at least 1ms"};
    }
    // Without "after", the first repeat waits one interval. "repeat 30ms after 500ms" replaces
    // that wait with 500 and keeps 30 between later repeats.
    step.repeat_after_ms = step.repeat_every_ms;
    i += 2;
    if (i == words.size()) {
        return;
    }
    if (words[i] != "after" || i + 2 != words.size()) {
        throw LineError{std::string("expected ") + kUsage};
    }
    step.repeat_after_ms = duration_ms(words[i + 1], "the repeat delay");
}

// Checks how many words remain from index `from` on, which must not exceed words.size() because
// the subtraction is unsigned.
void expect_words(const std::vector<std::string>& words, std::size_t from, std::size_t min,
                  std::size_t max, const char* usage) {
    const std::size_t n = words.size() - from;
    if (n < min || n > max) {
        throw LineError{std::string("expected ") + usage};
    }
}

// Reads the time, then the action, and appends the steps it makes to `steps`: none for a blank or
// comment line, two for a key, and a press and a release for each character typed. Steps are
// appended in script order and are not sorted by time.
void parse_line(std::string_view line, int number, std::vector<Step>& steps) {
    const auto words = split_words(line);
    if (words.empty()) {
        return;
    }
    Step base;
    base.line = number;
    std::size_t i = 0;
    if (words[0] == "frame") {
        if (words.size() < 2) {
            throw LineError{"expected a frame number after \"frame\""};
        }
        base.unit = Step::Unit::frame;
        base.at = whole_number(words[1], "frame");
        i = 2;
    } else if (words[0].size() > 2 && words[0].ends_with("ms")) {
        base.unit = Step::Unit::ms;
        base.at = duration_ms(words[0], "time");
        i = 1;
    } else {
        throw LineError{"a step starts with \"frame N\" or \"Nms\""};
    }
    if (i >= words.size()) {
        throw LineError{
            "expected an action: key, down, up, type, quit, resize, capture, unplug, wheel, "
            "click or focus-lost"};
    }
    const std::string& action = words[i++];
    Step step = base;
    // A key-up "on the next frame": one frame later, or 1 ms later on the
    // clock (every frame takes longer than that).
    Step release = base;
    // "frame 10 key a" thus presses at frame 10 and releases at frame 11, and "200ms key a"
    // releases at 201 ms.
    release.at += 1;
    release.action = Step::Action::key_up;
    if (action == "key" || action == "down") {
        // `down` may go on with the repeat words; `key` ends after the text.
        const bool held = action == "down";
        // For `down`, an unquoted "repeat" right after the key name belongs to read_repeat() and
        // is not the key's text. `key` has no such words, so there any second word is the text.
        const bool has_text = i + 1 < words.size() && (!held || words[i + 1] != "repeat");
        expect_words(words, i, 1, held ? words.size() : 2,
                     "a key name and optionally its quoted text");
        step.action = Step::Action::key_down;
        if (const std::string name = unquote(words[i]); name.starts_with(kPadPrefix)) {
            // The count allowed above includes a text or repeat words, so a pad button needs this
            // stricter check.
            expect_words(words, i, 1, 1, "a pad button alone: it types nothing and never repeats");
            step.button = pad_button_named(name);
        } else {
            step.key = key_named(name);
            // An explicit empty text, written "", is kept and suppresses the default one.
            step.text = has_text ? unquote(words[i + 1]) : default_text(step.key);
            if (held) {
                read_repeat(words, i + (has_text ? 2 : 1), step);
            }
        }
        steps.push_back(step);
        if (action == "key") {
            release.key = step.key;
            // The release carries the button as well, because poll() uses it to tell pad steps
            // from keyboard steps.
            release.button = step.button;
            steps.push_back(release);
        }
    } else if (action == "up") {
        expect_words(words, i, 1, 1, "a key name");
        step.action = Step::Action::key_up;
        if (const std::string name = unquote(words[i]); name.starts_with(kPadPrefix)) {
            step.button = pad_button_named(name);
        } else {
            step.key = key_named(name);
        }
        steps.push_back(step);
    } else if (action == "type") {
        expect_words(words, i, 1, 1, "a quoted text");
        // All presses share the line's time and all releases come one unit later, so the whole
        // text arrives in a single poll. A capital keeps its case in the text while its key is the
        // lower-case one: "A" presses key a with text "A".
        for (const char c : unquote(words[i])) {
            step.action = Step::Action::key_down;
            const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            step.key = (c & 0x80) != 0 ? SDLK_UNKNOWN : static_cast<SDL_Keycode>(lower);
            step.text = std::string(1, c);
            steps.push_back(step);
            release.key = step.key;
            steps.push_back(release);
        }
    } else if (action == "quit") {
        expect_words(words, i, 0, 0, "nothing after quit");
        step.action = Step::Action::quit;
        steps.push_back(step);
    } else if (action == "resize") {
        expect_words(words, i, 2, 2, "a width and a height");
        step.action = Step::Action::resize;
        step.width = static_cast<int>(whole_number(words[i], "width"));
        step.height = static_cast<int>(whole_number(words[i + 1], "height"));
        steps.push_back(step);
    } else if (action == "wheel") {
        expect_words(words, i, 1, 2, "up or down and optionally a number of notches");
        if (words[i] != "up" && words[i] != "down") {
            throw LineError{"the wheel turns up or down, not \"" + unquote(words[i]) + "\""};
        }
        const std::int64_t notches =
            i + 1 < words.size() ? whole_number(words[i + 1], "notches") : 1;
        // Checked before the cast to int, so the value always fits. Down is stored as a negative
        // count: "wheel down 3" gives -3.
        if (notches < 1 || notches > 100) {
            throw LineError{"the wheel turns 1 to 100 notches at a time"};
        }
        step.action = Step::Action::wheel;
        step.wheel = static_cast<int>(words[i] == "up" ? notches : -notches);
        steps.push_back(step);
    } else if (action == "click") {
        // Either the button alone or the button with both coordinates; expect_words() takes a
        // range and would let a lone x through.
        if (words.size() - i != 1 && words.size() - i != 3) {
            throw LineError{"expected left, middle or right and optionally x and y"};
        }
        const std::string& button = words[i];
        step.mouse_button = button == "left"     ? SDL_BUTTON_LEFT
                            : button == "middle" ? SDL_BUTTON_MIDDLE
                            : button == "right"  ? SDL_BUTTON_RIGHT
                                                 : 0;
        if (step.mouse_button == 0) {
            throw LineError{"unknown mouse button \"" + unquote(button) +
                            "\" (left, middle or right)"};
        }
        step.x = kClickX;
        step.y = kClickY;
        if (words.size() - i == 3) {
            step.x = static_cast<int>(whole_number(words[i + 1], "x"));
            step.y = static_cast<int>(whole_number(words[i + 2], "y"));
        }
        step.action = Step::Action::click;
        steps.push_back(step);
    } else if (action == "unplug") {
        expect_words(words, i, 0, 0, "nothing after unplug");
        step.action = Step::Action::unplug;
        steps.push_back(step);
    } else if (action == "focus-lost") {
        expect_words(words, i, 0, 0, "nothing after focus-lost");
        step.action = Step::Action::focus_lost;
        steps.push_back(step);
    } else if (action == "capture") {
        expect_words(words, i, 1, 1, "a PNG path");
        step.action = Step::Action::capture;
        step.path = unquote(words[i]);
        steps.push_back(step);
    } else {
        throw LineError{"unknown action \"" + action + "\""};
    }
}

}  // namespace

std::vector<Step> parse_script(std::string_view text, const std::string& file_name) {
    std::vector<Step> steps;
    int number = 0;
    std::size_t start = 0;
    // The <= lets the empty piece after a final newline, or an empty script, pass as one more
    // blank line, which adds no step. `start` grows by at least one each round, so the loop ends.
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        ++number;
        try {
            parse_line(line, number, steps);
        } catch (const LineError& e) {
            throw Error(file_name + ": line " + std::to_string(number) + ": " + e.cause);
        }
        start = end + 1;
    }
    return steps;
}

std::vector<Step> load_script(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw Error(path_text(path) + ": cannot read the scenario script");
    }
    std::ostringstream text;
    text << in.rdbuf();
    return parse_script(text.str(), path_text(path));
}

// done_ takes its size from steps_, since the parameter has been moved from by then; steps_ must
// therefore be declared before done_ in the class.
Driver::Driver(std::vector<Step> steps, Clock& clock, std::int64_t grace_frames)
    : steps_(std::move(steps)),
      done_(steps_.size(), false),
      clock_(clock),
      grace_frames_(grace_frames) {
    bool uses_pad = false;
    for (const Step& step : steps_) {
        captures_left_ += step.action == Step::Action::capture ? 1 : 0;
        // poll() dereferences pad_ for button and unplug steps without testing it, so any new kind
        // of step that touches the pad must be counted here too.
        uses_pad = uses_pad || step.button != SDL_CONTROLLER_BUTTON_INVALID ||
                   step.action == Step::Action::unplug;
    }
    if (uses_pad) {
        // SDL drops a pad's input while no window of the program has the
        // focus, and a headless window never gets it.
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        pad_.emplace();
    }
}

// Moves waiting controller events from SDL's queue through pads_ into `out`. SDL_PeepEvents() does
// not gather input by itself, hence the pump first; the type range leaves other events, such as
// window ones, in the queue.
void Driver::take_pad_events(std::vector<Event>& out) {
    SDL_PumpEvents();
    SDL_Event raw[64];
    int got = 0;
    // Reads in batches of 64 until the queue holds no more controller events; an error returns a
    // negative count and ends the loop too.
    while ((got = SDL_PeepEvents(raw, 64, SDL_GETEVENT, SDL_CONTROLLERAXISMOTION,
                                 SDL_CONTROLLERSENSORUPDATE)) > 0) {
        for (int i = 0; i < got; ++i) {
            pads_.take(raw[i], out);
        }
    }
    // The same presses as joystick events: the game reads the pads' only.
    SDL_FlushEvents(SDL_JOYAXISMOTION, SDL_JOYBATTERYUPDATED);
}

namespace {

// `ms` after `time`, or never (the end of the clock) when that is past it.
std::int64_t later(std::int64_t time, std::int64_t ms) {
    // A sum past the 64-bit range would be undefined behaviour if added plainly. Capped at the
    // maximum, a repeat with a huge delay simply does not come due.
    std::int64_t sum = 0;
    return __builtin_add_overflow(time, ms, &sum) ? std::numeric_limits<std::int64_t>::max() : sum;
}

}  // namespace

// Compares with <=, so a step whose exact millisecond falls between two frames is still played at
// the next poll; done_ is what stops it from playing again.
bool Driver::due(const Step& step) const {
    return step.unit == Step::Unit::frame ? step.at <= frame_ : step.at <= clock_.ticks_ms();
}

// Returns this frame's input: key repeats first, then waiting pad events, then the due steps in
// script order, and last the pad events those steps caused. One `now` serves all repeats, while
// due() reads the clock afresh.
std::vector<Event> Driver::poll() {
    std::vector<Event> events;
    const std::int64_t now = clock_.ticks_ms();
    // Repeats that came due while the last frame ran, before this frame's steps.
    for (Repeating& held : repeating_) {
        // One slow frame can owe several repeats, each stamped with its own time in nanoseconds.
        // With next_ms 150 and every_ms 30, a poll at 215 sends 150, 180 and 210 and leaves 240
        // for later.
        for (; held.next_ms <= now; held.next_ms = later(held.next_ms, held.every_ms)) {
            events.push_back(Event::key_repeat(held.key, held.text).at(held.next_ms * 1'000'000));
        }
    }
    // A pad plugged in (at the start) is opened before its buttons are pressed.
    if (pad_) {
        take_pad_events(events);
    }
    bool pad_changed = false;
    // The scan does not stop at a step that is not yet due, so a later line with an earlier time
    // still plays on time.
    for (std::size_t i = next_input_; i < steps_.size(); ++i) {
        const Step& step = steps_[i];
        if (done_[i] || step.action == Step::Action::capture || !due(step)) {
            continue;
        }
        done_[i] = true;
        // A pad step makes no event here: it changes the pad's state, and the resulting SDL event
        // is collected after the loop.
        if (step.button != SDL_CONTROLLER_BUTTON_INVALID) {
            pad_->set(step.button, step.action == Step::Action::key_down);
            pad_changed = true;
            continue;
        }
        // Marks where this step's events begin, so that the stamping below leaves the repeats and
        // pad events gathered earlier untouched.
        const std::size_t made_before = events.size();
        switch (step.action) {
            case Step::Action::unplug:
                pad_->unplug();
                pad_changed = true;
                break;
            case Step::Action::key_down:
                events.push_back(Event::key_down(step.key, step.text));
                // A new press of the same key replaces its running repetition, so a key never has
                // two at once. The key's release ends it for good.
                std::erase_if(repeating_, [&](const Repeating& r) { return r.key == step.key; });
                if (step.repeat_every_ms > 0) {
                    repeating_.push_back({step.key, step.text, later(now, step.repeat_after_ms),
                                          step.repeat_every_ms});
                }
                break;
            case Step::Action::key_up:
                events.push_back(Event::key_up(step.key));
                std::erase_if(repeating_, [&](const Repeating& r) { return r.key == step.key; });
                break;
            case Step::Action::quit:
                events.push_back(Event::quit());
                break;
            case Step::Action::resize:
                events.push_back(Event::resize(step.width, step.height));
                break;
            case Step::Action::wheel:
                events.push_back(Event::mouse_wheel(step.wheel));
                break;
            case Step::Action::click:
                events.push_back(Event::mouse_down(step.x, step.y, step.mouse_button));
                break;
            case Step::Action::focus_lost:
                events.push_back(Event::focus_lost());
                break;
            // Captures are filtered out at the top of the loop and left to frame_shown(), which
            // has the drawn canvas.
            case Step::Action::capture:
                break;
        }
        // A timed step happened at its time, whichever frame hands it over.
        const std::int64_t happened_ns =
            step.unit == Step::Unit::ms ? step.at * 1'000'000 : clock_.now_ns();
        for (std::size_t made = made_before; made < events.size(); ++made) {
            events[made].time_ns = happened_ns;
        }
    }
    // Only shortens the next scan: steps played out of order beyond this point are still skipped
    // through done_. A capture may be passed before it is saved, because frame_shown() searches
    // from the first step.
    while (next_input_ < steps_.size() &&
           (done_[next_input_] || steps_[next_input_].action == Step::Action::capture)) {
        ++next_input_;
    }
    // Collecting again in the same poll delivers the presses made above now instead of one frame
    // late.
    if (pad_changed) {
        take_pad_events(events);
    }
    // Pad presses come through SDL's queue: they happened at this poll.
    for (Event& event : events) {
        if (!event.time_ns) {
            event.time_ns = clock_.now_ns();
        }
    }
    return events;
}

// Call once per drawn frame. Captures are tested before the frame number advances, so "frame 5
// capture" shows the frame whose poll() played the input of frame 5.
void Driver::frame_shown(const SDL_Surface& canvas) {
    // Read before the captures are taken, so the frame on which the scenario becomes finished does
    // not count towards the grace frames.
    const bool was_finished = finished();
    for (std::size_t i = 0; i < steps_.size(); ++i) {
        const Step& step = steps_[i];
        if (done_[i] || step.action != Step::Action::capture || !due(step)) {
            continue;
        }
        done_[i] = true;
        --captures_left_;
        const std::filesystem::path path(step.path);
        // A bare file name has no directory to create. Directories that already exist are not an
        // error, so several captures can share one.
        if (path.has_parent_path()) {
            std::filesystem::create_directories(path.parent_path());
        }
        // The cast is needed because IMG_SavePNG() takes a non-const surface.
        if (IMG_SavePNG(const_cast<SDL_Surface*>(&canvas), step.path.c_str()) != 0) {
            throw Error(step.path + ": cannot save the captured frame: " + IMG_GetError());
        }
    }
    ++frame_;
    // Counts only frames that began finished and throws once there are more than grace_frames_ of
    // them, so a script that never ends the game fails instead of running on.
    if (was_finished && ++frames_after_last_ > grace_frames_) {
        throw Error("scenario: the game still runs " + std::to_string(grace_frames_) +
                    " frames after the last step (missing quit?)");
    }
}

}  // namespace pelmarino::scenario
