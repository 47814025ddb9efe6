// SPDX-License-Identifier: GPL-2.0-or-later
// Every place where an operation can fail, by name: the location that the
// failure message "Runtime error NNN at SSSS:OOOO." gives. The high half
// names the module, the low half the place within it. Each place has a
// number of its own (the test of this registry holds them to that), and the
// numbers never change: users' notes and scripts may name them. A number
// that is no longer used is not given to another place.
#pragma once

#include "base/failure.hpp"

// ---- Module halves ----

constexpr std::uint16_t kControlSites = 0x1100;
constexpr std::uint16_t kSurfaceSites = 0x2100;
constexpr std::uint16_t kPictureSites = 0x3100;
constexpr std::uint16_t kRecordSites = 0x5200;
constexpr std::uint16_t kContainerSites = 0x5300;

// ---- Conversion control ----

constexpr Location kOpenTerminalSite = At(kControlSites, 0x0001);
constexpr Location kOpenWindowSite = At(kControlSites, 0x0002);

// ---- The graphics surface ----

// The window that shows the surface could not be had for want of a system resource.
constexpr Location kWindowSystemSite = At(kSurfaceSites, 0x0001);

// ---- The picture ----

constexpr Location kPictureLengthSite = At(kPictureSites, 0x0001);
constexpr Location kMoveToPictureHeaderSite = At(kPictureSites, 0x0002);
constexpr Location kReadPictureHeaderSite = At(kPictureSites, 0x0003);
constexpr Location kMoveToBmpRowSite = At(kPictureSites, 0x0010);
constexpr Location kReadBmpRowSite = At(kPictureSites, 0x0011);
constexpr Location kReadBmpRunLengthSite = At(kPictureSites, 0x0012);
constexpr Location kMoveToBmpRunLengthSite = At(kPictureSites, 0x0013);
constexpr Location kMoveToBmpPaletteSite = At(kPictureSites, 0x0014);
constexpr Location kReadBmpPaletteSite = At(kPictureSites, 0x0015);
constexpr Location kClosePictureSite = At(kPictureSites, 0x0024);
constexpr Location kReadPngBytesSite = At(kPictureSites, 0x0030);
constexpr Location kPngLengthSite = At(kPictureSites, 0x0031);
constexpr Location kMoveToPngStartSite = At(kPictureSites, 0x0032);
constexpr Location kMoveToPngChunkTypeSite = At(kPictureSites, 0x0033);
constexpr Location kReadPngChunkSite = At(kPictureSites, 0x0034);
constexpr Location kReadPngChunkCrcSite = At(kPictureSites, 0x0035);
constexpr Location kMoveToPngChunkSite = At(kPictureSites, 0x0036);
constexpr Location kReadPngChunkFrameSite = At(kPictureSites, 0x0037);

// ---- The track record's questions ----

// Asked while the record is made, so they carry the record's module.
constexpr Location kAskLapsSite = At(kRecordSites, 0x000A);
constexpr Location kAskStartAngleSite = At(kRecordSites, 0x000E);

// ---- The track file ----
//
// The track is made in memory and written to its unfinished file twice: the
// part made before the questions (so that a full disk is found before they
// are asked), then the finished track whole. The numbers between these were
// the byte-by-byte writes, moves and reads of a track written in place.

constexpr Location kCheckTrackNameSite = At(kContainerSites, 0x0001);
constexpr Location kCreateTrackSite = At(kContainerSites, 0x0002);
constexpr Location kWriteTrackSoFarSite = At(kContainerSites, 0x0004);
constexpr Location kWriteTrackSite = At(kContainerSites, 0x0016);
constexpr Location kSyncTrackSite = At(kContainerSites, 0x001E);
constexpr Location kCloseTrackSite = At(kContainerSites, 0x001F);
constexpr Location kCheckTrackNameAgainSite = At(kContainerSites, 0x0020);
constexpr Location kRenameTrackSite = At(kContainerSites, 0x0021);
constexpr Location kSyncTrackFolderSite = At(kContainerSites, 0x0022);

// ---- All of them ----

// Every location above, once: what the registry's test holds to one number each.
constexpr Location kEveryFailureSite[] = {
    kOpenTerminalSite,        kOpenWindowSite,
    kWindowSystemSite,        kPictureLengthSite,
    kMoveToPictureHeaderSite, kReadPictureHeaderSite,
    kMoveToBmpRowSite,        kReadBmpRowSite,
    kReadBmpRunLengthSite,    kMoveToBmpRunLengthSite,
    kMoveToBmpPaletteSite,    kReadBmpPaletteSite,
    kClosePictureSite,        kReadPngBytesSite,
    kPngLengthSite,           kMoveToPngStartSite,
    kMoveToPngChunkTypeSite,  kReadPngChunkSite,
    kReadPngChunkCrcSite,     kMoveToPngChunkSite,
    kReadPngChunkFrameSite,   kAskLapsSite,
    kAskStartAngleSite,       kCheckTrackNameSite,
    kCreateTrackSite,         kWriteTrackSoFarSite,
    kWriteTrackSite,          kSyncTrackSite,
    kCloseTrackSite,          kCheckTrackNameAgainSite,
    kRenameTrackSite,         kSyncTrackFolderSite,
};
