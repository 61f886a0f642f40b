#include "core/json.hpp"

#include "core/error.hpp"
#include "core/line_index.hpp"

#include <algorithm>
#include <iterator>
#include <vector>

namespace pelmarino {

namespace {

// The first byte at which arrays and objects open deeper than the limit, or
// npos. Brackets inside strings do not count; malformed text is left for the
// parser to report.
std::size_t too_deep_at(std::string_view text) {
    std::size_t depth = 0;
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                in_string = false;
            }
            continue;
        }
        switch (c) {
            case '"':
                in_string = true;
                break;
            case '[':
            case '{':
                if (++depth > kJsonNestingLimit) {
                    return i;
                }
                break;
            case ']':
            case '}':
                depth -= depth > 0 ? 1 : 0;
                break;
            default:
                break;
        }
    }
    return std::string_view::npos;
}

std::string too_deep_cause() {
    return "arrays and objects nested " + std::to_string(kJsonNestingLimit + 1) +
           " deep; the limit is " + std::to_string(kJsonNestingLimit);
}

// Not only syntax: a number too large for any type is refused as well.
std::string invalid_cause(const std::exception& e) {
    std::string cause = e.what();
    std::replace_if(
        cause.begin(), cause.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
    return "not valid JSON: " + cause;
}

// Reads the text a character at a time for the parser and counts how many it
// has taken, so that the reader knows how far the parser has got at each event.
class CountingIterator {
  public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    CountingIterator(const char* at, std::size_t* taken) : at_(at), taken_(taken) {}
    reference operator*() const { return *at_; }
    CountingIterator& operator++() {
        ++at_;
        ++*taken_;
        return *this;
    }
    CountingIterator operator++(int) {
        CountingIterator before = *this;
        ++*this;
        return before;
    }
    friend bool operator==(const CountingIterator& a, const CountingIterator& b) {
        return a.at_ == b.at_;
    }

  private:
    const char* at_;
    std::size_t* taken_;
};

using Json = nlohmann::ordered_json;

// Builds the document as nlohmann's own reader does and notes, by the path
// of each value, the offset at which it starts: after the previous token,
// past blanks, commas and colons (the parser reads one character past a
// number, which is always one of these or a closing bracket, and a closing
// bracket has an event of its own).
class PositionedBuilder : public nlohmann::json_sax<Json> {
  public:
    PositionedBuilder(std::string_view text, const std::size_t& taken, PositionedJson& out)
        : text_(text), taken_(taken), out_(out) {}

    bool null() override { return add(Json(nullptr)); }
    bool boolean(bool value) override { return add(Json(value)); }
    bool number_integer(number_integer_t value) override { return add(Json(value)); }
    bool number_unsigned(number_unsigned_t value) override { return add(Json(value)); }
    bool number_float(number_float_t value, const string_t&) override { return add(Json(value)); }
    bool string(string_t& value) override { return add(Json(std::move(value))); }
    bool binary(binary_t& value) override { return add(Json::binary(std::move(value))); }
    bool start_object(std::size_t) override { return open(Json::object()); }
    bool start_array(std::size_t) override { return open(Json::array()); }
    bool key(string_t& name) override {
        key_ = std::move(name);
        seen_ = taken_;
        return true;
    }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t position, const std::string&,
                     const nlohmann::detail::exception& e) override {
        out_.fault = PositionedJson::Fault{position > 0 ? position - 1 : 0, invalid_cause(e)};
        return false;
    }

    // The offsets by address, once the document is whole.
    void resolve(const Json& value, std::string& path) {
        if (const auto found = offsets_.find(path); found != offsets_.end()) {
            out_.starts.emplace(&value, found->second);
        }
        const std::size_t length = path.size();
        if (value.is_array()) {
            for (std::size_t i = 0; i < value.size(); ++i) {
                path += index_segment(i);
                resolve(value[i], path);
                path.resize(length);
            }
        } else if (value.is_object()) {
            for (const auto& [name, item] : value.items()) {
                path += key_segment(name);
                resolve(item, path);
                path.resize(length);
            }
        }
    }

  private:
    struct Open {
        Json* container;
        std::size_t path_length;
        std::size_t next_index = 0;
    };

    static std::string index_segment(std::size_t i) { return "[" + std::to_string(i) + "]"; }
    static std::string key_segment(const std::string& name) {
        return "{" + std::to_string(name.size()) + ":" + name + "}";
    }

    std::size_t value_start() const {
        std::size_t at = seen_;
        if (at == 0 && text_.starts_with("\xEF\xBB\xBF")) {
            at = 3;
        }
        while (at < text_.size() && (text_[at] == ' ' || text_[at] == '\t' || text_[at] == '\n' ||
                                     text_[at] == '\r' || text_[at] == ',' || text_[at] == ':')) {
            ++at;
        }
        return at;
    }

    // Puts `value` in its place and notes where it starts; the place of the
    // value in the document, for containers still to be filled.
    Json* place(Json&& value, std::size_t start) {
        Json* at = nullptr;
        if (open_.empty()) {
            out_.value = std::move(value);
            at = &out_.value;
        } else if (Open& parent = open_.back(); parent.container->is_array()) {
            path_ += index_segment(parent.next_index++);
            parent.container->push_back(std::move(value));
            at = &parent.container->back();
        } else {
            path_ += key_segment(key_);
            at = &((*parent.container)[key_] = std::move(value));
        }
        offsets_.insert_or_assign(path_, start);
        return at;
    }

    bool add(Json&& value) {
        const std::size_t start = value_start();
        const std::size_t length = path_.size();
        place(std::move(value), start);
        path_.resize(length);
        seen_ = taken_;
        return true;
    }

    bool open(Json&& container) {
        const std::size_t start = value_start();
        const std::size_t length = path_.size();
        Json* at = place(std::move(container), start);
        open_.push_back({at, length});
        seen_ = start + 1;
        return true;
    }

    bool close() {
        path_.resize(open_.back().path_length);
        open_.pop_back();
        seen_ = taken_;
        return true;
    }

    std::string_view text_;
    const std::size_t& taken_;
    PositionedJson& out_;
    std::vector<Open> open_;
    std::string path_;
    std::string key_;
    std::size_t seen_ = 0;
    std::unordered_map<std::string, std::size_t> offsets_;
};

}  // namespace

nlohmann::ordered_json parse_json(std::string_view text, std::string_view source) {
    if (const std::size_t at = too_deep_at(text); at != std::string_view::npos) {
        throw Error(std::string(source) + ": line " + std::to_string(LineIndex(text).line_at(at)) +
                    ": " + too_deep_cause());
    }
    try {
        return nlohmann::ordered_json::parse(text);
    } catch (const nlohmann::ordered_json::exception& e) {
        throw Error(std::string(source) + ": " + invalid_cause(e));
    }
}

PositionedJson parse_json_positioned(std::string_view text) {
    PositionedJson out;
    if (const std::size_t at = too_deep_at(text); at != std::string_view::npos) {
        out.fault = PositionedJson::Fault{at, too_deep_cause()};
        return out;
    }
    std::size_t taken = 0;
    PositionedBuilder builder(text, taken, out);
    const CountingIterator first(text.data(), &taken);
    const CountingIterator last(text.data() + text.size(), &taken);
    if (!Json::sax_parse(first, last, &builder)) {
        out.value = nullptr;
        return out;
    }
    std::string path;
    builder.resolve(out.value, path);
    return out;
}

std::size_t PositionedJson::start_of(const nlohmann::ordered_json* at) const {
    if (const auto found = starts.find(at); found != starts.end()) {
        return found->second;
    }
    const auto whole = starts.find(&value);
    return whole == starts.end() ? 0 : whole->second;
}

std::string describe_json(const nlohmann::ordered_json& value, std::size_t limit) {
    std::string text = value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    if (text.size() > limit) {
        text.resize(limit);
        text += "...";
    }
    return text;
}

}  // namespace pelmarino
