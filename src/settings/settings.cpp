/*
 * Reads the settings file into a Settings value and writes one back as JSON, both driven by the
 * table of settings. Reading starts from the defaults and replaces only what passes its checks, so
 * a fault costs one value, lane or section and gives a warning with its place; only text that is
 * not a JSON object loses everything. Keys the table does not know are gathered in
 * Settings::unknown, and writing merges them back in. The reader must check the lanes one by one
 * before it can settle names bound twice.
 */
#include "settings/settings.hpp"

#include "core/atomic_file.hpp"
#include "core/closest_word.hpp"
#include "core/error.hpp"
#include "core/json.hpp"
#include "core/line_index.hpp"
#include "core/text_file.hpp"
#include "core/utf8_path.hpp"
#include "core/xdg.hpp"
#include "settings/table.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

namespace pelmarino::settings {

namespace {

using Json = nlohmann::ordered_json;

// The keys the file knows at its top: the settings', and the objects that hold the others.
std::vector<std::string_view> top_keys() {
    std::vector<std::string_view> keys;
    for (const Setting& setting : settings_table()) {
        const std::string_view key = setting.section().empty() ? setting.key : setting.section();
        // Settings of one section share its name, so it is added only once; the list keeps the
        // table's order.
        if (std::find(keys.begin(), keys.end(), key) == keys.end()) {
            keys.push_back(key);
        }
    }
    return keys;
}

// The members of the object `section` that are settings.
std::vector<std::string_view> section_members(std::string_view section) {
    // read() takes an empty list to mean that no section has this name.
    std::vector<std::string_view> members;
    for (const Setting& setting : settings_table()) {
        if (setting.section() == section) {
            members.push_back(setting.member());
        }
    }
    return members;
}

std::vector<std::string_view> lane_keys() {
    std::vector<std::string_view> keys;
    for (const LaneName& lane : kLanes) {
        keys.push_back(lane.key);
    }
    return keys;
}

std::string dump(const Json& value) {
    // Bytes that are not valid UTF-8 are written as the replacement character; the library's
    // default would throw instead. The indent of -1 keeps the output on one line.
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// A name as JSON writes it, quoted and escaped, so a warning stays one line.
std::string in_quotes(std::string_view text) {
    return dump(Json(std::string(text)));
}

// A list or object on one line, a space after each comma and colon.
std::string one_line(const Json& value) {
    if (value.is_array() || value.is_object()) {
        std::string out(value.is_array() ? "[" : "{");
        bool first = true;
        // For a list, items() gives the index as the key, which is why the key is written for
        // objects only.
        for (const auto& [key, member] : value.items()) {
            out += first ? "" : ", ";
            first = false;
            if (value.is_object()) {
                out += dump(Json(key)) + ": ";
            }
            out += one_line(member);
        }
        return out + (value.is_array() ? "]" : "}");
    }
    return dump(value);
}

// A number as a person writes it: whole ones without a fraction.
std::string show_number(double number) {
    // The bound of 1e9 keeps the cast to long long well in range. 50.0 is shown as 50, and 0.5 as
    // 0.5.
    return std::floor(number) == number && std::abs(number) < 1e9
               ? std::to_string(static_cast<long long>(number))
               : Json(number).dump();
}

std::string show_binds(const std::vector<std::string>& binds) {
    Json list = Json::array();
    for (const std::string& name : binds) {
        list.push_back(name);
    }
    return one_line(list);
}

// One pass over a document read with positions: every fault is one warning.
class Reader {
  public:
    Reader(std::string_view text, const std::string& file_name, const WarningSink& warn,
           const BindNames& names)
        : text_(text), lines_(text), file_name_(file_name), warn_(warn), names_(names) {}

    Settings read() {
        Settings out;
        PositionedJson doc = parse_json_positioned(text_);
        if (doc.fault) {
            // The parser's own words name a place the warning gives already.
            std::string cause = doc.fault->cause;
            if (const std::size_t at = cause.find("parse error at line ");
                at != std::string::npos && cause.find(": ", at) != std::string::npos) {
                const std::size_t end = cause.find(": ", at) + 2;
                const std::size_t start = cause.rfind("[json.exception", at);
                cause.erase(start == std::string::npos ? at : start,
                            end - (start == std::string::npos ? at : start));
            }
            warn_at(doc.fault->offset, cause + "; using the default settings");
            return out;
        }
        // Positions are looked up by the address of a value, so warn_value() must be given
        // elements of this very document, never copies. The pointer must be set before the first
        // such warning and is good only until read() returns.
        positions_ = &doc;
        const Json& top = doc.value;
        if (!top.is_object()) {
            warn_value(top, "the settings must be a JSON object, not " + describe_json(top) +
                                "; using the default settings");
            return out;
        }
        // Holds section names as well as plain settings, so a misspelt section gets a suggestion
        // too.
        const std::vector<std::string_view> known = top_keys();
        for (const auto& [key, value] : top.items()) {
            // A dotted name written at the top level may be found here, but that setting belongs
            // inside its section's object. The test for an empty section sends such a key on to
            // the unknown ones.
            if (const Setting* setting = find_setting(key);
                setting != nullptr && setting->section().empty()) {
                read_setting(*setting, value, out);
            } else if (!section_members(key).empty()) {
                read_section(key, value, out);
            } else {
                unknown_key(key, value, known, "");
                // Kept with its value so that to_json_text() can write it back.
                out.unknown[key] = value;
            }
        }
        return out;
    }

  private:
    void warn_at(std::size_t offset, const std::string& message) const {
        const TextPosition at = lines_.position_at(text_, offset);
        warn_(file_name_ + ":" + std::to_string(at.line) + ":" + std::to_string(at.column) + ": " +
              message);
    }

    void warn_value(const Json& value, const std::string& message) const {
        warn_at(positions_->start_of(&value), message);
    }

    // Only warns; the caller stores the value, because where it goes depends on the level it was
    // found at.
    void unknown_key(const std::string& key, const Json& value,
                     const std::vector<std::string_view>& known, const std::string& section) {
        std::string message =
            "unknown key " + in_quotes(section.empty() ? key : section + "." + key);
        if (const std::string near = closest_word(key, known); !near.empty()) {
            message +=
                " (did you mean " + in_quotes(section.empty() ? near : section + "." + near) + "?)";
        }
        warn_value(value, message + "; it is kept and not used");
    }

    // The member `section` of out.unknown, made an object when needed.
    static Json& unknown_section(Json& unknown, const std::string& section) {
        // The lookup creates a null member when there is none, which the test below then turns
        // into an object.
        Json& at = unknown[section];
        if (!at.is_object()) {
            at = Json::object();
        }
        return at;
    }

    void read_setting(const Setting& setting, const Json& value, Settings& out) {
        const std::string name(setting.key);
        // Starts as the value `out` already holds, normally the default. The read functions change
        // it only when the input is good, so after a fault the same value is simply set again, and
        // the warning can name it as the one in use.
        Value current = setting.get(out);
        switch (setting.type) {
            case Setting::Type::on_off:
                read_bool(value, name, std::get<bool>(current));
                break;
            case Setting::Type::whole_number:
                read_int(value, name, static_cast<int>(setting.low), static_cast<int>(setting.high),
                         std::get<int>(current));
                break;
            case Setting::Type::number:
                read_number(value, name, setting.low, setting.high, std::get<double>(current));
                break;
            // The binds also get out.unknown, since an unknown lane name inside the object has to
            // be kept under this setting's key.
            case Setting::Type::key_binds:
                read_binds(value, name, "SDL key name", names_.is_key, std::get<LaneBinds>(current),
                           out.unknown);
                break;
            case Setting::Type::pad_binds:
                read_binds(value, name, "SDL game-controller button name", names_.is_pad_button,
                           std::get<LaneBinds>(current), out.unknown);
                break;
        }
        setting.set(out, current);
    }

    // An object of settings ("volume"); each member that is none is kept.
    void read_section(const std::string& section, const Json& value, Settings& out) {
        // Nothing is read from a section of the wrong type, and its value is not added to
        // out.unknown.
        if (!value.is_object()) {
            warn_value(value, in_quotes(section) + " must be an object, not " +
                                  describe_json(value) + "; using the default " + section + "s");
            return;
        }
        const std::vector<std::string_view> known = section_members(section);
        for (const auto& [key, member] : value.items()) {
            // Table keys of section members are dotted, so the member is looked up under its full
            // name, while the suggestion in unknown_key() is sought among the bare member names.
            if (const Setting* setting = find_setting(section + "." + key)) {
                read_setting(*setting, member, out);
            } else {
                unknown_key(key, member, known, section);
                unknown_section(out.unknown, section)[key] = member;
            }
        }
    }

    void read_binds(const Json& value, const std::string& section, const std::string& what,
                    const std::function<bool(const std::string&)>& is_name, LaneBinds& binds,
                    Json& unknown) {
        // Copied before any lane is changed, so that a refused lane's warning shows the binds it
        // really falls back to.
        const LaneBinds defaults = binds;
        if (!value.is_object()) {
            warn_value(value, in_quotes(section) + " must be an object of the four lanes, not " +
                                  describe_json(value) + "; using the default binds");
            return;
        }
        // Lanes the file sets, and where each of their names stands.
        std::array<bool, kLaneCount> named{};
        std::array<std::vector<const Json*>, kLaneCount> places;
        for (const auto& [key, lane_value] : value.items()) {
            // Not every compiler lets a lambda capture a structured binding.
            const std::string& asked = key;
            const auto lane = std::find_if(kLanes.begin(), kLanes.end(),
                                           [&](const LaneName& l) { return l.key == asked; });
            if (lane == kLanes.end()) {
                unknown_key(key, lane_value, lane_keys(), section);
                unknown_section(unknown, section)[key] = lane_value;
                continue;
            }
            const auto index = static_cast<std::size_t>(lane - kLanes.begin());
            const std::string name = section + "." + key;
            const std::string fallback = "; using " + show_binds(defaults[index]);
            // The type check must come first: the name check further down takes each element as a
            // string by reference, which throws for any other type. A fault refuses the whole
            // lane, not just the one bind, and the other lanes are still read.
            if (!lane_value.is_array() ||
                !std::all_of(lane_value.begin(), lane_value.end(),
                             [](const Json& bind) { return bind.is_string(); })) {
                warn_value(lane_value, in_quotes(name) + " must be a list of at most two " + what +
                                           "s, not " + describe_json(lane_value) + fallback);
                continue;
            }
            if (lane_value.size() > kMaxBindsPerLane) {
                warn_value(lane_value, in_quotes(name) + " has " +
                                           std::to_string(lane_value.size()) +
                                           " binds; a lane takes at most two" + fallback);
                continue;
            }
            const auto bad = std::find_if(lane_value.begin(), lane_value.end(), [&](const Json& b) {
                const auto& bind = b.get_ref<const std::string&>();
                // With no is_name function given, any name that is not empty is accepted.
                return bind.empty() || (is_name && !is_name(bind));
            });
            if (bad != lane_value.end()) {
                warn_value(*bad, in_quotes(name) + ": " + describe_json(*bad) + " is not an " +
                                     what + fallback);
                continue;
            }
            // The defaults are replaced, not added to. `places` is filled in step with the binds,
            // so the same index gives a bind's name and its position in the file.
            binds[index].clear();
            places[index].clear();
            for (const Json& bind : lane_value) {
                binds[index].push_back(bind.get<std::string>());
                places[index].push_back(&bind);
            }
            // Set only for a lane that passed all the checks. An empty list counts as named and
            // leaves the lane without binds; a refused lane counts as unnamed, so its defaults can
            // still give way to another lane.
            named[index] = true;
        }
        // Has to wait until all lanes are read, because the order of kLanes decides who keeps a
        // name, not the order in the file.
        drop_twice_bound(section, named, places, binds);
    }

    // A name bound to two lanes stays with the first lane that names it; a
    // default bind gives way silently to a lane the file binds it to.
    void drop_twice_bound(const std::string& section, const std::array<bool, kLaneCount>& named,
                          const std::array<std::vector<const Json*>, kLaneCount>& places,
                          LaneBinds& binds) const {
        LaneBinds kept;  // the binds of the lanes the file names, as far as read
        for (std::size_t lane = 0; lane < kLaneCount; ++lane) {
            if (!named[lane]) {
                continue;
            }
            std::vector<const Json*> dropped;
            for (std::size_t i = 0; i < binds[lane].size(); ++i) {
                // Names are compared without regard to ASCII case. If the first lane lists "Left"
                // and "A" and the third lists "a", the third lane ends up with no binds and the
                // warning points at its "a".
                if (kept.holder(binds[lane][i])) {
                    dropped.push_back(places[lane][i]);
                } else {
                    kept[lane].push_back(binds[lane][i]);
                }
            }
            // The warnings wait until the lane is finished, since each one shows the binds the
            // lane is left with.
            for (const Json* bind : dropped) {
                warn_value(*bind, in_quotes(section + "." + std::string(kLanes[lane].key)) + ": " +
                                      describe_json(*bind) +
                                      " is bound to another lane already; using " +
                                      show_binds(kept[lane]) + " for this lane");
            }
            binds[lane] = kept[lane];
        }
        // A second pass, because `kept` must hold the names of all the named lanes first;
        // otherwise an early default could miss a clash with a later lane. Defaults are compared
        // only with named lanes, not with each other, and a lane can lose all of its defaults this
        // way.
        for (std::size_t lane = 0; lane < kLaneCount; ++lane) {
            if (!named[lane]) {
                std::erase_if(binds[lane], [&](const std::string& bind) {
                    return kept.holder(bind).has_value();
                });
            }
        }
    }

    void read_int(const Json& value, const std::string& name, int low, int high, int& out) const {
        const std::optional<double> number =
            value.is_number() ? std::optional<double>(value.get<double>()) : std::nullopt;
        // The value is read as a double, so 50, 50.0 and 5e1 all give 50, while 50.5 is refused.
        // Checking the range before the cast keeps a huge number from overflowing the int.
        if (number && std::floor(*number) == *number && *number >= low && *number <= high) {
            out = static_cast<int>(*number);
            return;
        }
        warn_value(value, in_quotes(name) + " must be a whole number from " + std::to_string(low) +
                              " to " + std::to_string(high) + ", not " + describe_json(value) +
                              "; using " + std::to_string(out));
    }

    void read_number(const Json& value, const std::string& name, double low, double high,
                     double& out) const {
        // An integer in the file is accepted too, which reading back needs: value_json() writes
        // whole numbers without a fraction.
        if (value.is_number()) {
            const double number = value.get<double>();
            if (number >= low && number <= high) {
                out = number;
                return;
            }
        }
        warn_value(value, in_quotes(name) + " must be a number from " + show_number(low) + " to " +
                              show_number(high) + ", not " + describe_json(value) + "; using " +
                              show_number(out));
    }

    void read_bool(const Json& value, const std::string& name, bool& out) const {
        // Strict on purpose of type: 1, 0 and "true" are not taken for booleans.
        if (value.is_boolean()) {
            out = value.get<bool>();
            return;
        }
        warn_value(value, in_quotes(name) + " must be true or false, not " + describe_json(value) +
                              "; using " + (out ? "true" : "false"));
    }

    // The text, file name, warning sink and bind names are borrowed, not copied, so they must
    // outlive the reader.
    std::string_view text_;
    LineIndex lines_;
    const std::string& file_name_;
    const WarningSink& warn_;
    const BindNames& names_;
    const PositionedJson* positions_ = nullptr;
};

Json binds_json(const LaneBinds& binds) {
    Json out = Json::object();
    // A lane without binds is written as an empty list. If it were left out, the next read would
    // give it its default binds again.
    for (std::size_t lane = 0; lane < kLaneCount; ++lane) {
        Json list = Json::array();
        for (const std::string& name : binds[lane]) {
            list.push_back(name);
        }
        out[std::string(kLanes[lane].key)] = std::move(list);
    }
    return out;
}

Json value_json(const Value& value) {
    return std::visit(
        [](const auto& v) -> Json {
            using T = std::decay_t<decltype(v)>;
            // LaneBinds has to be built into JSON by hand; a bool or an int converts as it is.
            if constexpr (std::is_same_v<T, LaneBinds>) {
                return binds_json(v);
            } else if constexpr (std::is_same_v<T, double>) {
                // A whole number is written without a fraction, as a person writes it.
                if (std::floor(v) == v && std::abs(v) < 1e9) {
                    // 1.0 is written as 1. The bound in the test keeps the cast in range, and
                    // larger values stay doubles.
                    return static_cast<long long>(v);
                }
                return v;
            } else {
                return v;
            }
        },
        value);
}

// Objects of the first two levels one member a line, everything deeper on
// the line of its key, as a person would write the file.
void write_value(const Json& value, int depth, std::string& out) {
    // Depth counts the objects already opened. The top object and those directly in it are spread
    // over lines; for an object of lanes at the top level, each lane's list then stands on the
    // line of its key. An empty object is written as {} at any depth.
    if (!value.is_object() || value.empty() || depth >= 2) {
        out += one_line(value);
        return;
    }
    // Members stand two spaces deeper than their object's closing brace: at depth 0 they get two
    // spaces and the brace none, at depth 1 four and two.
    const std::string indent(static_cast<std::size_t>(depth + 1) * 2, ' ');
    out += "{\n";
    bool first = true;
    for (const auto& [key, member] : value.items()) {
        out += first ? "" : ",\n";
        first = false;
        out += indent + dump(Json(key)) + ": ";
        write_value(member, depth + 1, out);
    }
    out += "\n" + std::string(static_cast<std::size_t>(depth) * 2, ' ') + "}";
}

}  // namespace

bool same_bind(std::string_view a, std::string_view b) {
    // Folds ASCII letters only and does not depend on the locale; other bytes, such as those of
    // UTF-8 letters, must match exactly.
    const auto lower = [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    };
    // The sizes are compared first because std::equal is given no end for `b` and would read past
    // it if `b` were shorter.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [&](char x, char y) { return lower(x) == lower(y); });
}

// Searches in lane order, then slot order, and returns the first match. `except` leaves one slot
// out, so a caller can ask whether a name is held anywhere else than in that slot.
std::optional<BindSlot> LaneBinds::holder(std::string_view name,
                                          std::optional<BindSlot> except) const {
    for (std::size_t lane = 0; lane < kLaneCount; ++lane) {
        for (std::size_t slot = 0; slot < lanes_[lane].size(); ++slot) {
            const BindSlot at{lane, slot};
            // An empty `except` equals no slot, so then none is skipped.
            if (at != except && same_bind(lanes_[lane][slot], name)) {
                return at;
            }
        }
    }
    return std::nullopt;
}

std::filesystem::path settings_dir() {
    return config_dir();
}

std::filesystem::path settings_path() {
    return settings_dir() / "settings.json";
}

Settings parse_settings(std::string_view text, const std::string& file_name,
                        const WarningSink& warn, const BindNames& names) {
    return Reader(text, file_name, warn, names).read();
}

Settings load_settings(const std::filesystem::path& path, const WarningSink& warn,
                       const BindNames& names) {
    // The error_code form is used so that a failing status call does not throw; what it could not
    // tell shows up when the file is read.
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    // A file that does not exist is no fault: the defaults are used without a warning. A file that
    // exists but cannot be read gets one from the catch below.
    if (status.type() == std::filesystem::file_type::not_found) {
        return {};
    }
    std::string text;
    try {
        text = read_text_file(path);
    } catch (const Error& e) {
        warn(std::string(e.what()) + "; using the default settings");
        return {};
    }
    return parse_settings(text, path_text(path), warn, names);
}

std::string to_json_text(const Settings& settings) {
    Json out = Json::object();
    for (const Setting& setting : settings_table()) {
        // Each setting in the table is written, whether or not it differs from its default, and in
        // the table's order, since ordered_json keeps the order of insertion.
        Json value = value_json(setting.get(settings));
        if (setting.section().empty()) {
            out[std::string(setting.key)] = std::move(value);
        } else {
            // The first member of a section creates the section's object, and later ones join it.
            out[std::string(setting.section())][std::string(setting.member())] = std::move(value);
        }
    }
    if (settings.unknown.is_object()) {
        for (const auto& [key, value] : settings.unknown.items()) {
            const auto section = out.find(key);
            // Unknown members go back into the section they came from, but never over a value just
            // written. With "volume" as a section, an unknown {"volume": {"x": 3}} adds "x" beside
            // the known members. If the key exists and either side is not an object, the written
            // value wins and the unknown one is left out.
            if (section != out.end() && section->is_object() && value.is_object()) {
                for (const auto& [member, member_value] : value.items()) {
                    if (!section->contains(member)) {
                        (*section)[member] = member_value;
                    }
                }
            } else if (section == out.end()) {
                // Unknown top-level keys come after the known ones, in the order they were kept.
                out[key] = value;
            }
        }
    }
    std::string text;
    write_value(out, 0, text);
    return text + "\n";
}

void save_settings(const std::filesystem::path& path, const Settings& settings) {
    write_file_atomically(path, to_json_text(settings));
}

}  // namespace pelmarino::settings
