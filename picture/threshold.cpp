// SPDX-License-Identifier: GPL-2.0-or-later
// Thresholding a picture's rows.

#include "picture/threshold.hpp"

#include "base/escape.hpp"
#include "base/palette.hpp"

#include <bit>
#include <cstring>

namespace {

// Reads the threshold option's percent and turns rows of pixel values into rows of sides.
// StartThresholding has to run before the first ThresholdRow: it keeps the percent and the colour
// description, fills the side table for narrow values and sizes the packed buffer. For each pixel,
// ThresholdRow then takes the side from that table, or for wider values works it out through
// ColourOfValue and IsDarkColour, remembering the last answer in the Thresholding it is given.
constexpr std::string_view kThresholdOption = "--threshold";
constexpr std::uint64_t kFullScale = 0xFFFF;

// A channel of bits bits scaled to 16, rounded: exact for 1, 2, 4, 8 and 16
// bits, as 65535 is a multiple of 3, 15 and 255.
std::uint32_t ScaledChannel(std::uint64_t value, int bits) {
    // A shift by 64 would be undefined, so that width gets its mask directly. At 4 bits most is
    // 15, and a value of 5 gives (5 * 65535 + 7) / 15 = 21845.
    const std::uint64_t most = bits >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << bits) - 1;
    if (most == 0) {
        return 0;
    }
    return static_cast<std::uint32_t>(((value & most) * kFullScale + most / 2) / most);
}

// The channel under mask, scaled to 16 bits; 0 where the mask is empty.
std::uint32_t MaskedChannel(std::uint64_t value, std::uint32_t mask) {
    if (mask == 0) {
        return 0;
    }
    // Mask 0x7C00 gives a shift of 10 and a most of 31, so a channel of 16 becomes (16 * 65535 +
    // 15) / 31 = 33825.
    const int shift = std::countr_zero(mask);
    const std::uint64_t most = mask >> shift;
    return static_cast<std::uint32_t>((((value & mask) >> shift) * kFullScale + most / 2) / most);
}

std::uint8_t SideOf(const ValueColours& colours, std::uint64_t value, int percent) {
    return IsDarkColour(ColourOfValue(colours, value), percent) ? 1 : 0;
}

std::uint8_t SideOfWide(Thresholding& t, std::uint64_t value) {
    // Neighbouring pixels often share a value, so a run of one colour is worked out once. Without
    // lastKnown, a first value of 0 would match the initial lastValue and take a side nobody
    // computed.
    if (!t.lastKnown || value != t.lastValue) {
        t.lastKnown = true;
        t.lastValue = value;
        t.lastSide = SideOf(t.colours, value, t.percent);
    }
    return t.lastSide;
}

std::uint8_t SideAt(Thresholding& t, const PixelRow& row, std::int32_t i) {
    const std::uint64_t value = PixelValueAt(row, i);
    return t.byTable ? t.sideOfValue[static_cast<std::size_t>(value & 0xFF)] : SideOfWide(t, value);
}

} // namespace

bool IsThresholdOption(std::string_view argument) {
    // The character after the name must be "=", so "--thresholds" is not taken; "--threshold=" is,
    // and ReadThresholdOption then refuses its empty value.
    return argument == kThresholdOption ||
           (argument.substr(0, kThresholdOption.size()) == kThresholdOption &&
            argument.size() > kThresholdOption.size() && argument[kThresholdOption.size()] == '=');
}

std::optional<int> ReadThresholdOption(std::string_view argument, std::string& problem) {
    if (argument == kThresholdOption) {
        return kDefaultThresholdPercent;
    }
    // Relies on IsThresholdOption having accepted the argument: substr throws when the start lies
    // past the end.
    const std::string_view value = argument.substr(kThresholdOption.size() + 1);
    // A leading "+", as every number the programs take may have.
    const std::string_view digits = value.substr(value.rfind('+', 0) == 0 ? 1 : 0);
    int percent = 0;
    bool whole = !digits.empty();
    for (const char c : digits) {
        // The bound is tested before each further digit, so percent never passes 100 * 10 + 9 and
        // cannot overflow, however long the text. Leading zeros are harmless: "0050" gives 50.
        whole = whole && c >= '0' && c <= '9' && percent <= kMostThresholdPercent;
        if (whole) {
            percent = percent * 10 + (c - '0');
        }
    }
    if (!whole || percent > kMostThresholdPercent) {
        problem = std::string(kThresholdOption) + ": " + Quoted(value) +
                  " is not a percent: give a whole number from 0 to " +
                  std::to_string(kMostThresholdPercent) + ", as " +
                  ThresholdOptionText(kDefaultThresholdPercent);
        return std::nullopt;
    }
    return percent;
}

std::string ThresholdOptionText(int percent) {
    return std::string(kThresholdOption) + "=" + std::to_string(percent);
}

PixelColour ColourOfValue(const ValueColours& colours, std::uint64_t value) {
    const int bits = colours.sampleBits;
    // Higher samples stay in the shifted value; ScaledChannel masks them off.
    const auto sample = [&](int fromLowest) { return value >> (bits * fromLowest); };
    PixelColour colour;
    switch (colours.form) {
    case ValueForm::Palette:
        if (value < colours.palette.size()) {
            return colours.palette[static_cast<std::size_t>(value)];
        }
        return PixelColour{0, 0, 0, static_cast<std::uint32_t>(kFullScale)};
    case ValueForm::Grey:
        colour.red = colour.green = colour.blue = ScaledChannel(value, bits);
        break;
    case ValueForm::GreyAlpha:
        colour.red = colour.green = colour.blue = ScaledChannel(sample(1), bits);
        colour.alpha = ScaledChannel(sample(0), bits);
        return colour;
    case ValueForm::Rgb:
        colour.red = ScaledChannel(sample(2), bits);
        colour.green = ScaledChannel(sample(1), bits);
        colour.blue = ScaledChannel(sample(0), bits);
        break;
    case ValueForm::Rgba:
        colour.red = ScaledChannel(sample(3), bits);
        colour.green = ScaledChannel(sample(2), bits);
        colour.blue = ScaledChannel(sample(1), bits);
        colour.alpha = ScaledChannel(sample(0), bits);
        return colour;
    case ValueForm::Masks:
        colour.red = MaskedChannel(value, colours.masks[0]);
        colour.green = MaskedChannel(value, colours.masks[1]);
        colour.blue = MaskedChannel(value, colours.masks[2]);
        return colour;
    }
    // Only Grey and Rgb get here, the other forms having returned. The key is matched against the
    // whole unscaled value.
    if (colours.keyed && value == colours.key) {
        colour.alpha = 0;
    }
    return colour;
}

bool IsDarkColour(const PixelColour& colour, int percent) {
    // Each channel over white, times the full scale: c a + M (M - a).
    const std::uint64_t alpha = colour.alpha;
    const std::uint64_t white = kFullScale * (kFullScale - alpha);
    // Opaque grey of 8 bits at 50 %: 127 scales to 32639 and is dark, 128 to 32896 and is light.
    // At 0 % nothing is dark, and at 100 % white is still light.
    const std::uint64_t luminance = kRedWeight * (colour.red * alpha + white) +
                                    kGreenWeight * (colour.green * alpha + white) +
                                    kBlueWeight * (colour.blue * alpha + white);
    // luminance / (1000 M) < percent / 100 of M, without a division.
    return luminance * 100 <
           static_cast<std::uint64_t>(percent) * kLuminanceScale * kFullScale * kFullScale;
}

void StartThresholding(Thresholding& t, int percent, const ValueColours& colours, int valueBits,
                       std::int32_t width) {
    t.percent = percent;
    t.colours = colours;
    t.byTable = valueBits <= 8;
    for (unsigned value = 0; t.byTable && value < 256; ++value) {
        t.sideOfValue[value] = SideOf(colours, value, percent);
    }
    // A remembered side belongs to the earlier percent and colours.
    t.lastKnown = false;
    t.width = width;
    t.packed.assign((static_cast<std::size_t>(width) + 7) / 8, 0);
}

void ThresholdRow(Thresholding& t, PixelRow& row) {
    if (row.firstX != 0 || row.stepX != 1 || row.count != t.width) {
        for (std::int32_t i = 0; i < row.count; ++i) {
            row.values[static_cast<std::size_t>(i)] = SideAt(t, row, i);
        }
        // Cleared only after the loop, as SideAt may still be reading the packed bytes.
        row.packed = nullptr;
        return;
    }
    // The loop only sets bits, so the last row's would otherwise remain.
    std::memset(t.packed.data(), 0, t.packed.size());
    for (std::int32_t i = 0; i < row.count; ++i) {
        if (SideAt(t, row, i) != 0) {
            // The leftmost pixel takes the highest bit: pixel 10 sets 0x20 in byte 1.
            t.packed[static_cast<std::size_t>(i / 8)] |=
                static_cast<std::uint8_t>(0x80u >> (i % 8));
        }
    }
    // The row now borrows this buffer, which the next whole row overwrites.
    row.packed = t.packed.data();
    row.packedBits = 1;
    row.colourMask = 0;
}
