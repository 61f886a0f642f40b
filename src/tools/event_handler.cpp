/*
 * Reads chart events from JSON and carries them out on the stage when the song reaches them. The
 * reading steps report faults to a sink and serve two callers. check_chart_events walks a whole
 * list and passes over what cannot be read, while EventHandler uses a ThrowingSink and takes each
 * result as present. The handler checks and sorts the timestamps when it is built, but reads what
 * an entry holds only once it is due. update and pass_over share one cursor, which only moves
 * forward.
 */
#include "tools/event_handler.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <numeric>
#include <system_error>
#include <utility>

#include "content/asset_paths.hpp"
#include "core/error.hpp"
#include "core/fault_sink.hpp"
#include "core/log.hpp"
#include "core/numeric.hpp"

namespace pelmarino {

namespace {

// The result is a view into the given text, so it lasts no longer than that text. A text of blanks
// alone gives an empty view.
std::string_view trim_blanks(std::string_view text) {
    constexpr std::string_view kBlanks = " \t\n\r\f\v";
    const auto first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(kBlanks);
    return text.substr(first, last - first + 1);
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Decimal text only: digits with an optional point and exponent. Words such as
// "inf" or "nan" and hexadecimal forms are not speeds.
std::optional<double> parse_decimal_real(std::string_view text) {
    text = trim_blanks(text);
    bool negative = false;
    // std::from_chars takes a minus sign but no plus sign, so either one is removed here and the
    // minus is put back at the end.
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // from_chars would also accept "inf", "nan" and a second minus sign; asking for a digit or a
    // point first keeps them out.
    if (text.empty() || !(is_digit(text.front()) || text.front() == '.')) {
        return std::nullopt;
    }
    double value = 0.0;
    const auto [end, ec] =
        std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    // The whole text has to be used up: "1.5x" stops at the x and "0x10" after the 0, so both are
    // refused. A number too large for a double, such as "1e999", fails through ec.
    if (ec != std::errc{} || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

// Takes an optional sign and digits only, so " +7 " gives 7 while "1.0" is refused. A value
// outside the 64-bit range gives nothing.
std::optional<std::int64_t> parse_decimal_integer(std::string_view text) {
    text = trim_blanks(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // all_of is true for an empty text, so a lone sign has to be caught separately.
    if (text.empty() || !std::all_of(text.begin(), text.end(), is_digit)) {
        return std::nullopt;
    }
    // The digits are read unsigned because the lowest 64-bit number, -9223372036854775808, has a
    // magnitude one above the highest positive one.
    std::uint64_t magnitude = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
    if (ec != std::errc{} || end != text.data() + text.size()) {
        return std::nullopt;
    }
    constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (negative) {
        if (magnitude > kMax + 1) {
            return std::nullopt;
        }
        // Negating the cast magnitude would overflow for the lowest value, so that one is returned
        // directly.
        return magnitude == kMax + 1 ? std::numeric_limits<std::int64_t>::min()
                                     : -static_cast<std::int64_t>(magnitude);
    }
    if (magnitude > kMax) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(magnitude);
}

// Writes the code's lowest `digits` hex digits, highest first: 0x7F with letter x and two digits
// becomes \x7f. Higher bits are dropped, so the caller must ask for enough digits.
void append_hex_escape(std::string& out, char letter, std::uint32_t code, int digits) {
    constexpr std::string_view kHex = "0123456789abcdef";
    out += '\\';
    out += letter;
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) {
        out += kHex[(code >> shift) & 0xF];
    }
}

// Code points that the log writes as escapes: control characters and the
// invisible ones a reader could not tell apart.
bool is_unprintable(std::uint32_t code) {
    return code < 0x20 || code == 0x7F || (code >= 0x80 && code <= 0xA0) || code == 0xAD ||
           code == 0x2028 || code == 0x2029 || code == 0xFEFF;
}

std::string quote_text(std::string_view text) {
    // Single quotes are the rule. Double ones are used when the text holds a single quote and no
    // double one, so it's is shown as "it's" without an escape.
    const bool use_double =
        text.find('\'') != std::string_view::npos && text.find('"') == std::string_view::npos;
    const char quote = use_double ? '"' : '\'';
    std::string out(1, quote);
    // JSON texts arrive as valid UTF-8 (the reader checks it), so the lead
    // byte tells each sequence's length.
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        // Keeps a sequence cut off at the end of the text from being read past it.
        length = std::min(length, text.size() - i);
        std::uint32_t code = length == 1   ? lead
                             : length == 2 ? lead & 0x1Fu
                             : length == 3 ? lead & 0x0Fu
                                           : lead & 0x07u;
        // Each following byte adds six bits. For the bytes C3 A9 the lead leaves 3, and (3 << 6) |
        // 0x29 gives 0xE9.
        for (std::size_t k = 1; k < length; ++k) {
            code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3Fu);
        }
        // Tab, newline and return are tested before is_unprintable, which covers them too and
        // would turn a tab into \x09.
        const char c = text[i];
        if (length == 1 && (c == quote || c == '\\')) {
            out += '\\';
            out += c;
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (is_unprintable(code)) {
            if (code <= 0xFF) {
                append_hex_escape(out, 'x', code, 2);
            } else {
                // Four digits are enough, as the highest code is_unprintable accepts is 0xFEFF.
                append_hex_escape(out, 'u', code, 4);
            }
        } else {
            out.append(text.substr(i, length));
        }
        i += length;
    }
    out += quote;
    return out;
}

std::string shown(const ordered_json& value) {
    return format_event_value(value);
}

// Timestamps in messages as an author wrote them, mostly whole milliseconds.
std::string format_timestamp(double timestamp) {
    // Whole values lose their fraction part, so 1500.0 is shown as 1500. The limit lies just below
    // 2^53, up to which a double holds every whole number exactly.
    if (std::trunc(timestamp) == timestamp && std::abs(timestamp) < 9e15) {
        return format_integer(trunc_to_int(timestamp));
    }
    return format_real(timestamp);
}

}  // namespace

// Null, false, an empty text and a numeric zero count as not given. The text "0" is a value, and
// so are lists and objects, even empty ones.
bool is_empty_parameter(const ordered_json& value) {
    switch (value.type()) {
        case ordered_json::value_t::null:
            return true;
        case ordered_json::value_t::boolean:
            return !value.get<bool>();
        case ordered_json::value_t::string:
            return value.get_ref<const std::string&>().empty();
        case ordered_json::value_t::number_integer:
        case ordered_json::value_t::number_unsigned:
        case ordered_json::value_t::number_float:
            return value.get<double>() == 0.0;
        default:
            return false;
    }
}

// Accepts a JSON number or a text holding one, so 1.5 and "1.5" give the same speed. True and
// false are not numbers here.
std::optional<double> parse_event_speed(const ordered_json& value) {
    if (value.is_number()) {
        return value.get<double>();
    }
    if (value.is_string()) {
        return parse_decimal_real(value.get_ref<const std::string&>());
    }
    return std::nullopt;
}

std::optional<std::int64_t> parse_event_side(const ordered_json& value) {
    // The unsigned case comes first because is_number_integer is also true for unsigned numbers,
    // and reading a large one as signed would wrap. Values above the signed range become its
    // maximum.
    if (value.is_number_unsigned()) {
        const auto whole = value.get<std::uint64_t>();
        constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
        return whole > static_cast<std::uint64_t>(kMax) ? kMax : static_cast<std::int64_t>(whole);
    }
    if (value.is_number_integer()) {
        return value.get<std::int64_t>();
    }
    if (value.is_number_float()) {
        // A number with a fraction is cut, so 1.9 gives 1, whereas the text "1.9" is refused
        // below.
        return trunc_to_int(value.get<double>());
    }
    if (value.is_string()) {
        return parse_decimal_integer(value.get_ref<const std::string&>());
    }
    return std::nullopt;
}

// Writes a value for log lines and messages, calling itself for the items of lists and objects.
// The form is not JSON: a list of 1, null and the text a comes out as [1, None, 'a'].
std::string format_event_value(const ordered_json& value) {
    switch (value.type()) {
        case ordered_json::value_t::null:
            return "None";
        case ordered_json::value_t::boolean:
            return value.get<bool>() ? "True" : "False";
        case ordered_json::value_t::number_integer:
            return format_integer(value.get<std::int64_t>());
        // Unsigned numbers have their own case because they can exceed the signed 64-bit range.
        case ordered_json::value_t::number_unsigned:
            return std::to_string(value.get<std::uint64_t>());
        case ordered_json::value_t::number_float:
            return format_real(value.get<double>());
        case ordered_json::value_t::string:
            return quote_text(value.get_ref<const std::string&>());
        case ordered_json::value_t::array: {
            std::string out = "[";
            for (std::size_t i = 0; i < value.size(); ++i) {
                if (i > 0) {
                    out += ", ";
                }
                out += format_event_value(value[i]);
            }
            return out + "]";
        }
        case ordered_json::value_t::object: {
            std::string out = "{";
            bool first = true;
            // ordered_json keeps its keys in insertion order, so they are shown in the order they
            // were written.
            for (const auto& [key, item] : value.items()) {
                if (!first) {
                    out += ", ";
                }
                first = false;
                out += quote_text(key) + ": " + format_event_value(item);
            }
            return out + "}";
        }
        default:
            return value.dump();
    }
}

namespace {

// A list, or null (none); anything else is told to the sink.
bool usable_event_list(const ordered_json& events, const std::string& source, FaultSink& sink) {
    if (!events.is_null() && !events.is_array()) {
        sink.report(Severity::error, FaultPlace{&events, std::nullopt}, source + ": ",
                    "\"events\" is not a list: " + shown(events));
        return false;
    }
    return true;
}

}  // namespace

// Looks only at the first element; entry_events checks the rest. The message names the entry by
// its zero-based index, as there is no timestamp to name it by yet. The empty test must come
// before entry[0], which has no bounds check.
std::optional<double> entry_timestamp(const ordered_json& entry, std::size_t index,
                                      const std::string& source, FaultSink& sink) {
    if (!entry.is_array() || entry.empty() || !entry[0].is_number()) {
        sink.report(Severity::error, FaultPlace{&entry, std::nullopt},
                    source + ": event entry " + std::to_string(index) + ": ",
                    "does not start with a timestamp: " + shown(entry));
        return std::nullopt;
    }
    return entry[0].get<double>();
}

// Expects an entry that entry_timestamp has accepted, and so a non-empty list. The returned
// pointer leads into that entry and is valid only as long as it lives.
const ordered_json* entry_events(const ordered_json& entry, double timestamp,
                                 const std::string& source, FaultSink& sink) {
    const std::string where = source + ": event at " + format_timestamp(timestamp) + " ms: ";
    if (entry.size() != 2) {
        sink.report(Severity::error, FaultPlace{&entry, std::nullopt}, where,
                    "the entry has " + std::to_string(entry.size()) +
                        (entry.size() == 1 ? " element" : " elements") +
                        ", not 2 (timestamp, events)");
        return nullptr;
    }
    const auto& chart_events = entry[1];
    if (!chart_events.is_array()) {
        sink.report(Severity::error, FaultPlace{&chart_events, std::nullopt}, where,
                    "the entry's events are not a list: " + shown(chart_events));
        return nullptr;
    }
    return &chart_events;
}

// Turns one event into a ChartEvent, or reports the first fault and gives nothing. An unfamiliar
// type is no fault: the event comes back with its fields at their defaults. Elements beyond those
// a type needs are ignored.
std::optional<ChartEvent> read_chart_event(const ordered_json& event, double timestamp,
                                           const std::string& source, FaultSink& sink) {
    const std::string where = source + ": event at " + format_timestamp(timestamp) + " ms: ";
    // `at` is the JSON part to blame, either the whole event or a single parameter. The lambda
    // returns nullopt so that a check can report and leave in one statement.
    const auto fail = [&](const ordered_json& at, const std::string& cause) {
        sink.report(Severity::error, FaultPlace{&at, std::nullopt}, where, cause);
        return std::nullopt;
    };
    if (!event.is_array() || event.empty()) {
        return fail(event, "a chart event is not a non-empty list: " + shown(event));
    }
    const auto& type = event[0];
    const std::string_view type_name = type.is_string()
                                           ? std::string_view(type.get_ref<const std::string&>())
                                           : std::string_view();
    ChartEvent read;
    if (type.is_string() && type_name == "Change Scroll Speed") {
        if (event.size() < 3) {
            return fail(event, "\"Change Scroll Speed\" needs a speed and a side");
        }
        const auto speed = parse_event_speed(event[1]);
        if (!speed) {
            return fail(event[1], "scroll speed " + shown(event[1]) + " is not a number");
        }
        // An empty side leaves the lane unset. The number 0 counts as empty here, while the text
        // "0" names lane 0.
        if (!is_empty_parameter(event[2])) {
            read.lane = parse_event_side(event[2]);
            if (!read.lane) {
                return fail(event[2], "side " + shown(event[2]) + " is not a whole number");
            }
        }
        read.kind = ChartEvent::Kind::scroll_speed;
        read.speed = *speed;
    } else if (type.is_string() && type_name == "vid") {
        if (event.size() < 2) {
            return fail(event, "\"vid\" needs a video path");
        }
        read.kind = ChartEvent::Kind::video;
        // The default path stands unless the parameter holds something: null, false, 0 and an
        // empty text all keep it.
        read.video_path = std::string(content::kDefaultVideoPath);
        if (!is_empty_parameter(event[1])) {
            if (!event[1].is_string()) {
                return fail(event[1], "video path " + shown(event[1]) + " is not a text");
            }
            read.video_path = event[1].get<std::string>();
        }
    }
    return read;
}

// Goes through the list in its own order, not by time. If the sink returns from a report, the walk
// continues, so one pass can tell of several faults. A bad entry is skipped whole, a bad event
// alone.
void check_chart_events(
    const ordered_json& events, const std::string& source, FaultSink& sink,
    const std::function<void(const ChartEvent&, const ordered_json&)>& on_event) {
    // usable_event_list accepts null as a list with nothing in it, so null needs its own test
    // before the loop.
    if (!usable_event_list(events, source, sink) || events.is_null()) {
        return;
    }
    for (std::size_t i = 0; i < events.size(); ++i) {
        const auto& entry = events[i];
        const auto timestamp = entry_timestamp(entry, i, source, sink);
        if (!timestamp) {
            continue;
        }
        const ordered_json* chart_events = entry_events(entry, *timestamp, source, sink);
        if (!chart_events) {
            continue;
        }
        for (const auto& event : *chart_events) {
            if (const auto read = read_chart_event(event, *timestamp, source, sink)) {
                on_event(*read, event);
            }
        }
    }
}

EventHandler::EventHandler(const std::optional<ordered_json>& events, StageActions* conductor,
                           std::string source)
    : conductor_(conductor), source_(std::move(source)) {
    // A chart without "events" simply has none: the stage must still be buildable.
    if (!events || events->is_null()) {
        return;
    }
    // The results below are used without a check. That relies on this sink throwing on every
    // report, so a step that fails never returns here.
    ThrowingSink sink;
    usable_event_list(*events, source_, sink);
    std::vector<double> stamps;
    stamps.reserve(events->size());
    for (std::size_t i = 0; i < events->size(); ++i) {
        stamps.push_back(*entry_timestamp((*events)[i], i, source_, sink));
    }
    // Indices are sorted instead of the events, so that events and timestamps can be laid out in
    // the same order afterwards. The sort is stable: stamps 500, 100, 500 give the order 1, 0, 2,
    // and entries of equal time keep their chart order.
    std::vector<std::size_t> order(events->size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return stamps[a] < stamps[b]; });
    events_.reserve(order.size());
    timestamps_.reserve(order.size());
    for (std::size_t index : order) {
        events_.push_back((*events)[index]);
        timestamps_.push_back(stamps[index]);
    }
}

void EventHandler::update(std::int64_t song_time) {
    const auto now = static_cast<double>(song_time);
    ThrowingSink sink;
    // Catches up on everything that is due, so a long gap between calls delays events but loses
    // none. An event at 1000 fires when the song time is exactly 1000.
    while (event_index_ < events_.size() && now >= timestamps_[event_index_]) {
        const double timestamp = timestamps_[event_index_];
        // The entry's contents are checked only now, so a malformed one throws when its time comes
        // and not at construction.
        for (const auto& event : *entry_events(events_[event_index_], timestamp, source_, sink)) {
            handle_event(event, timestamp);
        }
        // The cursor moves on only after all of the entry's events were handled. If one throws,
        // the entry stays the current one.
        ++event_index_;
    }
}

// Moves past earlier entries without carrying out or checking them. The comparison is strict: with
// song time 1000 an entry at 999 is passed over, and one at 1000 is left for update.
void EventHandler::pass_over(std::int64_t song_time) {
    const auto from = static_cast<double>(song_time);
    while (event_index_ < events_.size() && timestamps_[event_index_] < from) {
        ++event_index_;
    }
}

// Writes the log line before acting, so an event is logged even when there is no conductor to
// carry it out.
void EventHandler::handle_event(const ordered_json& event, double timestamp) {
    ThrowingSink sink;
    const ChartEvent read = *read_chart_event(event, timestamp, source_, sink);
    switch (read.kind) {
        case ChartEvent::Kind::scroll_speed:
            log_line("[EVENT] Change Scroll Speed to " + format_real(read.speed) + " (lane " +
                     (read.lane ? format_integer(*read.lane) : std::string("None")) + ")");
            if (conductor_) {
                conductor_->set_scroll_speed(read.speed, read.lane);
            }
            break;
        case ChartEvent::Kind::video:
            log_line("[EVENT] Play video: " + read.video_path);
            if (conductor_) {
                conductor_->play_video(read.video_path);
            }
            break;
        case ChartEvent::Kind::other:
            // The event is logged whole, so its type and parameters can be read there.
            log_line("[EVENT] Unknown event: " + format_event_value(event));
            break;
    }
}

}  // namespace pelmarino
