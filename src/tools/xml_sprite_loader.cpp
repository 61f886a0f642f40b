/*
 * Cuts the named frames of a texture atlas out by its XML frame list and sorts them into note
 * directions or animation sequences. Loading and checking share walk_frame_list, and the fault
 * sink makes the difference: the loaders pass one that throws, so the first fault ends the load,
 * while the check functions pass the caller's sink, go on past a bad element and need only the
 * atlas size, not its pixels. Loading first builds a map of all frames by name; directions and
 * animations are then looked up in that map.
 */
#include "tools/xml_sprite_loader.hpp"

#include "core/error.hpp"
#include "core/fault_sink.hpp"
#include "core/line_index.hpp"
#include "core/numeric.hpp"
#include "core/utf8_path.hpp"
#include "platform/image.hpp"
#include "tools/arrow_handler.hpp"

#include <pugixml.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <system_error>

namespace pelmarino {

namespace {

// Whether a SubTexture's rotated="true" turns the frame back upright. Character atlases honour it,
// note atlases do not.
enum class Turning { ignore_rotated, honour_rotated };
// Which size the scale multiplies, which matters only for a turned frame. A 40x20 rectangle turned
// is 20x40: at scale 0.5, current_size gives 10x20, while attributes would give 20x10.
enum class ScaleBase { attributes, current_size };

// Quoted for a message; control characters are escaped so that the message
// stays on one line whatever the frame list holds.
std::string in_quotes(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out = "\"";
    for (const char c : text) {
        // Unsigned, because where char is signed the bytes of UTF-8 text from 0x80 up would be
        // negative and be escaped as control characters.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) {
            out += "\\x";
            // High half first, then the low half: a newline, byte 0x0a, becomes \x0a.
            out += kHex[byte >> 4];
            out += kHex[byte & 0xf];
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string read_text_file(const std::filesystem::path& path) {
    // The overloads that take an error code do not throw, so a path that cannot be examined is
    // also reported as not found.
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) {
        throw Error(path_text(path) + ": cannot read frame list: file not found");
    }
    // Tested apart because on some platforms a directory opens as a stream and fails only when
    // read.
    if (std::filesystem::is_directory(path, ec)) {
        throw Error(path_text(path) + ": cannot read frame list: it is a directory");
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw Error(path_text(path) + ": cannot read frame list: cannot open the file");
    }
    // An empty file reads as empty text and is then reported as malformed XML.
    std::string content{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) {
        throw Error(path_text(path) + ": cannot read frame list: read error");
    }
    return content;
}

// Where a SubTexture sits, for messages: its line and, once known, its name.
struct FrameWhere {
    std::string source;
    // 0 stands for an unknown line, which prefix() leaves out.
    int line = 0;
    std::string name;

    std::string prefix() const {
        std::string out = source;
        if (line > 0) {
            out += ", line " + std::to_string(line);
        }
        if (!name.empty()) {
            out += ", frame " + in_quotes(name);
        }
        return out + ": ";
    }
};

// A rectangle in atlas pixels, before any turning or scaling. read_frame_rect hands one out only
// when it lies inside the atlas and its size is not negative.
struct FrameRect {
    std::string name;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

void frame_fault(FaultSink& sink, const pugi::xml_node& node, const FrameWhere& where,
                 const std::string& cause) {
    // The reader gives the offset of the element's name, just after its "<".
    std::optional<std::size_t> offset;
    // One step back points at the "<" itself. A negative offset means the position is unknown, and
    // then the fault carries none.
    if (const std::ptrdiff_t at = node.offset_debug(); at > 0) {
        offset = static_cast<std::size_t>(at - 1);
    }
    sink.report(Severity::error, FaultPlace{nullptr, offset}, where.prefix(), cause);
}

// Gives null once the fault is reported. An attribute that is present but empty is not a fault
// here and gives "". The text belongs to the XML document, so it must not be kept longer than
// that.
const char* required_attribute(const pugi::xml_node& node, const char* attribute,
                               const FrameWhere& where, FaultSink& sink) {
    const pugi::xml_attribute found = node.attribute(attribute);
    if (!found) {
        frame_fault(sink, node, where, "SubTexture lacks the attribute " + in_quotes(attribute));
        return nullptr;
    }
    return found.value();
}

// A whole decimal number: an optional sign and digits, nothing else.
std::optional<int> whole_number(const pugi::xml_node& node, const char* attribute,
                                const FrameWhere& where, FaultSink& sink) {
    const char* written = required_attribute(node, attribute, where, sink);
    if (!written) {
        return std::nullopt;
    }
    const std::string_view text = written;
    std::string_view digits = text;
    bool negative = false;
    // The sign is taken off by hand because from_chars does not accept a "+".
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // from_chars takes a minus of its own, so without this test "--5" would pass as a number.
    const bool all_digits =
        !digits.empty() &&
        std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
    // Digits too many for 64 bits show only in ec, as value then stays 0. The limit holds for the
    // number without its sign, so -2147483647 is the lowest accepted.
    if (!all_digits || ec != std::errc{} || end != digits.data() + digits.size() ||
        value > std::numeric_limits<int>::max()) {
        frame_fault(sink, node, where,
                    "attribute " + in_quotes(attribute) + " is " + in_quotes(text) +
                        ", not a whole decimal number");
        return std::nullopt;
    }
    return static_cast<int>(negative ? -value : value);
}

// A SubTexture's name and rectangle, which must lie inside an atlas image of
// atlas_w×atlas_h; nothing once a fault is told.
std::optional<FrameRect> read_frame_rect(const pugi::xml_node& node, FrameWhere& where, int atlas_w,
                                         int atlas_h, FaultSink& sink) {
    // The name is read first and stored in the caller's where, so that every later fault of this
    // element can name its frame.
    const char* name = required_attribute(node, "name", where, sink);
    if (!name) {
        return std::nullopt;
    }
    where.name = name;
    // All four are read before any is tested, so that a sink that collects faults hears of each
    // bad attribute and not just the first.
    const auto x = whole_number(node, "x", where, sink);
    const auto y = whole_number(node, "y", where, sink);
    const auto width = whole_number(node, "width", where, sink);
    const auto height = whole_number(node, "height", where, sink);
    if (!x || !y || !width || !height) {
        return std::nullopt;
    }
    const std::string rectangle_text = "rectangle at (" + std::to_string(*x) + ", " +
                                       std::to_string(*y) + ") of " + std::to_string(*width) + "x" +
                                       std::to_string(*height);
    // Must come before the bounds test, which a negative width could pass: x 90 with width -10
    // ends at 80. A size of zero is let through.
    if (*width < 0 || *height < 0) {
        frame_fault(sink, node, where, rectangle_text + " has a negative size");
        return std::nullopt;
    }
    // 64-bit sums: x + width can pass the range of int.
    if (*x < 0 || *y < 0 || std::int64_t{*x} + *width > atlas_w ||
        std::int64_t{*y} + *height > atlas_h) {
        frame_fault(sink, node, where,
                    rectangle_text + " does not lie inside the atlas image of " +
                        std::to_string(atlas_w) + "x" + std::to_string(atlas_h));
        return std::nullopt;
    }
    return FrameRect{where.name, *x, *y, *width, *height};
}

int scaled_size(int size, double scale) {
    // The scale has no upper limit, so the product is capped at the largest int before it is
    // narrowed.
    const std::int64_t scaled = trunc_to_int(size * scale);
    return static_cast<int>(std::min<std::int64_t>(scaled, std::numeric_limits<int>::max()));
}

SurfacePtr cut_frame(const SDL_Surface& atlas, const pugi::xml_node& node, const FrameRect& rect,
                     const FrameWhere& where, double scale, Turning turning, ScaleBase scale_base) {
    // A missing attribute reads as empty text and counts as not turned, as does any value other
    // than exactly "true".
    const bool turned = turning == Turning::honour_rotated &&
                        std::string_view(node.attribute("rotated").value()) == "true";
    try {
        const Rect area{rect.x, rect.y, rect.width, rect.height};
        if (!turned && scale != 1.0) {
            // Scaled straight from the atlas: a big atlas's frames are not copied first.
            return pelmarino::scale_rect(atlas, area, scaled_size(rect.width, scale),
                                         scaled_size(rect.height, scale), Filter::smooth);
        }
        // Reached by turned frames, since the turn works on a whole surface, and by frames that
        // keep their size.
        SurfacePtr frame = copy_rect(atlas, area);
        if (turned) {
            frame = rotate_ccw90(*frame);
        }
        if (scale != 1.0) {
            // The turn has already swapped the frame's width and height, so the two bases differ
            // here. Scaling before turning would give other sizes.
            const int base_w = scale_base == ScaleBase::attributes ? rect.width : frame->w;
            const int base_h = scale_base == ScaleBase::attributes ? rect.height : frame->h;
            frame = pelmarino::scale(*frame, scaled_size(base_w, scale), scaled_size(base_h, scale),
                                     Filter::smooth);
        }
        return frame;
    } catch (const Error& e) {
        // Out of memory for an absurd scaled size, for one: still name the frame.
        throw Error(where.prefix() + e.what());
    }
}

// Reads the frame list and hands each SubTexture, with its place and its
// rectangle (null when it does not read well: the fault has gone to `sink`),
// to `on_frame`. False when the list cannot be read at all.
template <typename OnFrame>
bool walk_frame_list(std::string_view xml_text, const std::string& source, int atlas_w, int atlas_h,
                     FaultSink& sink, OnFrame&& on_frame) {
    pugi::xml_document doc;
    const pugi::xml_parse_result parsed = doc.load_buffer(xml_text.data(), xml_text.size());
    if (!parsed) {
        // The offset is signed; a negative one would become a huge position when cast.
        const auto offset = static_cast<std::size_t>(std::max<std::ptrdiff_t>(parsed.offset, 0));
        sink.report(Severity::error, FaultPlace{nullptr, offset},
                    source + ", line " + std::to_string(LineIndex(xml_text).line_at(offset)) + ": ",
                    std::string("malformed XML: ") + parsed.description());
        return false;
    }
    const pugi::xml_node root = doc.document_element();
    if (!root) {
        sink.report(Severity::error, FaultPlace{nullptr, std::size_t{0}}, source + ": ",
                    "malformed XML: no root element");
        return false;
    }
    // Built once for the whole list and asked for each element's line.
    const LineIndex lines(xml_text);
    // Only direct children of the root are read. Elements of other names are skipped without a
    // fault, and the root's own name is not tested.
    for (const pugi::xml_node node : root.children("SubTexture")) {
        FrameWhere where{source, 0, {}};
        if (const std::ptrdiff_t offset = node.offset_debug(); offset >= 0) {
            where.line = lines.line_at(static_cast<std::size_t>(offset));
        }
        const auto rect = read_frame_rect(node, where, atlas_w, atlas_h, sink);
        // Called for faulty elements too, so that a check can still note their names. The
        // rectangle is a local of this loop, so on_frame must copy what it wants to keep.
        on_frame(node, rect ? &*rect : nullptr, where);
    }
    return true;
}

RawFrameMap cut_atlas(const SDL_Surface& atlas_in, std::string_view xml_text,
                      const std::string& source, double scale, Turning turning,
                      ScaleBase scale_base) {
    // Catches infinities and NaN as well as negative factors, before any frame is cut. Zero passes
    // this test.
    if (!std::isfinite(scale) || scale < 0.0) {
        throw Error(source + ": scale " + format_real(scale) + " is not a usable factor");
    }
    // Frames are copied with whole pixel rows, which needs the game's own format.
    SurfacePtr converted;
    // Points at the caller's surface until a conversion is needed, then at converted, which
    // therefore has to live as long as the walk.
    const SDL_Surface* atlas = &atlas_in;
    RawFrameMap frames;
    ThrowingSink sink;
    // The result needs no test: a list that cannot be read has been reported to the sink, which
    // throws. No half-filled map is returned either.
    walk_frame_list(
        xml_text, source, atlas_in.w, atlas_in.h, sink,
        [&](const pugi::xml_node& node, const FrameRect* rect, const FrameWhere& where) {
            if (!rect) {
                return;  // told to the sink, which has thrown
            }
            // Done at most once, at the first frame that reads well; an atlas already in the right
            // format is used as it is.
            if (!converted && atlas_in.format->format != SDL_PIXELFORMAT_ARGB8888) {
                converted = convert(atlas_in, Alpha::per_pixel);
                atlas = converted.get();
            }
            // A plain insert would keep the first of two frames with the same name; this keeps the
            // last.
            frames.insert_or_assign(rect->name, share(cut_frame(*atlas, node, *rect, where, scale,
                                                                turning, scale_base)));
        });
    return frames;
}

// Null when there is no such frame, which leaves it to the caller whether that is a fault. A hit
// shares the image and copies no pixels.
SharedImage find_frame(const RawFrameMap& frames, std::string_view name) {
    const auto it = frames.find(name);
    return it == frames.end() ? nullptr : it->second;
}

std::string_view color_of(std::string_view direction) {
    for (const auto& [dir, color] : FNF_DIRECTION_COLOR) {
        if (dir == direction) {
            return color;
        }
    }
    // A direction without a colour in the table stands for itself, so the lookups built from it
    // simply use its own name.
    return direction;
}

// Shared by cut_note_atlas and check_note_atlas, so both word the same fault alike.
void missing_note_frame(FaultSink& sink, const std::string& source, std::string_view name,
                        std::string_view direction) {
    sink.report(Severity::error, FaultPlace{}, source + ": ",
                "frame " + in_quotes(name) + " is missing (needed by the " + in_quotes(direction) +
                    " receptor)");
}

std::string_view state_frame_base(std::string_view state) {
    for (const auto& [name, mapped] : FNF_ANIM_MAP) {
        if (name == state) {
            return mapped;
        }
    }
    // A state the table does not list is taken to be the base of its own frame names.
    return state;
}

std::string frame_name(std::string_view base, int index) {
    std::string digits = std::to_string(index);
    // Pads to at least four digits: index 7 gives 0007, while 12345 keeps all five. The names must
    // match the atlas exactly, as they are map keys.
    if (digits.size() < 4) {
        digits.insert(0, 4 - digits.size(), '0');
    }
    return std::string(base) + digits;
}

}  // namespace

const DirectionFrames* NoteAtlasFrames::find(std::string_view direction) const {
    for (const DirectionFrames& entry : directions) {
        if (entry.direction == direction) {
            return &entry;
        }
    }
    return nullptr;
}

// For callers that cannot go on without the direction; find() gives null instead.
const DirectionFrames& NoteAtlasFrames::at(std::string_view direction) const {
    if (const DirectionFrames* entry = find(direction)) {
        return *entry;
    }
    throw Error("note atlas frame set has no entry for the direction " + in_quotes(direction));
}

NoteAtlasFrames cut_note_atlas(const SDL_Surface& atlas, std::string_view xml_text,
                               const std::string& source, double scale) {
    NoteAtlasFrames set;
    // Everything is cut before the directions are filled, because the entries below only share
    // images from this map.
    set.raw =
        cut_atlas(atlas, xml_text, source, scale, Turning::ignore_rotated, ScaleBase::attributes);
    for (const SpriteKeys& keys : DEFAULT_SPRITE_KEYS) {
        DirectionFrames entry;
        entry.direction = std::string(keys.direction);
        // The throwing sink ends the load on a missing frame, so the return is reached only with
        // an image.
        const auto required = [&](std::string_view name) {
            SharedImage image = find_frame(set.raw, name);
            if (!image) {
                ThrowingSink sink;
                missing_note_frame(sink, source, name, keys.direction);
            }
            return image;
        };
        entry.idle = required(keys.idle);
        entry.flash = required(keys.flash);
        entry.hold = required(keys.hold);
        const std::string color(color_of(keys.direction));
        // The two hold parts are optional: a missing one stays null without a fault, so users of
        // the entry must test for it.
        entry.hold_piece = find_frame(set.raw, color + " hold piece instance 10000");
        entry.hold_end = find_frame(set.raw, color + " hold end instance 10000");
        set.directions.push_back(std::move(entry));
    }
    return set;
}

RawFrameMap cut_character_atlas(const SDL_Surface& atlas, std::string_view xml_text,
                                const std::string& source, double scale) {
    return cut_atlas(atlas, xml_text, source, scale, Turning::honour_rotated,
                     ScaleBase::current_size);
}

NoteAtlasFrames load_sprites_from_xml(const std::filesystem::path& image_path,
                                      const std::filesystem::path& xml_path, double scale) {
    // The surface is used without a test, so this relies on load_image throwing when it fails. The
    // same holds for the character loader below.
    const SurfacePtr atlas = load_image(image_path, Alpha::per_pixel);
    return cut_note_atlas(*atlas, read_text_file(xml_path), path_text(xml_path), scale);
}

RawFrameMap load_character_sprites_from_xml(const std::filesystem::path& image_path,
                                            const std::filesystem::path& xml_path, double scale) {
    const SurfacePtr atlas = load_image(image_path, Alpha::per_pixel);
    return cut_character_atlas(*atlas, read_text_file(xml_path), path_text(xml_path), scale);
}

AnimationMap load_character_frames(std::string_view /*label*/, const RawFrameMap& frames,
                                   std::span<const std::string_view> states) {
    AnimationMap animations;
    for (const std::string_view state : states) {
        // Only the lookup uses the base. The result is filed under the state asked for, and two
        // states with the same base share their images.
        const std::string_view base = state_frame_base(state);
        FrameList list;
        // A sequence ends at its first gap: frames numbered after it are not used.
        for (int index = 0;; ++index) {
            // With frames 0000, 0001 and 0003 present, the list holds two images and 0003 stays
            // unused.
            SharedImage image = find_frame(frames, frame_name(base, index));
            if (!image) {
                break;
            }
            list.push_back(std::move(image));
        }
        // Without this test a state with no frames would be found with an empty list instead of
        // giving null.
        if (!list.empty()) {
            animations.states.emplace_back(std::string(state), std::move(list));
        }
    }
    return animations;
}

namespace {

// The names the SubTextures give, sorted, whether or not the rest of the
// element reads well (its fault is told once, not again as a missing frame);
// nothing when the list cannot be read at all.
std::optional<std::vector<std::string>> checked_frame_names(std::string_view xml_text,
                                                            const std::string& source, int atlas_w,
                                                            int atlas_h, FaultSink& sink) {
    std::vector<std::string> names;
    if (!walk_frame_list(xml_text, source, atlas_w, atlas_h, sink,
                         [&](const pugi::xml_node& node, const FrameRect*, const FrameWhere&) {
                             // The name is taken without looking at the rectangle, which is null
                             // for a faulty element.
                             if (const pugi::xml_attribute name = node.attribute("name")) {
                                 names.emplace_back(name.value());
                             }
                         })) {
        return std::nullopt;
    }
    // has_name searches by halves and needs this order. Repeated names do no harm there.
    std::sort(names.begin(), names.end());
    return names;
}

bool has_name(const std::vector<std::string>& sorted, std::string_view name) {
    return std::binary_search(sorted.begin(), sorted.end(), name);
}

}  // namespace

void check_note_atlas(std::string_view xml_text, const std::string& source, int atlas_w,
                      int atlas_h, FaultSink& sink) {
    const auto names = checked_frame_names(xml_text, source, atlas_w, atlas_h, sink);
    // The unreadable list has been reported already; going on would add a missing-frame fault for
    // every receptor.
    if (!names) {
        return;
    }
    for (const SpriteKeys& keys : DEFAULT_SPRITE_KEYS) {
        // The same three frames that cut_note_atlas requires, so the two must change together. The
        // hold piece and hold end are left out because loading accepts their absence.
        for (const std::string_view name : {keys.idle, keys.flash, keys.hold}) {
            if (!has_name(*names, name)) {
                missing_note_frame(sink, source, name, keys.direction);
            }
        }
    }
}

void check_character_atlas(std::string_view xml_text, const std::string& source, int atlas_w,
                           int atlas_h, FaultSink& sink) {
    const auto names = checked_frame_names(xml_text, source, atlas_w, atlas_h, sink);
    if (!names) {
        return;
    }
    for (const std::string_view state : DEFAULT_ANIMATION_STATES) {
        // The first frame alone decides: load_character_frames stops at the first gap, so without
        // 0000 the state gets no entry, whatever later frames exist.
        const std::string first = frame_name(state_frame_base(state), 0);
        if (!has_name(*names, first)) {
            // A warning and not an error, since loading carries on and just leaves the state out.
            sink.report(Severity::warning, FaultPlace{}, source + ": ",
                        "frame " + in_quotes(first) + " is missing: the singer has no " +
                            in_quotes(state) + " animation");
        }
    }
}

}  // namespace pelmarino
