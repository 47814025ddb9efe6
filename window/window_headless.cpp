// SPDX-License-Identifier: GPL-2.0-or-later
// The window for tests without a display: hands out a scripted list of pointer
// events and records what it was asked to show.

#include "window/window.hpp"
#include "window/window_script.hpp"

#include <utility>

namespace {

struct Headless {
    std::vector<WindowEvent> script;
    std::size_t next = 0;
    bool failNextOpen = false;
    std::string failure;
    int failureError = 0;
    HeadlessRecord record;
};

Headless TheHeadless;

} // namespace

void ScriptWindowEvents(std::vector<WindowEvent> events) {
    TheHeadless.script = std::move(events);
    TheHeadless.next = 0;
    TheHeadless.record = HeadlessRecord{};
}

void ScriptWindowFailure(std::string reason, int sysError) {
    TheHeadless.failNextOpen = true;
    TheHeadless.failure = std::move(reason);
    TheHeadless.failureError = sysError;
}

const HeadlessRecord& HeadlessWindow() {
    return TheHeadless.record;
}

WindowEvent MoveMouseTo(std::int32_t x, std::int32_t y) {
    return WindowEvent{WindowEvent::Kind::Motion, x, y, 0};
}

WindowEvent Press(std::uint8_t buttonBit, std::int32_t x, std::int32_t y) {
    return WindowEvent{WindowEvent::Kind::ButtonDown, x, y, buttonBit};
}

WindowEvent Release(std::uint8_t buttonBit, std::int32_t x, std::int32_t y) {
    return WindowEvent{WindowEvent::Kind::ButtonUp, x, y, buttonBit};
}

// The display is there unless a failure is scripted; the check leaves the
// failure for the window's opening.
bool CheckWindowDisplay(std::string& reason, int& sysError) {
    sysError = TheHeadless.failNextOpen ? TheHeadless.failureError : 0;
    reason = TheHeadless.failNextOpen ? TheHeadless.failure : "";
    return !TheHeadless.failNextOpen;
}

bool OpenWindow(std::int32_t width, std::int32_t height, std::string_view title,
                std::string& reason, int& sysError) {
    sysError = 0;
    if (TheHeadless.failNextOpen) {
        TheHeadless.failNextOpen = false;
        reason = TheHeadless.failure;
        sysError = TheHeadless.failureError;
        return false;
    }
    HeadlessRecord& record = TheHeadless.record;
    record.opened = true;
    record.width = width;
    record.height = height;
    record.openingTitle = std::string(title);
    record.titles.push_back(record.openingTitle);
    return true;
}

void SetWindowTitle(std::string_view title) {
    HeadlessRecord& record = TheHeadless.record;
    record.titles.push_back(record.openingTitle + " - " + std::string(title));
}

void SetWindowStatus(std::string_view step) {
    TheHeadless.record.statuses.push_back(std::string(step));
}

void SetPlacedMarks(const std::vector<PlacedMark>& marks) {
    TheHeadless.record.marks = marks;
    TheHeadless.record.markHistory.push_back(marks);
}

void SetPointerSquare(bool visible, std::int32_t x, std::int32_t y) {
    HeadlessRecord& record = TheHeadless.record;
    if (visible != record.squareVisible) {
        record.squareChanges.push_back(visible);
    }
    record.squareVisible = visible;
    record.squareX = x;
    record.squareY = y;
}

void MarkWindowStale() {
    HeadlessRecord& record = TheHeadless.record;
    ++record.staleMarks;
    record.markedStaleWhileSquareShown = record.markedStaleWhileSquareShown || record.squareVisible;
}

bool NextWindowEvent(int, WindowEvent& event) {
    HeadlessRecord& record = TheHeadless.record;
    ++record.eventsTaken;
    record.squareVisibleAtEvent.push_back(record.squareVisible);
    if (TheHeadless.next < TheHeadless.script.size()) {
        event = TheHeadless.script[TheHeadless.next++];
    } else {
        event = WindowEvent{WindowEvent::Kind::Close, 0, 0, 0};
    }
    return true;
}

void ShowWindowFor(int ms) {
    TheHeadless.record.shownForMs.push_back(ms);
}

WindowEvent UndoKey() {
    return WindowEvent{WindowEvent::Kind::Undo, 0, 0, 0};
}

void CloseWindow() {
    TheHeadless.record.opened = false;
}
