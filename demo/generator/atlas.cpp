/*
 * Packs a list of cairo images into one sheet and writes it as a PNG with an XML index. A first
 * pass only assigns rectangles, because the sheet size has to be known before the canvas is
 * created. The drawing pass and the XML pass then read those rectangles by the same index as the
 * frames, so both lists must keep the same order.
 */
#include "atlas.hpp"

#include <algorithm>
#include <fstream>
#include <numbers>

#include "core/error.hpp"

namespace pelmarino::demo {
namespace {

struct Placed {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
};

// The result is only placed inside double-quoted attributes, where these three characters are the
// ones that would break the markup; "a&b" becomes "a&amp;b".
std::string escape(const std::string& s) {
    std::string out;
    for (char c : s) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

}  // namespace

void write_atlas(const std::filesystem::path& png, const std::filesystem::path& xml,
                 std::vector<AtlasFrame>& frames, int max_width) {
    constexpr int kPad = 2;
    std::vector<Placed> placed;
    int x = kPad;
    int y = kPad;
    int row_h = 0;
    int width = 0;
    for (const AtlasFrame& f : frames) {
        int w = cairo_image_surface_get_width(f.image.get());
        int h = cairo_image_surface_get_height(f.image.get());
        if (f.store_rotated) {
            std::swap(w, h);
        }
        // With max_width 100, frames 60 and 50 wide do not share a row: 64 + 50 + 2 exceeds 100.
        // The x > kPad test leaves an over-wide frame at the start of its row, and the sheet grows
        // to fit it.
        if (x + w + kPad > max_width && x > kPad) {
            x = kPad;
            y += row_h + kPad;
            row_h = 0;
        }
        placed.push_back({x, y, w, h});
        x += w + kPad;
        row_h = std::max(row_h, h);
        width = std::max(width, x);
    }
    const int height = y + row_h + kPad;
    Canvas sheet(width, height);
    cairo_t* cr = sheet.cr();
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const Placed& p = placed[i];
        cairo_save(cr);
        cairo_translate(cr, p.x, p.y);
        // Rotating about the origin swings the image to the left of it, so it is first moved right
        // by its width on the sheet.
        if (frames[i].store_rotated) {
            // a quarter turn clockwise: the reader turns it back counter-clockwise
            cairo_translate(cr, p.w, 0);
            cairo_rotate(cr, std::numbers::pi / 2);
        }
        cairo_set_source_surface(cr, frames[i].image.get(), 0, 0);
        cairo_paint(cr);
        cairo_restore(cr);
    }
    sheet.save_png(png);
    std::ofstream out(xml, std::ios::trunc);
    out << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
    out << "<TextureAtlas imagePath=\"" << escape(png.filename().string()) << "\">\n";
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const Placed& p = placed[i];
        out << "\t<SubTexture name=\"" << escape(frames[i].name) << "\" x=\"" << p.x << "\" y=\""
            << p.y << "\" width=\"" << p.w << "\" height=\"" << p.h << "\"";
        if (frames[i].store_rotated) {
            out << " rotated=\"true\"";
        }
        out << "/>\n";
    }
    out << "</TextureAtlas>\n";
    // Closing flushes the buffer, so the check below also sees late write errors.
    out.close();
    if (!out) {
        throw Error(xml.string() + ": write failed");
    }
}

}  // namespace pelmarino::demo
