/*
 * Runs a row of key receptors, in which the handler owns one arrow per visible direction and each
 * arrow owns its splash. A press or release is routed by direction to its arrow and changes that
 * arrow's state at once. Update then runs the flash and splash timers down, and draw only reads
 * what they left. Positions travel the same way: a new base or spacing makes the handler compute
 * every arrow's centre again, and the arrow hands its centre on to its splash.
 */
#include "tools/arrow_handler.hpp"

#include "core/error.hpp"
#include "platform/image.hpp"
#include "core/numeric.hpp"

#include <algorithm>

namespace pelmarino {

namespace {

// blit takes a top-left corner, so half the image's size is taken off the centre. An odd size
// rounds down: an image 101 wide centred on 640 starts at 590.
void blit_centred(SDL_Surface& screen, const SDL_Surface& image, Point centre) {
    blit(screen, image, centre.x - static_cast<int>(floor_div(image.w, 2)),
         centre.y - static_cast<int>(floor_div(image.h, 2)));
}

}  // namespace

// --- Splash -----------------------------------------------------------------

Splash::Splash(Point position, int radius, std::int64_t duration)
    : position_(position), radius_(radius), duration_(duration) {
    _generate_surface();
}

// The square is just large enough for the circle: radius 50 gives 100 by 100 pixels with the
// centre at (50, 50). The radius never changes after construction, so drawing it once is enough.
void Splash::_generate_surface() {
    surface_ = make_surface(2 * radius_, 2 * radius_);
    // Written, not blended: the circle's pixels carry alpha 180 exactly.
    fill_circle(*surface_, radius_, radius_, radius_, {255, 255, 255, 180});
}

void Splash::start() {
    timer_ = duration_;
    active_ = true;
}

void Splash::update(std::int64_t dt) {
    if (!active_) {
        return;
    }
    // The timer may end below zero; clearing active_ is what stops the drawing. With updates of 16
    // ms, a fade of 200 ms ends on the thirteenth.
    timer_ -= dt;
    if (timer_ <= 0) {
        active_ = false;
    }
}

int Splash::fade() const {
    // A zero-length fade has nothing left to show.
    if (duration_ <= 0) {
        return 0;
    }
    // With 50 of 200 ms left the fraction is 0.25, so 63.75 goes into to_channel.
    const double fraction = static_cast<double>(timer_) / static_cast<double>(duration_);
    return to_channel(255.0 * fraction);
}

void Splash::draw(SDL_Surface& screen) const {
    if (!active_) {
        return;
    }
    // Fading surface_ itself would compound from frame to frame and leave a dimmed circle for the
    // next start.
    SurfacePtr faded = copy_surface(*surface_);
    multiply_alpha(*faded, static_cast<std::uint8_t>(fade()));
    blit_centred(screen, *faded, position_);
}

// --- Arrow ------------------------------------------------------------------

Arrow::Arrow(SharedImage idle, SharedImage hold, SharedImage flash, Point position)
    : idle_(std::move(idle)),
      hold_(std::move(hold)),
      flash_(std::move(flash)),
      base_position_(position),
      position_(position),
      splash_(position) {
    // The members are tested because the parameters have already been moved from. current_image
    // dereferences all three without a check, so none may be null after this point.
    if (!idle_ || !hold_ || !flash_) {
        throw Error("receptor needs its idle, hold and flash images");
    }
}

// Each press starts the flash again at its full length, with or without a note. note_active_ is
// kept for later, when it decides which image the held receptor shows. A sick judgement without a
// note does not splash.
void Arrow::press(bool with_note, std::optional<Judgement> judgement) {
    note_active_ = with_note;
    held_ = true;
    state_ = ArrowState::flash;
    anim_timer_ = kFlashMs;
    if (with_note && judgement == Judgement::sick) {
        splash_.start();
    }
}

// Cuts a running flash short, while a splash goes on fading. anim_timer_ can stay as it is, since
// update reads it only during a flash and press sets it again.
void Arrow::release() {
    held_ = false;
    note_active_ = false;
    state_ = ArrowState::idle;
}

void Arrow::update(std::int64_t dt) {
    if (state_ == ArrowState::flash) {
        anim_timer_ -= dt;
        if (anim_timer_ <= 0) {
            state_ = held_ ? ArrowState::hold : ArrowState::idle;
        }
    }
    splash_.update(dt);
}

const SDL_Surface& Arrow::current_image() const {
    switch (state_) {
        case ArrowState::flash:
            return *flash_;
        case ArrowState::hold:
            // A held note keeps showing the note image for as long as the key is down.
            return note_active_ ? *flash_ : *hold_;
        case ArrowState::idle:
            break;
    }
    return *idle_;
}

void Arrow::draw(SDL_Surface& screen) const {
    blit_centred(screen, current_image(), position_);
    splash_.draw(screen);
}

// The splash keeps its own copy of the position, so it has to be told too, or it would fade at the
// old place.
void Arrow::set_position(Point position) {
    base_position_ = position;
    position_ = position;
    splash_.set_position(position);
}

// --- ArrowHandler -----------------------------------------------------------

ArrowHandler::ArrowHandler(const NoteAtlasFrames* arrow_frames, Point position, int spacing,
                           std::vector<Direction> directions, const RawFrameMap* frames)
    : directions_(std::move(directions)), base_position_(position), spacing_(spacing) {
    // One source is enough. If both are given, arrow_frames is used and frames is not read.
    if (arrow_frames == nullptr && frames == nullptr) {
        throw Error("frames must be provided when arrow_frames is null");
    }
    // Walking DIRECTIONS instead of the caller's list fixes the order of the row and drops
    // duplicates: right, left, left gives two receptors, left then right. directions_ itself keeps
    // the list as it was given.
    for (const Direction visible : DIRECTIONS) {
        if (std::find(directions_.begin(), directions_.end(), visible) == directions_.end()) {
            continue;
        }
        // Names from here on: the atlas knows its frames by words.
        const SpriteKeys& keys = DEFAULT_SPRITE_KEYS[direction_index(visible)];
        const std::string direction(direction_name(visible));
        SharedImage idle, hold, flash;
        if (arrow_frames != nullptr) {
            const DirectionFrames* entry = arrow_frames->find(direction);
            if (entry == nullptr) {
                throw Error("note atlas frame set has no entry for the direction \"" + direction +
                            "\"");
            }
            const auto need = [&](const SharedImage& image, std::string_view key) {
                if (!image) {
                    throw Error("note atlas frame set has no \"" + std::string(key) +
                                "\" image for the direction \"" + direction + "\"");
                }
                return image;
            };
            idle = need(entry->idle, "idle");
            hold = need(entry->hold, "hold");
            flash = need(entry->flash, "flash");
        } else {
            // A name whose stored image is null counts as missing, just like a name that is not in
            // the map.
            const auto need = [&](std::string_view name) {
                const auto it = frames->find(name);
                if (it == frames->end() || !it->second) {
                    throw Error("frame \"" + std::string(name) + "\" is missing (needed by the \"" +
                                direction + "\" receptor)");
                }
                return it->second;
            };
            idle = need(keys.idle);
            hold = need(keys.hold);
            flash = need(keys.flash);
        }
        // Every arrow starts at the base position, because the row's width depends on how many
        // there are. _reposition spreads them once the loop is done.
        arrows_.emplace_back(
            visible, Arrow(std::move(idle), std::move(hold), std::move(flash), base_position_));
    }
    _reposition();
}

void ArrowHandler::_reposition() {
    if (arrows_.empty()) {
        return;
    }
    const std::int64_t count = static_cast<std::int64_t>(arrows_.size());
    // The width runs from the first centre to the last, so a lone receptor stands right on the
    // base position. Four with spacing 100 around x = 640 give a width of 300 and centres at 490,
    // 590, 690 and 790. The 64-bit type keeps the product from overflowing an int.
    const std::int64_t total_width = std::int64_t{spacing_} * (count - 1);
    const std::int64_t first_x = base_position_.x - floor_div(total_width, 2);
    for (std::int64_t i = 0; i < count; ++i) {
        const auto x = static_cast<int>(first_x + i * spacing_);
        arrows_[static_cast<std::size_t>(i)].second.set_position({x, base_position_.y});
    }
}

// The pointer leads into arrows_, which grows only in the constructor, so later presses and moves
// do not invalidate it.
Arrow* ArrowHandler::_find(Direction direction) {
    for (auto& [own, arrow] : arrows_) {
        if (own == direction) {
            return &arrow;
        }
    }
    return nullptr;
}

// The const is cast away only to share _find, which changes nothing; the caller gets a const
// pointer again.
const Arrow* ArrowHandler::arrow(Direction direction) const {
    return const_cast<ArrowHandler*>(this)->_find(direction);
}

void ArrowHandler::press(Direction direction, bool with_note, std::optional<Judgement> judgement) {
    if (Arrow* target = _find(direction)) {
        target->press(with_note, judgement);
    }
}

void ArrowHandler::release(Direction direction) {
    if (Arrow* target = _find(direction)) {
        target->release();
    }
}

// Released arrows are updated as well, since their splash may still be fading.
void ArrowHandler::update(std::int64_t dt) {
    for (auto& entry : arrows_) {
        entry.second.update(dt);
    }
}

void ArrowHandler::draw(SDL_Surface& screen) const {
    for (const auto& entry : arrows_) {
        entry.second.draw(screen);
    }
}

void ArrowHandler::set_spacing(int spacing) {
    spacing_ = spacing;
    _reposition();
}

void ArrowHandler::set_position(Point position) {
    base_position_ = position;
    _reposition();
}

}  // namespace pelmarino
