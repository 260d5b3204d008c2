// Placeholder of the transport until the playback coordinator lands: records each call.
#include "state/AppState.h"

namespace tarvello {

namespace {
// Gives the spelling a recorded call uses for a flag, so that the entries read like source code.
const char* text(bool value) {
    return value ? "true" : "false";
}
}  // namespace

void AppState::nextItem(bool wrap, bool skipChildren, bool automatic) {
    // The first piece is made a std::string because two character pointers cannot be joined with
    // +. With wrap true and the other two false the entry is "nextItem(true, false, false)".
    placeholderCalls.push_back(std::string("nextItem(") + text(wrap) + ", " + text(skipChildren) + ", " +
                               text(automatic) + ")");
}

void AppState::previousItem(bool skipChildren) {
    placeholderCalls.push_back(std::string("previousItem(") + text(skipChildren) + ")");
}

void AppState::togglePlayPause() {
    placeholderCalls.push_back("togglePlayPause()");
}

void AppState::pausePlayback(bool force) {
    placeholderCalls.push_back(std::string("pausePlayback(") + text(force) + ")");
}

void AppState::resumePlayback() {
    placeholderCalls.push_back("resumePlayback()");
}

}  // namespace tarvello
