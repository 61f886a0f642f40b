#include "tools/event_handler.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <numeric>
#include <system_error>
#include <utility>

#include "platform/error.hpp"
#include "platform/log.hpp"
#include "platform/numeric.hpp"

namespace pelmarino {

namespace {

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
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty() || !(is_digit(text.front()) || text.front() == '.')) {
        return std::nullopt;
    }
    double value = 0.0;
    const auto [end, ec] =
        std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    if (ec != std::errc{} || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

std::optional<std::int64_t> parse_decimal_integer(std::string_view text) {
    text = trim_blanks(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty() || !std::all_of(text.begin(), text.end(), is_digit)) {
        return std::nullopt;
    }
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
        return magnitude == kMax + 1 ? std::numeric_limits<std::int64_t>::min()
                                     : -static_cast<std::int64_t>(magnitude);
    }
    if (magnitude > kMax) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(magnitude);
}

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
    const bool use_double =
        text.find('\'') != std::string_view::npos && text.find('"') == std::string_view::npos;
    const char quote = use_double ? '"' : '\'';
    std::string out(1, quote);
    // JSON texts arrive as valid UTF-8 (the reader checks it), so the lead
    // byte tells each sequence's length.
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        length = std::min(length, text.size() - i);
        std::uint32_t code = length == 1   ? lead
                             : length == 2 ? lead & 0x1Fu
                             : length == 3 ? lead & 0x0Fu
                                           : lead & 0x07u;
        for (std::size_t k = 1; k < length; ++k) {
            code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3Fu);
        }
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
    if (std::trunc(timestamp) == timestamp && std::abs(timestamp) < 9e15) {
        return format_integer(trunc_to_int(timestamp));
    }
    return format_real(timestamp);
}

}  // namespace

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
    if (value.is_number_unsigned()) {
        const auto whole = value.get<std::uint64_t>();
        constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
        return whole > static_cast<std::uint64_t>(kMax) ? kMax : static_cast<std::int64_t>(whole);
    }
    if (value.is_number_integer()) {
        return value.get<std::int64_t>();
    }
    if (value.is_number_float()) {
        return trunc_to_int(value.get<double>());
    }
    if (value.is_string()) {
        return parse_decimal_integer(value.get_ref<const std::string&>());
    }
    return std::nullopt;
}

std::string format_event_value(const ordered_json& value) {
    switch (value.type()) {
        case ordered_json::value_t::null:
            return "None";
        case ordered_json::value_t::boolean:
            return value.get<bool>() ? "True" : "False";
        case ordered_json::value_t::number_integer:
            return format_integer(value.get<std::int64_t>());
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

EventHandler::EventHandler(const std::optional<ordered_json>& events, StageActions* conductor,
                           std::string source)
    : conductor_(conductor), source_(std::move(source)) {
    // A chart without "events" simply has none: the stage must still be buildable.
    if (!events || events->is_null()) {
        return;
    }
    if (!events->is_array()) {
        throw Error(source_ + ": \"events\" is not a list: " + shown(*events));
    }
    std::vector<double> stamps;
    stamps.reserve(events->size());
    for (std::size_t i = 0; i < events->size(); ++i) {
        const auto& entry = (*events)[i];
        if (!entry.is_array() || entry.empty() || !entry[0].is_number()) {
            throw Error(source_ + ": event entry " + std::to_string(i) +
                        ": does not start with a timestamp: " + shown(entry));
        }
        stamps.push_back(entry[0].get<double>());
    }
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
    while (event_index_ < events_.size() && now >= timestamps_[event_index_]) {
        const auto& entry = events_[event_index_];
        const double timestamp = timestamps_[event_index_];
        if (entry.size() != 2) {
            throw Error(source_ + ": event at " + format_timestamp(timestamp) +
                        " ms: the entry has " + std::to_string(entry.size()) +
                        " elements, not 2 (timestamp, events)");
        }
        const auto& chart_events = entry[1];
        if (!chart_events.is_array()) {
            throw Error(source_ + ": event at " + format_timestamp(timestamp) +
                        " ms: the entry's events are not a list: " + shown(chart_events));
        }
        for (const auto& event : chart_events) {
            handle_event(event, timestamp);
        }
        ++event_index_;
    }
}

void EventHandler::handle_event(const ordered_json& event, double timestamp) {
    const auto fail = [&](const std::string& cause) {
        throw Error(source_ + ": event at " + format_timestamp(timestamp) + " ms: " + cause);
    };
    if (!event.is_array() || event.empty()) {
        fail("a chart event is not a non-empty list: " + shown(event));
    }
    const auto& type = event[0];
    const std::string_view type_name = type.is_string()
                                           ? std::string_view(type.get_ref<const std::string&>())
                                           : std::string_view();
    if (type.is_string() && type_name == "Change Scroll Speed") {
        if (event.size() < 3) {
            fail("\"Change Scroll Speed\" needs a speed and a side");
        }
        const auto speed = parse_event_speed(event[1]);
        if (!speed) {
            fail("scroll speed " + shown(event[1]) + " is not a number");
        }
        std::optional<std::int64_t> lane;
        if (!is_empty_parameter(event[2])) {
            lane = parse_event_side(event[2]);
            if (!lane) {
                fail("side " + shown(event[2]) + " is not a whole number");
            }
        }
        log_line("[EVENT] Change Scroll Speed to " + format_real(*speed) + " (lane " +
                 (lane ? format_integer(*lane) : std::string("None")) + ")");
        if (conductor_) {
            conductor_->set_scroll_speed(*speed, lane);
        }
    } else if (type.is_string() && type_name == "vid") {
        if (event.size() < 2) {
            fail("\"vid\" needs a video path");
        }
        std::string path(DEFAULT_VIDEO_PATH);
        if (!is_empty_parameter(event[1])) {
            if (!event[1].is_string()) {
                fail("video path " + shown(event[1]) + " is not a text");
            }
            path = event[1].get<std::string>();
        }
        log_line("[EVENT] Play video: " + path);
        if (conductor_) {
            conductor_->play_video(path);
        }
    } else {
        log_line("[EVENT] Unknown event: " + format_event_value(event));
    }
}

}  // namespace pelmarino
