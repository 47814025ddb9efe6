// SPDX-License-Identifier: GPL-2.0-or-later
// The remaking line: vt_build's options for what a vt_conv run was given.

#include "control/remake_line.hpp"

#include "base/file_system.hpp"
#include "base/paths.hpp"
#include "picture/threshold.hpp"

// Cuts the path just before the file name and puts the builder's name there: tools/vt_conv gives
// tools/vt_build plus kProgramFileSuffix. That path is returned only when a regular file stands
// there.
std::string BuilderBeside(const std::string& programPath) {
    const std::string program = ProgramFile(programPath);
    const std::size_t folderEnd = NameStart(program);
    if (folderEnd == 0) {
        return "vt_build";
    }
    const std::string beside = program.substr(0, folderEnd) + "vt_build" + kProgramFileSuffix;
    FileKind kind = FileKind::Other;
    return KindAtPath(beside, kind) == 0 && kind == FileKind::Regular ? beside : "vt_build";
}

std::string RemakeLine(const RemakeCommand& c) {
    std::string segments;
    for (const Segment& s : c.segments) {
        // The slash goes before each segment but the first, so the list neither begins nor ends
        // with one: 1,2,3,4/5,6,7,8 and so on.
        segments += (segments.empty() ? "" : "/") + std::to_string(s.x1) + "," +
                    std::to_string(s.y1) + "," + std::to_string(s.x2) + "," + std::to_string(s.y2);
    }
    // The given flags choose between value and placeholder, not the values themselves: laps and
    // angle start at 0, which could not be told from an answer of 0.
    return "to make this track without clicking again: " + CommandWord(c.program) + " " +
           CommandWord(c.picture) +
           (c.threshold.has_value() ? " " + ThresholdOptionText(*c.threshold) : "") +
           (c.invert ? " --invert" : "") + " --name " + CommandWord(c.name) + " --segments " +
           segments + " --start " + std::to_string(c.start.x) + "," + std::to_string(c.start.y) +
           " --laps " + (c.lapsGiven ? std::to_string(c.laps) : "LAPS") + " --angle " +
           (c.angleGiven ? std::to_string(c.angle) : "DEGREES") + " --comment " +
           (c.commentGiven ? CommandWord(c.comment) : "COMMENT");
}
