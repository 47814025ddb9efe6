// SPDX-License-Identifier: GPL-2.0-or-later
// Every exit status the programs end with, in one place. The codes of failed
// file and console operations double as exit statuses, as the runtime errors
// the track makers' scripts already know; the others say how a run ended.
#pragma once

// vt_conv and vt_build.
constexpr int kStatusDone = 0;           // the track was written, or a help text shown
constexpr int kStatusGraphicsFailed = 1; // no display for the window
constexpr int kStatusFileNotFound = 2;   // also: a library the run needs is missing
constexpr int kStatusPathNotFound = 3;   // a folder on the way does not exist
constexpr int kStatusTooManyOpenFiles = 4;
constexpr int kStatusAccessDenied = 5; // also: a name that is not a file, or a track refused
constexpr int kStatusBadOption = 64;   // vt_build's command line
constexpr int kStatusBadInput = 65;    // a picture or track that cannot be converted
constexpr int kStatusNoTerminal = 69;  // vt_conv has no terminal for its questions
constexpr int kStatusReadPastEnd = 100;
constexpr int kStatusDiskFull = 101;
constexpr int kStatusNotANumber = 106; // an answer that is not a number
constexpr int kStatusWriteProtected = 150;
constexpr int kStatusGeneralFailure = 162; // any other failure of the system
constexpr int kStatusOutOfMemory = 203;    // an allocation failed: not enough memory
constexpr int kStatusBreak = 255;          // Ctrl-C, the window closed, the terminal gone

// vt_inspect's own.
constexpr int kStatusTrackSound = 0;
constexpr int kStatusTrackUnsound = 1; // a check failed, or a picture could not be written
constexpr int kStatusUsage = 2;
