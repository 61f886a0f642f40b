#include "conductor/stage_test.hpp"
#include "discord/ipc_presence.hpp"
#include "gui/game.hpp"
#include "platform/platform.hpp"

namespace {

int run() {
    pelmarino::Platform platform;
    pelmarino::RealClock clock;
    pelmarino::SdlEventSource events;
    pelmarino::Audio audio;
    pelmarino::discord::IpcPresence presence;
    pelmarino::StageTestContext context{clock, events, audio, presence};
    return pelmarino::run_stage_test(context);
}

}  // namespace

int main() {
    return pelmarino::gui::guarded_main(&run);
}
