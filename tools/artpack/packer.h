// packer.h: the art packer's rules, shared by the artpack tool and the art tests: the manifest,
// the checks a sheet must pass, and the two packed forms. No file or PNG access here.
#pragma once
#include <array>
#include <cstdint>
#include <cstdio>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace artpack {

// The game's base palette as RGB565; a sheet's palette must hold these colours in this order.
constexpr std::array<uint16_t, 16> kBasePalette = {
    0x1063, 0x4126, 0x31AD, 0x4A49, 0x8266, 0x3324, 0xD229, 0x738C,
    0x5BF9, 0xD3E5, 0x84B4, 0x6D45, 0xD553, 0x6E19, 0xDEAB, 0xDF7A};
constexpr uint8_t kClearIndex = 2;  // the transparent background of every piece

// One line of assets/art_manifest.txt.
struct Piece {
    std::string name;
    std::string sheet;  // file name under assets/sheets/
    int width = 0;
    int height = 0;
    int frames = 0;
    int columns = 0;    // frames per grid row on the sheet
    int slotBytes = 0;
    bool bits = false;  // 1-bit bands instead of 4-bit packed pairs
    int gridRows() const { return (frames + columns - 1) / columns; }
    int sheetWidth() const { return width * columns; }
    int sheetHeight() const { return height * gridRows(); }
    int frameBytes() const { return bits ? width * (height / 8) : width * (height / 2); }
};

// A decoded indexed sheet: one byte per pixel, row-major, and its palette as 8-bit RGB.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;
    std::vector<std::array<uint8_t, 3>> palette;
    int at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

inline std::string hexColour(int r, int g, int b) {
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", r & 255, g & 255, b & 255);
    return text;
}

inline std::string hex565(uint16_t c) {
    int r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
    return hexColour((r << 3) | (r >> 2), (g << 2) | (g >> 4), (b << 3) | (b >> 2));
}

// Parses the manifest text; on a bad line returns false with the line named in error.
inline bool parseManifest(const std::string& text, std::vector<Piece>& out, std::string& error) {
    std::istringstream in(text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        line = line.substr(0, line.find('#'));
        std::istringstream fields(line);
        Piece p;
        std::string form;
        if (!(fields >> p.name)) continue;
        if (!(fields >> p.sheet >> p.width >> p.height >> p.frames >> p.columns >> p.slotBytes >> form) ||
            (form != "packed" && form != "bits") || p.width <= 0 || p.height <= 0 || p.frames <= 0 ||
            p.columns <= 0) {
            error = "art_manifest.txt line " + std::to_string(number) + ": expected 'name sheet width height "
                    "frames columns slotBytes packed|bits'";
            return false;
        }
        p.bits = form == "bits";
        if (p.height % (p.bits ? 8 : 2) != 0 || p.slotBytes < p.frameBytes()) {
            error = "art_manifest.txt line " + std::to_string(number) + ": " + p.name + " needs a height that is a "
                    "multiple of " + (p.bits ? "8" : "2") + " and at least " + std::to_string(p.frameBytes()) +
                    " bytes per slot";
            return false;
        }
        out.push_back(p);
    }
    return true;
}

// Compares the manifest with the arrays art.h declares ("extern const uint8_t name[frames][slotBytes];"):
// every piece must be declared with exactly its frame count and slot size, and every array must be in
// the manifest. Returns "" when they agree, else one message.
inline std::string checkDeclarations(const std::vector<Piece>& pieces, const std::string& header) {
    static const std::regex decl(R"(extern\s+const\s+uint8_t\s+(\w+)\s*\[\s*(\d+)\s*\]\s*\[\s*(\d+)\s*\]\s*;)");
    std::vector<std::array<std::string, 3>> declared;
    for (auto it = std::sregex_iterator(header.begin(), header.end(), decl); it != std::sregex_iterator(); ++it)
        declared.push_back({(*it)[1].str(), (*it)[2].str(), (*it)[3].str()});
    for (const Piece& p : pieces) {
        bool found = false;
        for (const auto& d : declared) {
            if (d[0] != p.name) continue;
            found = true;
            if (std::stoi(d[1]) != p.frames)
                return p.sheet + ": " + p.name + " has " + std::to_string(p.frames) + " frames in the manifest but art.h "
                       "declares " + d[1];
            if (std::stoi(d[2]) != p.slotBytes)
                return p.sheet + ": " + p.name + " has " + std::to_string(p.slotBytes) + "-byte slots in the manifest "
                       "but art.h declares " + d[2];
        }
        if (!found) return p.sheet + ": " + p.name + " is in the manifest but not declared in art.h";
    }
    for (const auto& d : declared) {
        bool found = false;
        for (const Piece& p : pieces) found = found || p.name == d[0];
        if (!found) return "art.h declares " + d[0] + " but the manifest has no line for it";
    }
    return "";
}

// Checks a decoded sheet against its piece: size, palette, colour indices and blank space after the
// last frame. Returns "" when the sheet is good, else one message naming the file, frame and pixel.
inline std::string checkSheet(const Piece& p, const std::string& file, const Image& image) {
    if (image.width != p.sheetWidth() || image.height != p.sheetHeight())
        return file + ": " + p.name + " sheet is " + std::to_string(image.width) + " x " +
               std::to_string(image.height) + ", expected " + std::to_string(p.sheetWidth()) + " x " +
               std::to_string(p.sheetHeight()) + " (" + std::to_string(p.frames) + " frames of " +
               std::to_string(p.width) + " x " + std::to_string(p.height) + ", " + std::to_string(p.columns) +
               " per row)";
    auto where = [&](int x, int y) {
        int frame = (y / p.height) * p.columns + x / p.width;
        return "frame " + std::to_string(frame) + " pixel (" + std::to_string(x % p.width) + ", " +
               std::to_string(y % p.height) + ") (sheet pixel (" + std::to_string(x) + ", " + std::to_string(y) + "))";
    };
    auto firstUse = [&](int index) -> std::string {
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x)
                if (image.at(x, y) == index) return ", first used at " + where(x, y);
        return ", unused";
    };
    for (size_t i = 0; i < image.palette.size() && i < kBasePalette.size(); ++i) {
        const auto& c = image.palette[i];
        uint16_t c565 = static_cast<uint16_t>(((c[0] >> 3) << 11) | ((c[1] >> 2) << 5) | (c[2] >> 3));
        if (c565 != kBasePalette[i])
            return file + ": palette entry " + std::to_string(i) + " is " + hexColour(c[0], c[1], c[2]) +
                   ", not basePalette[" + std::to_string(i) + "] " + hex565(kBasePalette[i]) + firstUse(static_cast<int>(i));
    }
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            int index = image.at(x, y);
            int frame = (y / p.height) * p.columns + x / p.width;
            if (index > 15)
                return file + ": " + where(x, y) + ": colour index " + std::to_string(index) +
                       " is above 15 (the palette has 16 colours)";
            if (static_cast<size_t>(index) >= image.palette.size())
                return file + ": " + where(x, y) + ": colour index " + std::to_string(index) +
                       " is past the sheet's " + std::to_string(image.palette.size()) + "-entry palette";
            if (frame >= p.frames && index != kClearIndex)
                return file + ": " + where(x, y) + " is drawn but " + p.name + " has only " +
                       std::to_string(p.frames) + " frames (frames 0.." + std::to_string(p.frames - 1) +
                       "): wrong frame count?";
        }
    }
    return "";
}

// Packs one frame into a slot of p.slotBytes bytes (the sheet must have passed checkSheet).
// Packed: W bytes per double row, high nibble the upper pixel, the rest of the slot 0x22.
// Bits: bands of 8 rows, one byte per column, bit k = row 8 * band + k, set where the index is not 2.
inline std::vector<uint8_t> packFrame(const Piece& p, const Image& image, int frame) {
    std::vector<uint8_t> slot(static_cast<size_t>(p.slotBytes), p.bits ? 0x00 : 0x22);
    int ox = (frame % p.columns) * p.width;
    int oy = (frame / p.columns) * p.height;
    if (p.bits) {
        for (int band = 0; band < p.height / 8; ++band)
            for (int c = 0; c < p.width; ++c) {
                uint8_t byte = 0;
                for (int k = 0; k < 8; ++k)
                    if (image.at(ox + c, oy + 8 * band + k) != kClearIndex) byte |= static_cast<uint8_t>(1 << k);
                slot[static_cast<size_t>(band) * p.width + c] = byte;
            }
    } else {
        for (int k = 0; k < p.height / 2; ++k)
            for (int c = 0; c < p.width; ++c)
                slot[static_cast<size_t>(k) * p.width + c] = static_cast<uint8_t>(
                    (image.at(ox + c, oy + 2 * k) << 4) | image.at(ox + c, oy + 2 * k + 1));
    }
    return slot;
}

// Appends the C++ definition of one piece's array to out.
inline void writeDefinition(const Piece& p, const Image& image, std::string& out) {
    out += "const uint8_t " + p.name + "[" + std::to_string(p.frames) + "][" + std::to_string(p.slotBytes) +
           "] = {\n";
    for (int f = 0; f < p.frames; ++f) {
        std::vector<uint8_t> slot = packFrame(p, image, f);
        out += "{";
        for (size_t i = 0; i < slot.size(); ++i) {
            out += std::to_string(slot[i]);
            out += (i + 1) % 48 == 0 ? ",\n" : ",";
        }
        out += "},  // " + std::to_string(f) + "\n";
    }
    out += "};\n";
}

}  // namespace artpack
