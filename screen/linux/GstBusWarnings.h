// Warnings that the player's pipeline posts on its bus: their text for the console, and whether they
// come from the part that reads or draws the captions.
#pragma once

#include <string>

typedef struct _GstMessage GstMessage;

namespace tarvello {

struct GstWarningText {
    std::string source;  // the name of the element that posted it
    std::string text;    // its message, with the detail of its debug text when there is one
};

GstWarningText describeWarning(GstMessage* warning);

// True for a message from the captions branch of playbin: the source that reads `captionsUri` (and what it
// holds: parser, decoder) or the overlay that draws the captions onto the video.
bool comesFromCaptions(GstMessage* message, const std::string& captionsUri);

}  // namespace tarvello
