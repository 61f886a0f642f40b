#include "gui/settings_screen.hpp"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace pelmarino::gui {

namespace {

constexpr int kColumnRows = 9;
constexpr int kLeftX = 40;
constexpr int kRightX = 660;
constexpr int kRowWidth = 580;
constexpr int kTopY = 90;
constexpr int kRowPitch = 56;
constexpr int kRowHeight = 46;
constexpr int kActionY = 600;
constexpr int kActionHeight = 50;
constexpr int kSlotWidth = 150;   // each of a bind row's two slots, at the right end
constexpr int kArrowWidth = 40;   // the < and > of a value row
constexpr int kValueWidth = 150;  // between them

bool is_key_row(int row) {
    return row >= static_cast<int>(SettingsRow::keys_left) &&
           row <= static_cast<int>(SettingsRow::keys_right);
}
bool is_pad_row(int row) {
    return row >= static_cast<int>(SettingsRow::pad_left) &&
           row <= static_cast<int>(SettingsRow::pad_right);
}
bool is_bind_row(int row) {
    return is_key_row(row) || is_pad_row(row);
}
std::size_t lane_of(int row) {
    return static_cast<std::size_t>(is_key_row(row)
                                        ? row - static_cast<int>(SettingsRow::keys_left)
                                        : row - static_cast<int>(SettingsRow::pad_left));
}
bool is_value_row(int row) {
    return row >= static_cast<int>(SettingsRow::volume_master) &&
           row <= static_cast<int>(SettingsRow::visual_offset);
}

int* volume_of(settings::Volume& volume, int row) {
    switch (static_cast<SettingsRow>(row)) {
        case SettingsRow::volume_master:
            return &volume.master;
        case SettingsRow::volume_music:
            return &volume.music;
        case SettingsRow::volume_instrumental:
            return &volume.instrumental;
        case SettingsRow::volume_voices:
            return &volume.voices;
        default:
            return nullptr;
    }
}

// The next typing speed of the list above (direction 1) or below (-1) `speed`.
double next_typing_speed(double speed, int direction) {
    if (direction > 0) {
        for (const double candidate : kTypingSpeeds) {
            if (candidate > speed + 1e-9) {
                return candidate;
            }
        }
        return speed;
    }
    for (auto it = kTypingSpeeds.rbegin(); it != kTypingSpeeds.rend(); ++it) {
        if (*it < speed - 1e-9) {
            return *it;
        }
    }
    return speed;
}

std::string number_text(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

std::string offset_text(int ms) {
    return (ms > 0 ? "+" : "") + std::to_string(ms) + " ms";
}

// Pad buttons as the keys they stand for outside binding.
SDL_Keycode key_for_button(SDL_GameControllerButton button) {
    switch (button) {
        case SDL_CONTROLLER_BUTTON_DPAD_UP:
            return SDLK_UP;
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
            return SDLK_DOWN;
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
            return SDLK_LEFT;
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
            return SDLK_RIGHT;
        case SDL_CONTROLLER_BUTTON_A:
        case SDL_CONTROLLER_BUTTON_START:
            return SDLK_RETURN;
        case SDL_CONTROLLER_BUTTON_B:
        case SDL_CONTROLLER_BUTTON_BACK:
            return SDLK_ESCAPE;
        default:
            return SDLK_UNKNOWN;
    }
}

bool inside(const Rect& box, int x, int y) {
    return x >= box.x && x < box.x + box.w && y >= box.y && y < box.y + box.h;
}

}  // namespace

Rect settings_slot_box(int row, int slot) {
    const Rect box = settings_row_box(row);
    const int right = box.x + box.w - 6;
    return {right - (2 - slot) * kSlotWidth, box.y + 5, kSlotWidth - 6, box.h - 10};
}

Rect settings_arrow_box(int row, int direction) {
    const Rect box = settings_row_box(row);
    const int right = box.x + box.w - 6;
    const int x = direction > 0 ? right - kArrowWidth : right - 2 * kArrowWidth - kValueWidth;
    return {x, box.y + 5, kArrowWidth, box.h - 10};
}

Rect settings_value_box(int row) {
    const Rect box = settings_row_box(row);
    const int right = box.x + box.w - 6;
    return {right - kArrowWidth - kValueWidth, box.y + 5, kValueWidth, box.h - 10};
}

Rect settings_row_box(int row) {
    if (row == static_cast<int>(SettingsRow::reset)) {
        return {kLeftX, kActionY, kRowWidth, kActionHeight};
    }
    if (row == static_cast<int>(SettingsRow::save)) {
        return {kRightX, kActionY, kRowWidth, kActionHeight};
    }
    const int x = row < kColumnRows ? kLeftX : kRightX;
    return {x, kTopY + kRowPitch * (row % kColumnRows), kRowWidth, kRowHeight};
}

SettingsScreen::SettingsScreen(settings::Settings initial) : settings_(std::move(initial)) {}

std::string_view SettingsScreen::row_label(int row) {
    static constexpr std::array<std::string_view, kSettingsRowCount> kLabels = {
        "Calibrate",     "Left keys",     "Down keys",         "Up keys",
        "Right keys",    "Left pad",      "Down pad",          "Up pad",
        "Right pad",     "Master volume", "Music volume",      "Instrumental volume",
        "Voices volume", "Typing speed",  "Reduce flashing",   "Downscroll",
        "Audio offset",  "Visual offset", "Reset to defaults", "Save and leave",
    };
    return kLabels.at(static_cast<std::size_t>(row));
}

std::string SettingsScreen::row_value(int row) const {
    auto volume = settings_.volume;
    if (const int* level = volume_of(volume, row)) {
        return std::to_string(*level);
    }
    switch (static_cast<SettingsRow>(row)) {
        case SettingsRow::typing_speed:
            return settings_.typing_speed == 0 ? "whole page"
                                               : number_text(settings_.typing_speed) + "x";
        case SettingsRow::reduce_flashing:
            return settings_.reduce_flashing ? "On" : "Off";
        case SettingsRow::downscroll:
            return settings_.downscroll ? "On" : "Off";
        case SettingsRow::audio_offset:
            return offset_text(settings_.audio_offset_ms);
        case SettingsRow::visual_offset:
            return offset_text(settings_.visual_offset_ms);
        default:
            return {};
    }
}

std::array<std::string, 2> SettingsScreen::row_binds(int row) const {
    std::array<std::string, 2> slots;
    if (!is_bind_row(row)) {
        return slots;
    }
    const auto& binds = (is_key_row(row) ? settings_.keys : settings_.pad)[lane_of(row)];
    for (std::size_t i = 0; i < binds.size() && i < slots.size(); ++i) {
        slots[i] = binds[i];
    }
    return slots;
}

void SettingsScreen::set_offsets(int audio_offset_ms, int visual_offset_ms) {
    settings_.audio_offset_ms = audio_offset_ms;
    settings_.visual_offset_ms = visual_offset_ms;
    changed();
}

SettingsScreen::Outcome SettingsScreen::handle(const Event& event) {
    switch (event.type) {
        case Event::Type::quit:
            return Outcome::leave;
        case Event::Type::key_down:
            if (binding_) {
                if (!event.repeat) {
                    bind_key(event.key);
                }
                return Outcome::stay;
            }
            return press(event.key, event.repeat);
        case Event::Type::pad_down:
            if (binding_) {
                bind_button(event.button);
                return Outcome::stay;
            }
            return press(key_for_button(event.button), false);
        case Event::Type::mouse_motion:
            if (!binding_) {
                for (int row = 0; row < kSettingsRowCount; ++row) {
                    if (inside(settings_row_box(row), event.x, event.y)) {
                        select(row);
                    }
                }
            }
            return Outcome::stay;
        case Event::Type::mouse_down:
            if (binding_) {
                end_binding();  // a pointer cannot give a key: it cancels
                return Outcome::stay;
            }
            return event.mouse_button == SDL_BUTTON_LEFT ? click(event.x, event.y) : Outcome::stay;
        default:
            return Outcome::stay;
    }
}

SettingsScreen::Outcome SettingsScreen::press(SDL_Keycode key, bool repeat) {
    switch (key) {
        case SDLK_UP:
            move_selection(-1);
            return Outcome::stay;
        case SDLK_DOWN:
            move_selection(1);
            return Outcome::stay;
        case SDLK_LEFT:
            step(-1);
            return Outcome::stay;
        case SDLK_RIGHT:
            step(1);
            return Outcome::stay;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            return repeat ? Outcome::stay : activate();
        case SDLK_ESCAPE:
            return repeat ? Outcome::stay : Outcome::leave;
        default:
            return Outcome::stay;
    }
}

void SettingsScreen::move_selection(int delta) {
    select((selected_ + delta + kSettingsRowCount) % kSettingsRowCount);
}

void SettingsScreen::select(int row) {
    if (row == selected_) {
        return;
    }
    selected_ = row;
    slot_ = 0;
    notice_.clear();
    changed();
}

SettingsScreen::Outcome SettingsScreen::activate() {
    const int row = selected_;
    if (is_bind_row(row)) {
        binding_ = true;
        notice_.clear();
        changed();
        return Outcome::stay;
    }
    switch (static_cast<SettingsRow>(row)) {
        case SettingsRow::calibrate:
            return Outcome::calibrate;
        case SettingsRow::reduce_flashing:
        case SettingsRow::downscroll:
            step(1);
            return Outcome::stay;
        case SettingsRow::reset: {
            settings::Settings defaults;
            defaults.unknown = settings_.unknown;
            settings_ = std::move(defaults);
            notice_ = "Defaults restored; \"Save and leave\" keeps them";
            changed();
            return Outcome::stay;
        }
        case SettingsRow::save:
            return Outcome::save_and_leave;
        default:
            return Outcome::stay;
    }
}

void SettingsScreen::step(int direction) {
    const int row = selected_;
    if (is_bind_row(row)) {
        const int slot = direction < 0 ? 0 : 1;
        if (slot != slot_) {
            slot_ = slot;
            changed();
        }
        return;
    }
    if (int* level = volume_of(settings_.volume, row)) {
        *level = std::clamp(*level + direction * kVolumeStep, 0, 100);
    } else {
        switch (static_cast<SettingsRow>(row)) {
            case SettingsRow::typing_speed:
                settings_.typing_speed = next_typing_speed(settings_.typing_speed, direction);
                break;
            case SettingsRow::reduce_flashing:
                settings_.reduce_flashing = !settings_.reduce_flashing;
                break;
            case SettingsRow::downscroll:
                settings_.downscroll = !settings_.downscroll;
                break;
            case SettingsRow::audio_offset:
                settings_.audio_offset_ms =
                    std::clamp(settings_.audio_offset_ms + direction * kOffsetStepMs,
                               -settings::kMaxOffsetMs, settings::kMaxOffsetMs);
                break;
            case SettingsRow::visual_offset:
                settings_.visual_offset_ms =
                    std::clamp(settings_.visual_offset_ms + direction * kOffsetStepMs,
                               -settings::kMaxOffsetMs, settings::kMaxOffsetMs);
                break;
            default:
                return;
        }
    }
    notice_.clear();
    changed();
}

void SettingsScreen::end_binding(std::string notice) {
    binding_ = false;
    notice_ = std::move(notice);
    changed();
}

void SettingsScreen::clear_slot() {
    auto& binds = (is_key_row(selected_) ? settings_.keys : settings_.pad)[lane_of(selected_)];
    if (static_cast<std::size_t>(slot_) < binds.size()) {
        binds.erase(binds.begin() + slot_);
    }
    end_binding();
}

void SettingsScreen::bind_key(SDL_Keycode key) {
    if (key == SDLK_ESCAPE) {
        end_binding();
        return;
    }
    if (key == SDLK_DELETE) {
        clear_slot();
        return;
    }
    if (!is_key_row(selected_)) {
        return;  // a pad row waits for a button
    }
    const char* name = SDL_GetKeyName(key);
    if (key == SDLK_UNKNOWN || name == nullptr || *name == '\0') {
        notice_ = "That key has no name and cannot be bound";
        changed();
        return;
    }
    if (key == SDLK_F11) {
        notice_ = "F11 switches full screen and cannot be bound";
        changed();
        return;
    }
    place_bind(settings_.keys, SettingsRow::keys_left, name, [key](const std::string& bound) {
        return SDL_GetKeyFromName(bound.c_str()) == key;
    });
}

void SettingsScreen::bind_button(SDL_GameControllerButton button) {
    if (button == SDL_CONTROLLER_BUTTON_BACK) {
        end_binding();
        return;
    }
    if (!is_pad_row(selected_)) {
        if (button == SDL_CONTROLLER_BUTTON_B) {
            end_binding();  // a pad cannot give a key: b cancels as it does elsewhere
        }
        return;
    }
    const char* name = SDL_GameControllerGetStringForButton(button);
    if (name == nullptr || button == SDL_CONTROLLER_BUTTON_GUIDE) {
        notice_ = "That button cannot be bound";
        changed();
        return;
    }
    place_bind(settings_.pad, SettingsRow::pad_left, name, [button](const std::string& bound) {
        return SDL_GameControllerGetButtonFromString(bound.c_str()) == button;
    });
}

void SettingsScreen::place_bind(settings::LaneBinds& table, SettingsRow first_row,
                                const std::string& name,
                                const std::function<bool(const std::string&)>& same) {
    const std::size_t lane = lane_of(selected_);
    for (std::size_t other = 0; other < table.size(); ++other) {
        const auto& binds = table[other];
        for (std::size_t slot = 0; slot < binds.size(); ++slot) {
            if (other == lane && slot == static_cast<std::size_t>(slot_)) {
                continue;
            }
            if (same(binds[slot])) {
                notice_ =
                    name + " is already bound to " +
                    std::string(row_label(static_cast<int>(first_row) + static_cast<int>(other)));
                changed();
                return;
            }
        }
    }
    auto& binds = table[lane];
    if (static_cast<std::size_t>(slot_) < binds.size()) {
        binds[static_cast<std::size_t>(slot_)] = name;
    } else {
        binds.push_back(name);
    }
    end_binding();
}

SettingsScreen::Outcome SettingsScreen::click(int x, int y) {
    for (int row = 0; row < kSettingsRowCount; ++row) {
        if (!inside(settings_row_box(row), x, y)) {
            continue;
        }
        select(row);
        if (is_bind_row(row)) {
            for (int slot = 0; slot < 2; ++slot) {
                if (inside(settings_slot_box(row, slot), x, y)) {
                    slot_ = slot;
                    return activate();
                }
            }
            return Outcome::stay;
        }
        if (is_value_row(row)) {
            if (inside(settings_arrow_box(row, -1), x, y)) {
                step(-1);
            } else if (inside(settings_arrow_box(row, 1), x, y)) {
                step(1);
            } else if (inside(settings_value_box(row), x, y) &&
                       (static_cast<SettingsRow>(row) == SettingsRow::reduce_flashing ||
                        static_cast<SettingsRow>(row) == SettingsRow::downscroll)) {
                step(1);
            }
            return Outcome::stay;
        }
        return activate();
    }
    return Outcome::stay;
}

}  // namespace pelmarino::gui
