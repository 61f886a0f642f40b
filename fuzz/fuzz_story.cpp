// Any text given as the story script must load or fail with an Error, and
// every page must then be walked the way the story flow walks it (kind, keys,
// prompts stored as variables, text substitution, typing speed) without a
// crash, a hang or undefined behaviour.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "check/content_check.hpp"
#include "content/story_script.hpp"
#include "core/error.hpp"
#include "fuzz_check.hpp"
#include "rendering/text.hpp"

namespace {

using pelmarino::content::Json;

constexpr std::string_view kFile = "story.json";

// Some pages per input are plenty: each one costs little, and the fuzzer
// learns more from many short inputs than from long ones.
constexpr std::size_t kMaxPages = 64;

void walk_page(Json& story, std::size_t index, pelmarino::content::Variables& variables) {
    using namespace pelmarino::content;
    const std::string file(kFile);
    Json& page = page_at(story, index, file);
    (void)is_set(page, "glitch_menu_flash");
    (void)is_set(page, "flashed");
    (void)is_present(page, "position");
    switch (page_kind(page)) {
        case PageKind::game:
            (void)text_value(page, "song", "tutorial", index, file);
            break;
        case PageKind::input: {
            // The flow refuses "inputs" that is not an array before it reads a label.
            const Json& inputs = page.at("inputs");
            if (!inputs.is_array()) {
                break;
            }
            for (std::size_t i = 0; i < inputs.size(); ++i) {
                const std::string label = input_label(page, i, index, file);
                // What the player typed: the label itself, so that values can
                // hold tokens of other variables as a player's typing could.
                variables.store(label, label);
            }
            page["inputs_done"] = true;
            // A finished prompt must not be asked again.
            pelmarino::fuzz::check(page_kind(page) != PageKind::input);
            break;
        }
        case PageKind::dialogue:
            if (is_present(page, "background")) {
                (void)text_value(page, "background", "", index, file);
            }
            (void)text_value(page, "speaker", "", index, file);
            (void)variables.substitute_text(text_value(page, "text", "", index, file));
            if (is_present(page, "text_speed")) {
                (void)pelmarino::typing_speed_ms(page.at("text_speed"));
            }
            break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // The content checker reads the same text by the same rules, collecting.
    bool refused = false;
    try {
        (void)pelmarino::content::page_count(
            pelmarino::content::parse_story(text, std::string(kFile)), std::string(kFile));
    } catch (const pelmarino::Error&) {
        refused = true;
    }
    pelmarino::fuzz::check_findings(pelmarino::check::check_story_text(text), text, refused);
    try {
        Json story = pelmarino::content::parse_story(text, std::string(kFile));
        const std::size_t count = pelmarino::content::page_count(story, std::string(kFile));
        pelmarino::content::Variables variables;
        for (std::size_t index = 0; index < count && index < kMaxPages; ++index) {
            try {
                walk_page(story, index, variables);
            } catch (const pelmarino::Error& error) {
                pelmarino::fuzz::check_one_line(error);
                // A bad page ends the game; later pages are still worth a look here.
            }
        }
    } catch (const pelmarino::Error& error) {
        pelmarino::fuzz::check_one_line(error);
    }
    return 0;
}
