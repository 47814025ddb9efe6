// SPDX-License-Identifier: GPL-2.0-or-later
// The window for tests without a display: hands out a scripted list of pointer
// events and records what it was asked to show.

#include "surface/surface.hpp"
#include "window/window.hpp"
#include "window/window_script.hpp"

#include <utility>

// Plays a scripted list of events in place of a real window and records the calls made on it. A
// test loads the script, or a failure to open, then runs the code under test and reads the record
// back. All of this lives in the one state that the Window owns, created by whichever call comes
// first, so scripting may precede opening. Nothing is drawn and no call waits.
struct WindowState {
    std::vector<WindowEvent> script;
    std::size_t next = 0;
    bool failNextOpen = false;
    std::string failure;
    int failureError = 0;
    HeadlessRecord record;
};

// The delete sits here because WindowState is a complete type only in the implementation's own
// file.
void EndWindowState::operator()(WindowState* state) const {
    delete state;
}

namespace {

// A window is scripted, or recorded, from its first use on.
WindowState& StateOf(Window& window) {
    if (window.state == nullptr) {
        window.state.reset(new WindowState);
    }
    return *window.state;
}

} // namespace

void ScriptWindowEvents(Window& window, std::vector<WindowEvent> events) {
    WindowState& state = StateOf(window);
    state.script = std::move(events);
    state.next = 0;
    // Assigned in place, so a reference got earlier from HeadlessWindow stays valid and sees the
    // cleared record. A scripted failure is kept.
    state.record = HeadlessRecord{};
}

void ScriptWindowFailure(Window& window, std::string reason, int sysError) {
    WindowState& state = StateOf(window);
    state.failNextOpen = true;
    state.failure = std::move(reason);
    state.failureError = sysError;
}

const HeadlessRecord& HeadlessWindow(Window& window) {
    return StateOf(window).record;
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
bool CheckWindowDisplay(Window& window, std::string& reason, int& sysError) {
    const WindowState& state = StateOf(window);
    sysError = state.failNextOpen ? state.failureError : 0;
    reason = state.failNextOpen ? state.failure : "";
    return !state.failNextOpen;
}

bool OpenWindow(Window& window, const Surface& surface, std::string_view title, std::string& reason,
                int& sysError) {
    WindowState& state = StateOf(window);
    sysError = 0;
    if (state.failNextOpen) {
        // The failure is used up by one attempt: the next OpenWindow succeeds unless another is
        // scripted. The failed attempt leaves the record as it was.
        state.failNextOpen = false;
        reason = state.failure;
        sysError = state.failureError;
        return false;
    }
    HeadlessRecord& record = state.record;
    record.opened = true;
    record.width = surface.width;
    record.height = surface.height;
    record.openingTitle = std::string(title);
    record.titles.push_back(record.openingTitle);
    return true;
}

void SetWindowTitle(Window& window, std::string_view title) {
    HeadlessRecord& record = StateOf(window).record;
    // Built from the opening title, not the last one, so that successive texts do not pile up:
    // "A", then "A - x", then "A - y".
    record.titles.push_back(record.openingTitle + " - " + std::string(title));
}

void SetWindowStatus(Window& window, std::string_view step) {
    StateOf(window).record.statuses.push_back(std::string(step));
}

void SetPlacedMarks(Window& window, const std::vector<PlacedMark>& marks) {
    HeadlessRecord& record = StateOf(window).record;
    record.marks = marks;
    record.markHistory.push_back(marks);
}

void SetPointerSquare(Window& window, bool visible, std::int32_t x, std::int32_t y) {
    HeadlessRecord& record = StateOf(window).record;
    // Only flips are listed. The square starts hidden, so calls with true, true, false leave
    // {true, false}.
    if (visible != record.squareVisible) {
        record.squareChanges.push_back(visible);
    }
    record.squareVisible = visible;
    record.squareX = x;
    record.squareY = y;
}

void MarkWindowStale(Window& window) {
    HeadlessRecord& record = StateOf(window).record;
    ++record.staleMarks;
    // Once true it stays true, even if the square is hidden later, until a new script clears the
    // record.
    record.markedStaleWhileSquareShown = record.markedStaleWhileSquareShown || record.squareVisible;
}

bool NextWindowEvent(Window& window, int, WindowEvent& event) {
    WindowState& state = StateOf(window);
    HeadlessRecord& record = state.record;
    ++record.eventsTaken;
    // Noted before the event is handed out, so entry i tells what was shown when event i was
    // taken.
    record.squareVisibleAtEvent.push_back(record.squareVisible);
    if (state.next < state.script.size()) {
        event = state.script[state.next++];
    } else {
        // With two scripted events, the third call and those after it land here, and eventsTaken
        // counts them too.
        event = WindowEvent{WindowEvent::Kind::Close, 0, 0, 0};
    }
    return true;
}

void ShowWindowFor(Window& window, int ms) {
    StateOf(window).record.shownForMs.push_back(ms);
}

WindowEvent UndoKey() {
    return WindowEvent{WindowEvent::Kind::Undo, 0, 0, 0};
}

void CloseWindow(Window& window) {
    // The rest of the record remains, so a test can read it after closing.
    StateOf(window).record.opened = false;
}
