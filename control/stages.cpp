// The checks before the work, the name question and the window title, shared by
// the conversion and the benchmark that times its stages.

#include "control/stages.hpp"

#include "control/console.hpp"
#include "control/failure.hpp"
#include "trackfile/trackfile.hpp"

namespace {

constexpr const char* kNamePrompt = "Name of track (8 char max) : ";
constexpr std::size_t kTrackNameLimit = 8;

} // namespace

void CheckPictureCanBeConverted(ByteFile& picture, PictureFormat& format) {
    std::string problem;
    if (!CheckPicture(picture, format, problem)) {
        RefuseInput(problem);
    }
    // More than two colours draws only a warning, and the conversion goes on; a failed check above
    // is a refusal instead.
    if (format.coloursInUse > 2) {
        ReportLine("\"" + picture.shownName +
                   "\" uses more than two colours: only the colour of its bottom-left pixel "
                   "becomes the track's marked colour, every other colour is cleared");
    }
}

std::string AskTrackName() {
    // The cut counts bytes from the front, so "Speedway99" becomes "Speedway"; a shorter or empty
    // answer is kept whole.
    return AskText(kNamePrompt).substr(0, kTrackNameLimit);
}

std::string WindowTitle(const std::string& picturePath) {
    const std::size_t slash = picturePath.find_last_of('/');
    // "maps/oval.png" gives "vt_conv: oval.png"; a path without a slash is used as it is, since
    // npos must not enter the sum.
    return "vt_conv: " + (slash == std::string::npos ? picturePath : picturePath.substr(slash + 1));
}

void CheckTrackCanBeStored(std::int32_t width, std::int32_t height) {
    std::string problem;
    if (!CheckTrackFits(width, height, problem)) {
        RefuseInput(problem);
    }
}
