#include "gradient_stop.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr std::size_t kHexOpacityStart = 32;

void DropLast(std::string& text, char c) {
    if (!text.empty() && text.back() == c) text.pop_back();
}

// atol as on Windows, where long has 32 bits, so both builds print the same.
double AtolAsInt32(const std::string& text) {
    long value = std::atol(text.c_str());
    return static_cast<double>(std::clamp<long>(value, INT_MIN, INT_MAX));
}

void DecodeHexNotation(const std::string& style, const std::string& offset, pt& stop) {
    stop.r = CharHexToInt(style.substr(12, 2)) / 255.0;
    stop.g = CharHexToInt(style.substr(14, 2)) / 255.0;
    stop.b = CharHexToInt(style.substr(16, 2)) / 255.0;
    std::string opacity = style.substr(kHexOpacityStart);
    DropLast(opacity, ';');
    stop.opacity = std::atof(opacity.c_str());
    stop.offset = std::atof(offset.c_str());
}

void DecodeRgbNotation(const std::string& style, std::size_t rgbStart, std::string offset, pt& stop) {
    std::size_t colourStart = rgbStart + 4;
    std::size_t closing = style.find(')');
    std::size_t colourLength =
        closing != std::string::npos && closing >= colourStart ? closing - colourStart : std::string::npos;
    std::string colour = style.substr(colourStart, colourLength);
    int red = 0, green = 0, blue = 0;
    std::sscanf(colour.c_str(), "%i,%i,%i", &red, &green, &blue);
    stop.r = red / 255.0;
    stop.g = green / 255.0;
    stop.b = blue / 255.0;

    static const std::string kOpacityMarker = "stop-opacity:";
    std::size_t marker = style.find(kOpacityMarker);
    stop.opacity = 1;
    if (marker != std::string::npos) {
        std::string opacity = style.substr(marker + kOpacityMarker.size());
        DropLast(opacity, '%');
        stop.opacity = std::atof(opacity.c_str());
    }
    DropLast(offset, '%');
    stop.offset = AtolAsInt32(offset) / 100.0;
}

}  // namespace

void DecodeStop(const c_xml& element, pt& stop) {
    if (element.name != "stop" || element.values.size() != 3) return;
    std::int32_t styleIndex = element.FindValueIndex("style");
    std::int32_t offsetIndex = element.FindValueIndex("offset");
    if (styleIndex < 0 || offsetIndex < 0) return;
    const std::string& style = element.values[static_cast<std::size_t>(styleIndex)].value;
    const std::string& offset = element.values[static_cast<std::size_t>(offsetIndex)].value;
    std::size_t rgbStart = style.find("rgb(");
    if (rgbStart != std::string::npos) {
        DecodeRgbNotation(style, rgbStart, offset, stop);
    } else if (style.size() >= kHexOpacityStart) {
        DecodeHexNotation(style, offset, stop);
    }
}

pt::pt(c_xml element) { DecodeStop(element, *this); }

pt::pt(c_xml element, const pt& previous) : pt(previous) { DecodeStop(element, *this); }

int HexSingleValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

int CharHexToInt(std::string digits) {
    int sum = 0;
    const std::size_t n = digits.size();
    for (std::size_t i = 0; i < n; ++i) {
        int digit = HexSingleValue(digits[i]);
        if (digit == 0) continue;  // 0 times an overflowing power would be NaN
        double term = sum + digit * std::pow(16.0, static_cast<double>(n - 1 - i));
        sum = static_cast<int>(std::clamp(term, static_cast<double>(INT_MIN), static_cast<double>(INT_MAX)));
    }
    return sum;
}
