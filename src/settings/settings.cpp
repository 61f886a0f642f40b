#include "settings/settings.hpp"

#include "core/closest_word.hpp"
#include "core/error.hpp"
#include "core/json.hpp"
#include "core/line_index.hpp"
#include "core/text_file.hpp"

#ifndef _WIN32  // the folder and the atomic save on Windows: settings_windows.cpp
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <system_error>
#include <utility>

namespace pelmarino::settings {

namespace {

using Json = nlohmann::ordered_json;

constexpr std::array<std::string_view, 4> kLanes = {"left", "down", "up", "right"};

// Every key the file knows, the sections' members below their section.
const std::vector<std::string_view> kTopKeys = {"keys",
                                                "pad",
                                                "volume",
                                                "typing_speed",
                                                "reduce_flashing",
                                                "downscroll",
                                                "audio_offset_ms",
                                                "visual_offset_ms"};
const std::vector<std::string_view> kLaneKeys(kLanes.begin(), kLanes.end());
const std::vector<std::string_view> kVolumeKeys = {"master", "music", "instrumental", "voices"};

std::string dump(const Json& value) {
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

std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    });
    return out;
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
        positions_ = &doc;
        const Json& top = doc.value;
        if (!top.is_object()) {
            warn_value(top, "the settings must be a JSON object, not " + describe_json(top) +
                                "; using the default settings");
            return out;
        }
        for (const auto& [key, value] : top.items()) {
            if (key == "keys") {
                read_binds(value, "keys", "SDL key name", names_.is_key, out.keys, out.unknown);
            } else if (key == "pad") {
                read_binds(value, "pad", "SDL game-controller button name", names_.is_pad_button,
                           out.pad, out.unknown);
            } else if (key == "volume") {
                read_volume(value, out.volume, out.unknown);
            } else if (key == "typing_speed") {
                read_number(value, key, out.typing_speed);
            } else if (key == "reduce_flashing") {
                read_bool(value, key, out.reduce_flashing);
            } else if (key == "downscroll") {
                read_bool(value, key, out.downscroll);
            } else if (key == "audio_offset_ms") {
                read_int(value, key, -kMaxOffsetMs, kMaxOffsetMs, out.audio_offset_ms);
            } else if (key == "visual_offset_ms") {
                read_int(value, key, -kMaxOffsetMs, kMaxOffsetMs, out.visual_offset_ms);
            } else {
                unknown_key(key, value, kTopKeys, "");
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
        Json& at = unknown[section];
        if (!at.is_object()) {
            at = Json::object();
        }
        return at;
    }

    void read_binds(const Json& value, const std::string& section, const std::string& what,
                    const std::function<bool(const std::string&)>& is_name, LaneBinds& binds,
                    Json& unknown) {
        const LaneBinds defaults = binds;
        if (!value.is_object()) {
            warn_value(value, in_quotes(section) + " must be an object of the four lanes, not " +
                                  describe_json(value) + "; using the default binds");
            return;
        }
        // Lanes the file sets, and where each of their names stands.
        std::array<bool, 4> named{};
        std::array<std::vector<const Json*>, 4> places;
        for (const auto& [key, lane_value] : value.items()) {
            const auto lane = std::find(kLanes.begin(), kLanes.end(), key);
            if (lane == kLanes.end()) {
                unknown_key(key, lane_value, kLaneKeys, section);
                unknown_section(unknown, section)[key] = lane_value;
                continue;
            }
            const auto index = static_cast<std::size_t>(lane - kLanes.begin());
            const std::string name = section + "." + key;
            const std::string fallback = "; using " + show_binds(defaults[index]);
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
                return bind.empty() || (is_name && !is_name(bind));
            });
            if (bad != lane_value.end()) {
                warn_value(*bad, in_quotes(name) + ": " + describe_json(*bad) + " is not an " +
                                     what + fallback);
                continue;
            }
            binds[index].clear();
            places[index].clear();
            for (const Json& bind : lane_value) {
                binds[index].push_back(bind.get<std::string>());
                places[index].push_back(&bind);
            }
            named[index] = true;
        }
        drop_twice_bound(section, named, places, binds);
    }

    // A name bound to two lanes stays with the first lane that names it; a
    // default bind gives way silently to a lane the file binds it to.
    void drop_twice_bound(const std::string& section, const std::array<bool, 4>& named,
                          const std::array<std::vector<const Json*>, 4>& places,
                          LaneBinds& binds) const {
        std::vector<std::string> taken;
        for (std::size_t lane = 0; lane < kLanes.size(); ++lane) {
            if (!named[lane]) {
                continue;
            }
            std::vector<std::string> kept;
            std::vector<const Json*> dropped;
            for (std::size_t i = 0; i < binds[lane].size(); ++i) {
                const std::string key = lower(binds[lane][i]);
                if (std::find(taken.begin(), taken.end(), key) != taken.end()) {
                    dropped.push_back(places[lane][i]);
                    continue;
                }
                taken.push_back(key);
                kept.push_back(binds[lane][i]);
            }
            for (const Json* bind : dropped) {
                warn_value(*bind, in_quotes(section + "." + std::string(kLanes[lane])) + ": " +
                                      describe_json(*bind) +
                                      " is bound to another lane already; using " +
                                      show_binds(kept) + " for this lane");
            }
            binds[lane] = kept;
        }
        for (std::size_t lane = 0; lane < kLanes.size(); ++lane) {
            if (!named[lane]) {
                std::erase_if(binds[lane], [&](const std::string& bind) {
                    return std::find(taken.begin(), taken.end(), lower(bind)) != taken.end();
                });
            }
        }
    }

    void read_volume(const Json& value, Volume& volume, Json& unknown) {
        if (!value.is_object()) {
            warn_value(value, "\"volume\" must be an object, not " + describe_json(value) +
                                  "; using the default volumes");
            return;
        }
        for (const auto& [key, level] : value.items()) {
            int* at = key == "master"         ? &volume.master
                      : key == "music"        ? &volume.music
                      : key == "instrumental" ? &volume.instrumental
                      : key == "voices"       ? &volume.voices
                                              : nullptr;
            if (at == nullptr) {
                unknown_key(key, level, kVolumeKeys, "volume");
                unknown_section(unknown, "volume")[key] = level;
                continue;
            }
            read_int(level, "volume." + key, 0, kMaxVolume, *at);
        }
    }

    void read_int(const Json& value, const std::string& name, int low, int high, int& out) const {
        const std::optional<double> number =
            value.is_number() ? std::optional<double>(value.get<double>()) : std::nullopt;
        if (number && std::floor(*number) == *number && *number >= low && *number <= high) {
            out = static_cast<int>(*number);
            return;
        }
        warn_value(value, in_quotes(name) + " must be a whole number from " + std::to_string(low) +
                              " to " + std::to_string(high) + ", not " + describe_json(value) +
                              "; using " + std::to_string(out));
    }

    void read_number(const Json& value, const std::string& name, double& out) const {
        if (value.is_number()) {
            const double number = value.get<double>();
            if (number >= 0.0 && number <= kMaxTypingSpeed) {
                out = number;
                return;
            }
        }
        warn_value(value, in_quotes(name) + " must be a number from 0 to " +
                              show_number(kMaxTypingSpeed) + ", not " + describe_json(value) +
                              "; using " + show_number(out));
    }

    void read_bool(const Json& value, const std::string& name, bool& out) const {
        if (value.is_boolean()) {
            out = value.get<bool>();
            return;
        }
        warn_value(value, in_quotes(name) + " must be true or false, not " + describe_json(value) +
                              "; using " + (out ? "true" : "false"));
    }

    std::string_view text_;
    LineIndex lines_;
    const std::string& file_name_;
    const WarningSink& warn_;
    const BindNames& names_;
    const PositionedJson* positions_ = nullptr;
};

Json binds_json(const LaneBinds& binds) {
    Json out = Json::object();
    for (std::size_t lane = 0; lane < kLanes.size(); ++lane) {
        Json list = Json::array();
        for (const std::string& name : binds[lane]) {
            list.push_back(name);
        }
        out[std::string(kLanes[lane])] = std::move(list);
    }
    return out;
}

// Objects of the first two levels one member a line, everything deeper on
// the line of its key, as a person would write the file.
void write_value(const Json& value, int depth, std::string& out) {
    if (!value.is_object() || value.empty() || depth >= 2) {
        out += one_line(value);
        return;
    }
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

#ifndef _WIN32
std::system_error os_error(const std::string& what) {
    return {errno, std::generic_category(), what};
}

void rename_into_place(const std::filesystem::path& temporary, const std::filesystem::path& path) {
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        throw os_error("cannot rename " + temporary.string());
    }
}

// A descriptor closed when it goes out of scope.
class FileDescriptor {
  public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }
    // Closes now, reporting a failure (a write the kernel could not finish).
    bool close() { return ::close(std::exchange(fd_, -1)) == 0; }

  private:
    int fd_;
};
#endif

}  // namespace

#ifndef _WIN32
std::filesystem::path settings_dir() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is not a config folder: it is ignored, as for an unset one.
    if (config != nullptr && config[0] == '/') {
        return std::filesystem::path(config) / "pelmarino";
    }
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home != nullptr ? home : "") / ".config" / "pelmarino";
}

std::filesystem::path settings_path() {
    return settings_dir() / "settings.json";
}
#endif

Settings parse_settings(std::string_view text, const std::string& file_name,
                        const WarningSink& warn, const BindNames& names) {
    return Reader(text, file_name, warn, names).read();
}

Settings load_settings(const std::filesystem::path& path, const WarningSink& warn,
                       const BindNames& names) {
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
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
    return parse_settings(text, path.string(), warn, names);
}

std::string to_json_text(const Settings& settings) {
    Json out = Json::object();
    out["keys"] = binds_json(settings.keys);
    out["pad"] = binds_json(settings.pad);
    out["volume"] = {{"master", settings.volume.master},
                     {"music", settings.volume.music},
                     {"instrumental", settings.volume.instrumental},
                     {"voices", settings.volume.voices}};
    // A whole speed is written as a whole number, as a person writes it.
    if (const double speed = settings.typing_speed;
        std::floor(speed) == speed && std::abs(speed) <= kMaxTypingSpeed) {
        out["typing_speed"] = static_cast<int>(speed);
    } else {
        out["typing_speed"] = speed;
    }
    out["reduce_flashing"] = settings.reduce_flashing;
    out["downscroll"] = settings.downscroll;
    out["audio_offset_ms"] = settings.audio_offset_ms;
    out["visual_offset_ms"] = settings.visual_offset_ms;
    if (settings.unknown.is_object()) {
        for (const auto& [key, value] : settings.unknown.items()) {
            const auto section = out.find(key);
            if (section != out.end() && section->is_object() && value.is_object()) {
                for (const auto& [member, member_value] : value.items()) {
                    if (!section->contains(member)) {
                        (*section)[member] = member_value;
                    }
                }
            } else if (section == out.end()) {
                out[key] = value;
            }
        }
    }
    std::string text;
    write_value(out, 0, text);
    return text + "\n";
}

#ifndef _WIN32
void save_settings(const std::filesystem::path& path, const Settings& settings) {
    save_settings(path, settings, rename_into_place);
}

void save_settings(const std::filesystem::path& path, const Settings& settings,
                   const ReplaceFile& replace) {
    const std::string text = to_json_text(settings);
    const std::filesystem::path folder =
        path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    std::filesystem::path temporary;
    try {
        std::filesystem::create_directories(folder);
        std::string name = (folder / ("." + path.filename().string() + ".XXXXXX")).string();
        FileDescriptor fd(::mkstemp(name.data()));
        if (fd.get() < 0) {
            throw os_error("cannot make a temporary file in " + folder.string());
        }
        temporary = name;
        // The file keeps the permissions it had; a new one is readable by all.
        struct stat old {};
        const mode_t mode = ::stat(path.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644;
        ::fchmod(fd.get(), mode);
        std::size_t written = 0;
        while (written < text.size()) {
            const ssize_t n = ::write(fd.get(), text.data() + written, text.size() - written);
            if (n < 0) {
                if (errno == EINTR) {
                    continue;
                }
                throw os_error("cannot write");
            }
            written += static_cast<std::size_t>(n);
        }
        if (::fsync(fd.get()) != 0) {
            throw os_error("cannot flush");
        }
        if (!fd.close()) {
            throw os_error("cannot write");
        }
        replace(temporary, path);
        temporary.clear();
        // The rename itself lasts once the folder is on the disk.
        if (const FileDescriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY));
            dir.get() >= 0) {
            ::fsync(dir.get());
        }
    } catch (const std::exception& e) {
        if (!temporary.empty()) {
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
        }
        throw Error(path.string() + ": " + e.what());
    }
}

#endif

}  // namespace pelmarino::settings
