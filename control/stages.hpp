// Steps of the conversion that stand between the stages proper: the checks
// that refuse bad input before any work, the name question, the window title.
#pragma once

#include "control/fileio.hpp"
#include "picture/picture.hpp"

#include <cstdint>
#include <string>

// Refuses a picture that cannot be converted (status 65) and warns about one
// with more than two colours.
void CheckPictureCanBeConverted(ByteFile& picture, PictureFormat& format);
// The name question; the track's name is the answer's first 8 characters.
std::string AskTrackName();
// "vt_conv: " and the picture's file name without its directory.
std::string WindowTitle(const std::string& picturePath);
// Refuses, before the placement, a picture whose track the file cannot hold.
void CheckTrackCanBeStored(std::int32_t width, std::int32_t height);
