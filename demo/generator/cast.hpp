// The cast of the demo: one design per character, shared by the story sprites,
// the stage atlases and the title art, so every picture of a person agrees.
#pragma once

#include "figure.hpp"

namespace pelmarino::demo::cast {

// The player's singer: coral bob with a bun, teal jacket, microphone.
inline Design tamsorel() {
    Design d;
    d.skin = hex(0xffd2b0);
    d.hair = hex(0xff7a6b);
    d.outfit = hex(0x2fb3a6);
    d.accent = hex(0xffd45e);
    d.legs = hex(0x33406e);
    d.shoes = hex(0xff9fc0);
    d.eye = hex(0x3a5bb8);
    d.hair_style = Hair::bob_bun;
    d.mic = true;
    return d;
}

// The rival: tall, spiky plum hair, long purple coat, headphones.
inline Design grelwick() {
    Design d;
    d.skin = hex(0xf1c09a);
    d.hair = hex(0x5b3f8f);
    d.outfit = hex(0x7a4fb5);
    d.accent = hex(0x9fe3c4);
    d.legs = hex(0x2a2744);
    d.shoes = hex(0x3d3552);
    d.eye = hex(0x2f8f6a);
    d.hair_style = Hair::spiky;
    d.height = 1.18;
    d.long_coat = true;
    d.headphones = true;
    return d;
}

// The friend who shows the player around: lavender waves and a rose ribbon.
inline Design mirelle() {
    Design d;
    d.skin = hex(0xffe0c8);
    d.hair = hex(0xb49be6);
    d.outfit = hex(0x7cc6e8);
    d.accent = hex(0xfff4e0);
    d.legs = hex(0x4b6cb7);
    d.shoes = hex(0x6b3f8f);
    d.eye = hex(0x6b3f8f);
    d.hair_style = Hair::long_wavy;
    return d;
}

// The harbour master: captain's cap and a big ginger beard.
inline Design bodo() {
    Design d;
    d.skin = hex(0xe9b48f);
    d.hair = hex(0xd9823f);
    d.outfit = hex(0x26325e);
    d.accent = hex(0xfff4e0);
    d.legs = hex(0x1e2547);
    d.shoes = hex(0x3b2a22);
    d.eye = hex(0x3b2a22);
    d.hair_style = Hair::captain;
    d.beard = true;
    d.height = 0.95;
    return d;
}

// The stage test's pair: a ponytailed drummer and an old man in a straw hat.
inline Design brindle() {
    Design d;
    d.skin = hex(0xc98b62);
    d.hair = hex(0xff9d3d);
    d.outfit = hex(0xe2525c);
    d.accent = hex(0xfff4e0);
    d.legs = hex(0x3a3357);
    d.shoes = hex(0xffd45e);
    d.eye = hex(0x4a2c1a);
    d.hair_style = Hair::ponytail;
    d.mic = true;
    return d;
}

inline Design quillet() {
    Design d;
    d.skin = hex(0xf3c7a4);
    d.hair = hex(0xd8d3e8);
    d.outfit = hex(0x79c267);
    d.accent = hex(0xffd45e);
    d.legs = hex(0x5a4a3a);
    d.shoes = hex(0x3b2a22);
    d.eye = hex(0x2e2240);
    d.hair_style = Hair::straw_hat;
    d.beard = true;
    d.height = 0.9;
    return d;
}

// Sing poses, one per direction, in a few frames each.
enum class Move { idle, left, down, up, right };

inline Pose sing_pose(Move move, int frame, int frames) {
    Pose p;
    const double t = frames > 1 ? static_cast<double>(frame) / (frames - 1) : 0.0;
    // an overshoot that settles: strongest on the first frame
    const double hit = 1.0 - 0.35 * t;
    p.mouth = Mouth::sing;
    p.eyes = Eyes::open;
    p.brows = Brows::raised;
    switch (move) {
        case Move::idle: {
            const double phase = frame % 4 == 0 ? 0.0 : frame % 4 == 2 ? 1.0 : 0.5;
            p.bounce = 1.6 * phase;
            p.crouch = 0.08 * phase;
            p.left = {14 + 4 * phase, 30};
            p.right = {22 + 4 * phase, -118};
            p.head_tilt = -2 + 3 * phase;
            p.mouth = Mouth::smile;
            p.brows = Brows::neutral;
            break;
        }
        case Move::left:
            p.lean = -10 * hit;
            p.left = {95 - 15 * t, 5};
            p.right = {30, -105};
            p.head_tilt = -8 * hit;
            p.look_x = -1;
            p.leg_spread = 3;
            break;
        case Move::right:
            p.lean = 10 * hit;
            p.right = {128 - 18 * t, 8};
            p.left = {35, -110};
            p.head_tilt = 8 * hit;
            p.look_x = 1;
            p.leg_spread = 3;
            p.eyes = Eyes::wink;
            break;
        case Move::up:
            p.bounce = -5 * hit;
            p.left = {150 * hit, 10};
            p.right = {150 * hit, 25};
            p.head_tilt = 0;
            p.look_y = -1;
            p.eyes = Eyes::happy;
            p.mouth = Mouth::open;
            break;
        case Move::down:
            p.crouch = 0.9 * hit;
            p.left = {40, 60 * hit};
            p.right = {40, 70 * hit};
            p.look_y = 1;
            p.head_tilt = 4;
            p.eyes = Eyes::determined;
            p.brows = Brows::angry;
            p.leg_spread = 6 * hit;
            break;
    }
    return p;
}

}  // namespace pelmarino::demo::cast
