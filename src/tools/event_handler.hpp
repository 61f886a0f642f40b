// Timed chart events: each entry of the chart's event list fires once, in
// timestamp order, when the song time reaches it, and turns its chart events
// into calls on the stage.
//
// What it accepts: an event list (absent or null counts as empty) of entries
// [timestamp, [event, ...]] with a number as timestamp; a chart event is
// [type, first parameter, second parameter] with these types:
// - "Change Scroll Speed": speed as a number or a decimal text ("1.5", " 2 ");
//   side as a number (truncated toward zero) or a text of decimal digits with
//   an optional sign; an empty side (empty text, null, false, 0) means every side.
// - "vid": the path of a video; empty means the default video
//   (content::kDefaultVideoPath).
// - any other type: logged only.
// What it rejects with an Error: a list that is not a list, or an entry without
// a number first (when built); an entry of other than two elements, a chart
// event that is not a non-empty list, and parameters missing or of the wrong
// kind (when the entry comes due).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/fault_sink.hpp"

namespace pelmarino {

using ordered_json = nlohmann::ordered_json;

// The two things a timed event can ask of the stage.
class StageActions {
  public:
    virtual ~StageActions() = default;
    // `lane` indexes the stage's sides; absent means every side.
    virtual void set_scroll_speed(double speed, std::optional<std::int64_t> lane) = 0;
    virtual void play_video(const std::string& path) = 0;

  protected:
    StageActions() = default;
    StageActions(const StageActions&) = default;
    StageActions& operator=(const StageActions&) = default;
};

class EventHandler {
  public:
    // `conductor` is not owned and may be null (events then only log).
    // `source` names the chart in error messages.
    explicit EventHandler(const std::optional<ordered_json>& events,
                          StageActions* conductor = nullptr, std::string source = "chart");

    // Fires every entry whose timestamp is not later than `song_time`.
    void update(std::int64_t song_time);
    // Performs one chart event; `timestamp` only locates errors.
    void handle_event(const ordered_json& event, double timestamp);
    // Every entry fires again as the song time passes it.
    void reset() { event_index_ = 0; }
    // The entries before `song_time` will never fire: a song started part-way in.
    void pass_over(std::int64_t song_time);

    // Entries sorted by timestamp, equal timestamps in chart order.
    const std::vector<ordered_json>& events() const { return events_; }
    std::size_t event_index() const { return event_index_; }
    StageActions* conductor() const { return conductor_; }

  private:
    std::vector<ordered_json> events_;
    std::vector<double> timestamps_;
    std::size_t event_index_ = 0;
    StageActions* conductor_;
    std::string source_;
};

// One chart event as the stage performs it.
struct ChartEvent {
    enum class Kind { scroll_speed, video, other };
    Kind kind = Kind::other;
    double speed = 0.0;                // scroll_speed
    std::optional<std::int64_t> lane;  // scroll_speed; absent means every side
    std::string video_path;            // video
};

// The rules of the event list, shared by the stage (which stops at the first
// fault, entry by entry as they come due) and the content checker (which
// reads them all at once). Each tells `sink` of a fault and gives nothing.
//
// The timestamp that entry `index` must start with.
std::optional<double> entry_timestamp(const ordered_json& entry, std::size_t index,
                                      const std::string& source, FaultSink& sink);
// The chart events of an entry: [timestamp, [event, ...]].
const ordered_json* entry_events(const ordered_json& entry, double timestamp,
                                 const std::string& source, FaultSink& sink);
// One chart event; `timestamp` only locates faults.
std::optional<ChartEvent> read_chart_event(const ordered_json& event, double timestamp,
                                           const std::string& source, FaultSink& sink);
// The whole list (null counts as empty): every fault to `sink`, every event
// that reads well to `on_event` with the value it was read from.
void check_chart_events(
    const ordered_json& events, const std::string& source, FaultSink& sink,
    const std::function<void(const ChartEvent&, const ordered_json&)>& on_event);

// Whether a parameter counts as empty: empty text, null, false or the number 0.
bool is_empty_parameter(const ordered_json& value);

// A number, or a decimal text with blanks around it; nothing otherwise.
std::optional<double> parse_event_speed(const ordered_json& value);

// A number truncated toward zero, or a text of decimal digits with an optional
// sign and blanks around it; nothing otherwise (a text such as "1.5" included).
std::optional<std::int64_t> parse_event_side(const ordered_json& value);

// A value written as a bracketed list the way the log shows chart events:
// texts in single quotes (double quotes when the text holds a single quote and
// no double one), numbers as read, True, False and None.
std::string format_event_value(const ordered_json& value);

}  // namespace pelmarino
