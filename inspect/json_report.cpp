// SPDX-License-Identifier: GPL-2.0-or-later
// The report as one JSON object, for scripts.

#include "inspect/inspect.hpp"

#include "base/calculator_text.hpp"
#include "base/track_layout.hpp"

#include <nlohmann/json.hpp>

namespace {

// A file name need not be UTF-8: its bytes are kept in the hexadecimal form.
nlohmann::ordered_json FileOf(std::string_view fileName) {
    return {{"text", fileName}, {"hex", HexBytes(fileName)}};
}

// Texts are the calculator's characters in UTF-8, and the hexadecimal form
// keeps the file's codes exactly. Everything past ASCII is written as \uXXXX,
// so that no control or reordering character from the file reaches a
// terminal that shows the report.
std::string Dumped(const nlohmann::ordered_json& json) {
    return json.dump(2, ' ', true, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

} // namespace

std::string FormatJsonRefusal(std::string_view fileName, int status, const std::string& problem) {
    nlohmann::ordered_json checks = nlohmann::ordered_json::array();
    checks.push_back({{"field", "track file"},
                      {"offset", 0},
                      {"expected", "a TI-89/TI-92 link file that can be read, of at most " +
                                       std::to_string(kLargestInspectedFile) + " bytes"},
                      {"found", problem},
                      {"holds", false}});
    return Dumped(
        {{"file", FileOf(fileName)}, {"sound", false}, {"status", status}, {"checks", checks}});
}

std::string FormatJsonReport(const TrackReport& report, std::string_view fileName) {
    nlohmann::ordered_json segments = nlohmann::ordered_json::array();
    for (const Segment& s : report.segments) {
        segments.push_back({{"x1", s.x1}, {"y1", s.y1}, {"x2", s.x2}, {"y2", s.y2}});
    }
    nlohmann::ordered_json checks = nlohmann::ordered_json::array();
    for (const CheckResult& check : report.checks) {
        checks.push_back({{"field", check.field},
                          {"offset", check.offset},
                          {"expected", check.expected},
                          {"found", check.found},
                          {"holds", check.holds}});
    }
    const nlohmann::ordered_json json = {
        {"file", FileOf(fileName)},
        {"sound", report.failures.empty()},
        {"fileLength", report.fileLength},
        {"name", {{"text", CalculatorCodesAsUtf8(report.name)}, {"hex", HexBytes(report.name)}}},
        {"width", report.width},
        {"height", report.height},
        {"widthBytes", report.widthBytes},
        {"widthGiven", report.widthGiven},
        {"laps", report.laps},
        // Whole pixels, and the fixed-point values as stored (6 fraction bits).
        {"start",
         {{"x", StartPixels(report.startX)},
          {"y", StartPixels(report.startY)},
          {"storedX", report.startX},
          {"storedY", report.startY}}},
        {"angle", report.startAngle},
        {"segments", segments},
        {"comment",
         {{"text", CalculatorCodesAsUtf8(report.comment)}, {"hex", HexBytes(report.comment)}}},
        {"stream", {{"bytes", report.streamLength}, {"runs", report.runCount}}},
        {"checksum", {{"stored", report.storedChecksum}, {"computed", report.computedChecksum}}},
        {"checks", checks},
    };
    return Dumped(json);
}
