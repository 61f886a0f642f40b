// Where content readers send the faults they find. The game's readers stop at
// the first error, with the one-line message the game has always given
// (ThrowingSink); the content checker collects every fault and its place and
// lets the reader go on past it. A reader written against a sink therefore
// holds the rule once for both.
#pragma once

#include "core/error.hpp"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace pelmarino {

enum class Severity { error, warning };

// The value or element at fault: a JSON value of the document being read, or
// a byte offset into the file's text (XML elements); neither when the fault is
// the whole file's.
struct FaultPlace {
    const nlohmann::ordered_json* value = nullptr;
    std::optional<std::size_t> offset;
};

class FaultSink {
  public:
    virtual ~FaultSink() = default;
    // `where` is the message's opening that names the file and the place in
    // words ("story.json: page 3: "), `cause` the rest. After an error the
    // reader skips what is at fault and goes on, unless the sink throws.
    virtual void report(Severity severity, const FaultPlace& place, std::string_view where,
                        std::string_view cause) = 0;

  protected:
    FaultSink() = default;
    FaultSink(const FaultSink&) = default;
    FaultSink& operator=(const FaultSink&) = default;
};

// The game's sink: throws Error(where + cause) at the first error; warnings
// are the checker's business and pass silently.
class ThrowingSink final : public FaultSink {
  public:
    void report(Severity severity, const FaultPlace&, std::string_view where,
                std::string_view cause) override {
        if (severity == Severity::error) {
            throw Error(std::string(where) + std::string(cause));
        }
    }
};

}  // namespace pelmarino
