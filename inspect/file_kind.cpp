// SPDX-License-Identifier: GPL-2.0-or-later
// Files that are no track by their first bytes.

#include "inspect/file_kind.hpp"

#include "base/escape.hpp"

#include <array>
#include <cstring>

namespace {

// The beginning every TI link file shares ("**TI92**", "**TI89**", ...).
constexpr std::string_view kLinkFileStart = "**TI";

struct KnownKind {
    std::string_view start; // the file's first bytes
    const char* words;      // what the file is
    bool picture;           // a drawing the programs make tracks from
};

constexpr std::array<KnownKind, 5> kKnownKinds{{
    {{"\x89PNG\r\n\x1A\n", 8}, "a PNG picture", true},
    {"BM", "a BMP picture", true},
    {"\xFF\xD8\xFF", "a JPEG picture", false},
    {"GIF8", "a GIF picture", false},
    {"%PDF", "a PDF document", false},
}};

bool BeginsWith(const std::vector<std::uint8_t>& bytes, std::string_view start) {
    return bytes.size() >= start.size() &&
           std::memcmp(bytes.data(), start.data(), start.size()) == 0;
}

// The track's own signature, and how many of its bytes a damaged track may
// have lost and still be reported as the damaged track it is.
constexpr std::string_view kTrackSignature = "**TI92**";
constexpr std::size_t kSignatureBytesLost = 2;

bool LooksLikeLinkFile(const std::vector<std::uint8_t>& bytes) {
    if (BeginsWith(bytes, kLinkFileStart)) {
        return true;
    }
    if (bytes.size() < kTrackSignature.size()) {
        return false;
    }
    std::size_t differing = 0;
    for (std::size_t i = 0; i < kTrackSignature.size(); ++i) {
        differing += bytes[i] != static_cast<std::uint8_t>(kTrackSignature[i]) ? 1 : 0;
    }
    return differing <= kSignatureBytesLost;
}

} // namespace

std::string NotALinkFile(const std::vector<std::uint8_t>& bytes, std::string_view shownName) {
    if (LooksLikeLinkFile(bytes)) {
        return "";
    }
    const std::string name = Quoted(shownName);
    if (bytes.empty()) {
        return name + " is empty, not a track file";
    }
    for (const KnownKind& kind : kKnownKinds) {
        if (BeginsWith(bytes, kind.start)) {
            return name + " is " + kind.words + ", not a track file" +
                   (kind.picture ? ": make a track from it with vt_conv or vt_build"
                                 : ": save the drawing as a PNG or BMP and make a track from it "
                                   "with vt_conv or vt_build");
        }
    }
    return name + " is not a track file: it does not begin as a TI link file does (\"**TI92**\")";
}
