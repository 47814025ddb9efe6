// SPDX-License-Identifier: GPL-2.0-or-later
// The last placement, read from the track a run would replace.

#include "control/last_placement.hpp"

#include "base/file_system.hpp"
#include "base/track_layout.hpp"
#include "inspect/inspect.hpp"

#include <vector>

bool ReadLastPlacement(const std::string& trackPath, std::int32_t width, std::int32_t height,
                       PlacementGuide& guide) {
    // Only a regular file is opened: opening a FIFO would wait for a writer.
    FileKind kind = FileKind::Other;
    if (KindAtPath(trackPath, kind) != 0 || kind != FileKind::Regular) {
        return false;
    }
    std::vector<std::uint8_t> bytes;
    std::string problem;
    int sysError = 0;
    if (!ReadTrackFile(trackPath, bytes, problem, sysError)) {
        return false;
    }
    // The guide takes nothing from the texts: a name with a folder, as typed, is no fault here.
    const TrackReport last = InspectTrack(bytes, width);
    if (FirstFailureBesideTexts(last) != nullptr || last.height != height ||
        last.widthBytes != width / kPixelsPerWidthByte) {
        return false;
    }
    guide.segments = last.segments;
    guide.start = StartPoint{static_cast<std::int16_t>(StartPixels(last.startX)),
                             static_cast<std::int16_t>(StartPixels(last.startY))};
    return true;
}
