// artpack.cpp: build step that checks every sheet named in assets/art_manifest.txt and writes
// the C++ arrays declared in assets/art.h. Usage: artpack MANIFEST SHEETDIR ART_H OUTPUT.CPP
#include <png.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "packer.h"

namespace {

bool readText(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream all;
    all << in.rdbuf();
    text = all.str();
    return true;
}

// Decodes an indexed PNG of any bit depth; returns "" or a message naming the file.
std::string readSheet(const std::string& path, artpack::Image& image) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return path + ": cannot open the sheet";
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    std::string error;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(file);
        return path + ": not a readable PNG";
    }
    png_init_io(png, file);
    png_read_info(png, info);
    int colourType = png_get_color_type(png, info);
    int depth = png_get_bit_depth(png, info);
    if (colourType != PNG_COLOR_TYPE_PALETTE) {
        error = path + ": not an indexed (palette) PNG; save it with the 16-colour base palette";
    } else {
        if (depth < 8) png_set_packing(png);
        png_set_interlace_handling(png);
        png_read_update_info(png, info);
        image.width = static_cast<int>(png_get_image_width(png, info));
        image.height = static_cast<int>(png_get_image_height(png, info));
        png_colorp palette = nullptr;
        int entries = 0;
        png_get_PLTE(png, info, &palette, &entries);
        for (int i = 0; i < entries; ++i)
            image.palette.push_back({palette[i].red, palette[i].green, palette[i].blue});
        image.pixels.assign(static_cast<size_t>(image.width) * image.height, 0);
        std::vector<png_bytep> rows(static_cast<size_t>(image.height));
        for (int y = 0; y < image.height; ++y) rows[y] = &image.pixels[static_cast<size_t>(y) * image.width];
        png_read_image(png, rows.data());
        png_read_end(png, nullptr);
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return error;
}

int fail(const std::string& message) {
    std::fprintf(stderr, "artpack: error: %s\n", message.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) return fail("usage: artpack MANIFEST SHEETDIR ART_H OUTPUT.CPP");
    const std::string manifestPath = argv[1], sheetDir = argv[2], headerPath = argv[3], outputPath = argv[4];
    std::string manifestText, headerText, error;
    if (!readText(manifestPath, manifestText)) return fail(manifestPath + ": cannot read");
    if (!readText(headerPath, headerText)) return fail(headerPath + ": cannot read");
    std::vector<artpack::Piece> pieces;
    if (!artpack::parseManifest(manifestText, pieces, error)) return fail(error);
    error = artpack::checkDeclarations(pieces, headerText);
    if (!error.empty()) return fail(error);

    std::string out = "// art_data.cpp: written by artpack from assets/art_manifest.txt and assets/sheets/; "
                      "do not edit.\n#include \"assets/art.h\"\n\n";
    for (const artpack::Piece& p : pieces) {
        const std::string path = sheetDir + "/" + p.sheet;
        artpack::Image image;
        error = readSheet(path, image);
        if (error.empty()) error = artpack::checkSheet(p, path, image);
        if (!error.empty()) return fail(error);
        out += "// " + p.name + ": " + p.sheet + ", " + std::to_string(p.frames) + " frames of " +
               std::to_string(p.width) + " x " + std::to_string(p.height) + (p.bits ? ", 1-bit\n" : ", packed\n");
        artpack::writeDefinition(p, image, out);
        out += "\n";
    }
    // Write beside the target and rename, so a failed run never leaves half a file behind.
    const std::string temporary = outputPath + ".tmp";
    {
        std::ofstream file(temporary, std::ios::binary);
        file << out;
        if (!file) return fail(temporary + ": cannot write");
    }
    if (std::rename(temporary.c_str(), outputPath.c_str()) != 0) return fail(outputPath + ": cannot write");
    return 0;
}
