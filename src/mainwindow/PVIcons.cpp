/*
 * Draws the program's pictures in memory at run time and turns them into bitmaps. Each function in
 * pvicons paints on a Canvas at its first call, through Keep, which stores the canvas and a record
 * pointing into its bytes; later calls return the same record, which callers must not free.
 * GetBitmap then wraps such a record in a toolkit image and converts it. Shapes are painted in
 * order, later ones over earlier ones, so the order of calls within a drawing matters.
 */
#include "PVIcons.h"

#include <wx/image.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace {

struct Colour {
    unsigned char r, g, b;
};

// A position in pixels, with y growing downwards. Pixel (x, y) covers the square from x to x + 1
// and y to y + 1, so its centre lies at x + 0.5, y + 0.5.
struct Point {
    double x, y;
};

// A small painter with coverage sampling, so that edges come out smooth.
class Canvas {
public:
    // Starts black and fully transparent. The buffers get their final size here and are not
    // resized later, which keeps the pointers given out by Record valid.
    Canvas(uint32_t width, uint32_t height, uint32_t bytesPerPixel)
        : m_width(width),
          m_height(height),
          m_bpp(bytesPerPixel),
          m_rgb(static_cast<size_t>(width) * height * 3, 0),
          m_alpha(static_cast<size_t>(width) * height, 0) {}

    // Paints where the shape covers, blending by the covered share of a pixel.
    void Fill(const std::function<bool(double, double)>& inside, Colour colour) {
        // Each pixel is tested at 4 × 4 points, at offsets 0.125, 0.375, 0.625 and 0.875 both
        // ways. A shape that holds 8 of the 16 points is blended with a cover of 0.5.
        constexpr int kSamples = 4;
        for (uint32_t y = 0; y < m_height; ++y) {
            for (uint32_t x = 0; x < m_width; ++x) {
                int hits = 0;
                for (int sy = 0; sy < kSamples; ++sy) {
                    for (int sx = 0; sx < kSamples; ++sx) {
                        hits += inside(x + (sx + 0.5) / kSamples, y + (sy + 0.5) / kSamples) ? 1 : 0;
                    }
                }
                if (hits > 0) {
                    Blend(x, y, colour, static_cast<double>(hits) / (kSamples * kSamples));
                }
            }
        }
    }

    void Disc(double cx, double cy, double r, Colour c) {
        Fill([=](double x, double y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r; }, c);
    }
    // The radius is the outer edge and the width goes inwards: radius 17 with width 4 covers
    // distances from 13 to 17.
    void Ring(double cx, double cy, double r, double width, Colour c) {
        Fill(
            [=](double x, double y) {
                const double d = std::hypot(x - cx, y - cy);
                return d <= r && d >= r - width;
            },
            c);
    }
    void Polygon(std::vector<Point> points, Colour c) {
        Fill([points](double x, double y) { return Inside(points, x, y); }, c);
    }
    void Rect(double x0, double y0, double x1, double y1, Colour c) {
        Polygon({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, c);
    }
    // A straight stroke of the given width.
    void Line(Point a, Point b, double width, Colour c) {
        const double dx = b.x - a.x;
        const double dy = b.y - a.y;
        const double length = std::hypot(dx, dy);
        // The vector (nx, ny) is at right angles to the stroke and half its width long. From (0,
        // 0) to (10, 0) with width 4 it is (0, 2), so the corners lie 2 above and 2 below the
        // line. The ends must be different points, because the length is a divisor.
        const double nx = -dy / length * width / 2;
        const double ny = dx / length * width / 2;
        Polygon({{a.x + nx, a.y + ny}, {b.x + nx, b.y + ny}, {b.x - nx, b.y - ny}, {a.x - nx, a.y - ny}}, c);
    }
    // A slice of a disc between two angles (degrees, clockwise from east, y down).
    void Slice(double cx, double cy, double r, double from, double to, Colour c) {
        Fill(
            [=](double x, double y) {
                if ((x - cx) * (x - cx) + (y - cy) * (y - cy) > r * r) {
                    return false;
                }
                // With y pointing down, atan2 already turns clockwise, but it gives values from
                // -180 to 180; negative ones are moved up so that straight up reads 270 instead of
                // -90.
                double angle = std::atan2(y - cy, x - cx) * 180.0 / M_PI;
                if (angle < 0) {
                    angle += 360;
                }
                // When `from` is the larger, the slice runs through east: 300 to 60 takes the
                // angles from 300 up and those up to 60.
                return from <= to ? angle >= from && angle <= to : angle >= from || angle <= to;
            },
            c);
    }
    // Shades a disc lighter towards its upper left, for a rounded look.
    void ShadedDisc(double cx, double cy, double r, Colour c) {
        for (uint32_t y = 0; y < m_height; ++y) {
            for (uint32_t x = 0; x < m_width; ++x) {
                const double px = x + 0.5;
                const double py = y + 0.5;
                const double d = std::hypot(px - cx, py - cy);
                if (d > r + 1) {
                    continue;
                }
                // One sample per pixel is enough here, since the distance to the rim gives the
                // cover: with r = 16, a centre 15.8 away gets 0.7, and from 16.5 outwards it is 0.
                const double cover = std::clamp(r + 0.5 - d, 0.0, 1.0);
                // Full light falls on a point a third of the radius left of and above the centre.
                // It fades with distance from there, to about 0.56 at the lower right rim.
                const double light =
                    1.0 - 0.45 * std::hypot(px - (cx - r / 3), py - (cy - r / 3)) / (1.5 * r);
                Colour shaded{Scale(c.r, light), Scale(c.g, light), Scale(c.b, light)};
                Blend(x, y, shaded, cover);
            }
        }
    }

    // The record only borrows the buffers, so the canvas must outlive it. With three bytes per
    // pixel no alpha is handed out, and the ground can then only be told by its black colour.
    PVEmbeddedImage Record() const {
        return {m_width, m_height, m_bpp, m_rgb.data(), m_bpp == 4 ? m_alpha.data() : nullptr};
    }

    // Sets a pixel outright (for the small pictures without blending).
    void Set(uint32_t x, uint32_t y, Colour c) {
        // Colour and alpha are kept in separate arrays, as the toolkit's image class expects them:
        // three bytes per pixel in one, one byte in the other.
        const size_t i = static_cast<size_t>(y) * m_width + x;
        m_rgb[i * 3] = c.r;
        m_rgb[i * 3 + 1] = c.g;
        m_rgb[i * 3 + 2] = c.b;
        m_alpha[i] = 255;
    }

private:
    static unsigned char Scale(unsigned char v, double f) {
        // Fades towards a dark grey of 40 rather than black: at f = 0.5 a channel of 210 becomes
        // 125, while one of 40 stays as it is.
        return static_cast<unsigned char>(std::clamp(v * f + (1 - f) * 40, 0.0, 255.0));
    }

    // Counts the edges crossed by a ray going right from the point; an odd count means inside. In
    // a square from 0 to 4, the point (1, 1) crosses only the right side. The first step pairs the
    // first corner with the last, which closes the outline.
    static bool Inside(const std::vector<Point>& p, double x, double y) {
        bool inside = false;
        for (size_t i = 0, j = p.size() - 1; i < p.size(); j = i++) {
            // Comparing the two sides with the same strict test skips level edges, so the division
            // below cannot be by zero, and counts a corner shared by two edges correctly.
            if ((p[i].y > y) != (p[j].y > y) &&
                x < (p[j].x - p[i].x) * (y - p[i].y) / (p[j].y - p[i].y) + p[i].x) {
                inside = !inside;
            }
        }
        return inside;
    }

    // Lays the colour over what is there. Stored colours are not multiplied by alpha, hence the
    // division by the new alpha: a channel of 210 painted at cover 0.5 on an empty pixel stays 210
    // with alpha 127, so edges do not darken towards the black start value. ShadedDisc can pass a
    // cover of 0, which on an empty pixel makes the new alpha 0 and needs the check.
    void Blend(uint32_t x, uint32_t y, Colour c, double cover) {
        const size_t i = static_cast<size_t>(y) * m_width + x;
        const double oldAlpha = m_alpha[i] / 255.0;
        const double newAlpha = cover + oldAlpha * (1 - cover);
        auto mix = [&](unsigned char& channel, unsigned char value) {
            const double mixed =
                newAlpha > 0 ? (value * cover + channel * oldAlpha * (1 - cover)) / newAlpha : 0;
            channel = static_cast<unsigned char>(std::clamp(mixed, 0.0, 255.0));
        };
        mix(m_rgb[i * 3], c.r);
        mix(m_rgb[i * 3 + 1], c.g);
        mix(m_rgb[i * 3 + 2], c.b);
        m_alpha[i] = static_cast<unsigned char>(std::clamp(newAlpha * 255.0, 0.0, 255.0));
    }

    uint32_t m_width;
    uint32_t m_height;
    uint32_t m_bpp;
    std::vector<unsigned char> m_rgb;
    std::vector<unsigned char> m_alpha;
};

const Colour kWhite{255, 255, 255};
const Colour kBlue{40, 110, 210};
const Colour kLightBlue{150, 200, 250};
const Colour kGreen{40, 160, 60};
const Colour kRed{210, 40, 40};
const Colour kDark{30, 30, 30};
const Colour kGold{230, 180, 40};
const Colour kGrey{120, 120, 130};

// Keeps each drawn picture for the rest of the run; a record points into it.
const PVEmbeddedImage* Keep(const std::function<void(Canvas&)>& draw, uint32_t w, uint32_t h, uint32_t bpp) {
    // Both lists hold pointers, so when they grow, the canvases and records stay where they are.
    // Storing either by value would leave earlier callers with dangling addresses.
    static std::vector<std::unique_ptr<Canvas>> kept;
    auto canvas = std::make_unique<Canvas>(w, h, bpp);
    draw(*canvas);
    static std::vector<std::unique_ptr<PVEmbeddedImage>> records;
    records.push_back(std::make_unique<PVEmbeddedImage>(canvas->Record()));
    kept.push_back(std::move(canvas));
    return records.back().get();
}

// Tool pictures are 46 × 38 with the drawing centred in a 38 × 38 square.
constexpr double kCx = 23;
constexpr double kCy = 19;

const PVEmbeddedImage* Tool(const std::function<void(Canvas&)>& draw) {
    return Keep(draw, 46, 38, 4);
}

void Globe(Canvas& c) {
    c.ShadedDisc(kCx, kCy, 16, kBlue);
    c.Ring(kCx, kCy, 16, 1.5, Colour{20, 60, 140});
    // Meridians and parallels of the globe.
    c.Fill(
        [](double x, double y) {
            // An ellipse with half axes 7 and 16. The value d is a squared distance, so the lower
            // limit of 0.78 leaves a line about 0.8 pixels wide at the sides and nearly 2 at the
            // top and bottom.
            const double dx = (x - kCx) / 7.0;
            const double dy = (y - kCy) / 16.0;
            const double d = dx * dx + dy * dy;
            return d <= 1.0 && d >= 0.78;
        },
        kLightBlue);
    c.Rect(kCx - 0.7, kCy - 15.5, kCx + 0.7, kCy + 15.5, kLightBlue);
    c.Rect(kCx - 15.5, kCy - 0.7, kCx + 15.5, kCy + 0.7, kLightBlue);
    c.Fill(
        [](double x, double y) {
            // Two level lines, 8 above and 8 below the centre, cut off at radius 15.5 so that they
            // end within the disc.
            return (std::abs(y - (kCy - 8)) < 0.7 || std::abs(y - (kCy + 8)) < 0.7) &&
                   std::hypot(x - kCx, y - kCy) < 15.5;
        },
        kLightBlue);
}

}  // namespace

// The record must not be null, and its buffers must last until the bitmap is made. The `true`
// arguments tell the image not to free them.
wxBitmap GetBitmap(const PVEmbeddedImage* gimg) {
    wxASSERT(gimg->pixel_data);
    // The image only borrows the record's bytes.
    wxImage image(static_cast<int>(gimg->width), static_cast<int>(gimg->height),
                  const_cast<unsigned char*>(gimg->pixel_data), true);
    if (gimg->bytes_per_pixel == 4) {
        wxASSERT(gimg->alpha_data != 0);
        image.SetAlpha(const_cast<unsigned char*>(gimg->alpha_data), true);
    } else if (gimg->bytes_per_pixel == 3) {
        // Without alpha, pure black counts as transparent, so a three-byte picture cannot show
        // black itself.
        image.SetMaskColour(0, 0, 0);
    } else {
        // The thrown object is a wxString, not a std::exception, so a handler has to name that
        // type.
        throw wxString("Error in toolbar icon, it doesn't have 24 nor 32 bits colour depth");
    }
    return wxBitmap(image, -1, 1.0);
}

namespace pvicons {

const PVEmbeddedImage* Connect() {
    // The static makes the drawing happen once, at the first call; the other functions here work
    // the same way.
    static const PVEmbeddedImage* image = Tool(Globe);
    return image;
}

const PVEmbeddedImage* Disconnect() {
    static const PVEmbeddedImage* image = Tool([](Canvas& c) {
        Globe(c);
        c.Ring(kCx, kCy, 17, 4, kRed);
        // The bar ends about 16.3 from the centre, between the ring's edges at 13 and 17, so the
        // two join without a gap or an overhang.
        c.Line({kCx - 11.5, kCy - 11.5}, {kCx + 11.5, kCy + 11.5}, 4, kRed);
    });
    return image;
}

const PVEmbeddedImage* Start() {
    static const PVEmbeddedImage* image = Tool([](Canvas& c) {
        c.ShadedDisc(kCx, kCy, 16, kGreen);
        // The triangle reaches 9 to the right but only 5 to the left, which puts its centre of
        // mass near the middle of the disc.
        c.Polygon({{kCx - 5, kCy - 9}, {kCx + 9, kCy}, {kCx - 5, kCy + 9}}, kWhite);
    });
    return image;
}

const PVEmbeddedImage* Stop() {
    static const PVEmbeddedImage* image = Tool([](Canvas& c) {
        std::vector<Point> octagon;
        for (int i = 0; i < 8; ++i) {
            // Starting at 22.5 degrees gives the octagon level and upright sides. The first corner
            // is about (37.8, 25.1).
            const double angle = (22.5 + 45 * i) * M_PI / 180;
            octagon.push_back({kCx + 16 * std::cos(angle), kCy + 16 * std::sin(angle)});
        }
        c.Polygon(octagon, kRed);
        c.Line({kCx - 7, kCy - 7}, {kCx + 7, kCy + 7}, 4, kWhite);
        c.Line({kCx - 7, kCy + 7}, {kCx + 7, kCy - 7}, 4, kWhite);
    });
    return image;
}

const PVEmbeddedImage* Add() {
    static const PVEmbeddedImage* image = Tool([](Canvas& c) {
        // Leaves open the 60 degrees at the upper right; the blue slice fills that angle from a
        // centre moved 4 right and 3 up.
        c.Slice(kCx - 2, kCy + 1, 15, 0, 300, kGreen);
        // The slice set apart.
        c.Slice(kCx + 2, kCy - 2, 15, 300, 360, kBlue);
    });
    return image;
}

const PVEmbeddedImage* Delete() {
    static const PVEmbeddedImage* image = Tool([](Canvas& c) {
        c.ShadedDisc(kCx - 2, kCy + 3, 13, kDark);
        c.Line({kCx + 5, kCy - 6}, {kCx + 9, kCy - 10}, 5, kGrey);
        c.Line({kCx + 9, kCy - 10}, {kCx + 13, kCy - 13}, 1.5, Colour{140, 100, 50});
        c.Disc(kCx + 14, kCy - 14, 3, Colour{250, 150, 20});
        // Smaller than the disc before it on the same centre, so an orange rim 1.5 wide remains.
        c.Disc(kCx + 14, kCy - 14, 1.5, Colour{255, 240, 120});
    });
    return image;
}

const PVEmbeddedImage* Preferences() {
    static const PVEmbeddedImage* image = Tool([](Canvas& c) {
        c.ShadedDisc(kCx, kCy, 16, kGreen);
        // Screwdriver: shaft and handle.
        c.Line({kCx - 9, kCy + 9}, {kCx + 7, kCy - 7}, 2.5, kWhite);
        c.Line({kCx + 5, kCy - 5}, {kCx + 10, kCy - 10}, 5, kWhite);
        // Wrench: handle and open jaw.
        c.Line({kCx + 8, kCy + 8}, {kCx - 6, kCy - 6}, 3.5, kWhite);
        c.Disc(kCx - 8, kCy - 8, 5, kWhite);
        // Painting cannot erase, so the gap in the jaw is made by a disc in the ground's colour,
        // after the white one.
        c.Disc(kCx - 10, kCy - 10, 2.5, kGreen);
    });
    return image;
}

const PVEmbeddedImage* SpeedControl() {
    static const PVEmbeddedImage* image = Tool([](Canvas& c) {
        // Angles from 180 to 360 are the upper half, as y points down. The white slice on top
        // leaves a grey rim 3 wide.
        c.Slice(kCx, kCy + 6, 17, 180, 360, kGrey);
        c.Slice(kCx, kCy + 6, 14, 180, 360, kWhite);
        for (int i = 0; i <= 6; ++i) {
            // Seven marks 30 degrees apart, from left over the top (i = 3 gives 270) to the right.
            // They end at 13.5, just inside the white area.
            const double angle = (180 + 30 * i) * M_PI / 180;
            c.Line({kCx + 10 * std::cos(angle), kCy + 6 + 10 * std::sin(angle)},
                   {kCx + 13.5 * std::cos(angle), kCy + 6 + 13.5 * std::sin(angle)}, 1.5, kDark);
        }
        c.Line({kCx, kCy + 6}, {kCx + 8, kCy - 4}, 2.5, kRed);
        // Drawn last to cover the start of the needle.
        c.Disc(kCx, kCy + 6, 2.5, kDark);
    });
    return image;
}

const PVEmbeddedImage* Feedback() {
    static const PVEmbeddedImage* image = Tool([](Canvas& c) {
        c.ShadedDisc(kCx, kCy, 16, kRed);
        c.Rect(kCx - 9, kCy - 3, kCx + 9, kCy + 8, kWhite);
        // The open flap.
        c.Polygon({{kCx - 9, kCy - 3}, {kCx, kCy - 10}, {kCx + 9, kCy - 3}}, Colour{235, 235, 235});
        // These two lines meet below the middle of the top edge and must follow the white shapes,
        // which would cover them.
        c.Line({kCx - 9, kCy - 3}, {kCx, kCy + 3}, 1.2, kGrey);
        c.Line({kCx + 9, kCy - 3}, {kCx, kCy + 3}, 1.2, kGrey);
    });
    return image;
}

const PVEmbeddedImage* Upgrade() {
    static const PVEmbeddedImage* image = Tool([](Canvas& c) {
        c.ShadedDisc(kCx, kCy, 16, kGold);
        c.Ring(kCx, kCy, 13, 1.2, Colour{180, 130, 20});
        // All corners stay within 11 of the centre, clear of the ring's inner edge at 11.8.
        c.Polygon({{kCx, kCy - 11},
                   {kCx + 8, kCy - 1},
                   {kCx + 3, kCy - 1},
                   {kCx + 3, kCy + 10},
                   {kCx - 3, kCy + 10},
                   {kCx - 3, kCy - 1},
                   {kCx - 8, kCy - 1}},
                  kWhite);
    });
    return image;
}

const PVEmbeddedImage* Bugreport() {
    static const PVEmbeddedImage* image = Keep(
        [](Canvas& c) {
            const Colour yellow{250, 210, 20};
            const Colour mark{200, 120, 0};
            // An octagon outline, one pixel wide, on a black (transparent) ground.
            static const char* const kRows[] = {
                "....yyyyyyy.....", "...y.......y....", "..y.........y...", ".y.....m.....y..",
                "y......m......y.", "y......m......y.", "y......m......y.", "y......m......y.",
                "y......m......y.", "y......m......y.", "y..............y", ".y.....m.....y..",
                "..y.........y...", "...y.......y....", "....yyyyyyy.....", "................"};
            // Pixels are set outright because this picture carries no alpha: a blended edge would
            // be a dark colour that the black mask does not remove. Each row needs 16 characters
            // to match the loop.
            for (uint32_t y = 0; y < 16; ++y) {
                for (uint32_t x = 0; x < 16; ++x) {
                    if (kRows[y][x] == 'y') {
                        c.Set(x, y, yellow);
                    } else if (kRows[y][x] == 'm') {
                        c.Set(x, y, mark);
                    }
                }
            }
        },
        16, 16, 3);
    return image;
}

const PVEmbeddedImage* FrameIcon() {
    static const PVEmbeddedImage* image = Keep(
        [](Canvas& c) {
            // A parcel seen from the front with a blue arrow into it.
            c.Polygon({{3, 12}, {16, 7}, {29, 12}, {29, 27}, {16, 31}, {3, 27}}, Colour{190, 140, 80});
            // Covers the left half of the outline in a darker brown, which leaves the right half
            // as the lighter side.
            c.Polygon({{3, 12}, {16, 16}, {16, 31}, {3, 27}}, Colour{160, 110, 60});
            c.Line({16, 16}, {29, 12}, 1, Colour{120, 80, 40});
            c.Polygon({{12, 1}, {20, 1}, {20, 8}, {24, 8}, {16, 15}, {8, 8}, {12, 8}}, kBlue);
        },
        32, 32, 4);
    return image;
}

const PVEmbeddedImage* AddLink() {
    static const PVEmbeddedImage* image = Keep(
        [](Canvas& c) {
            c.ShadedDisc(12, 12, 11, kGreen);
            c.Polygon({{9, 4}, {15, 4}, {15, 11}, {19, 11}, {12, 19}, {5, 11}, {9, 11}}, kWhite);
        },
        24, 24, 4);
    return image;
}

const PVEmbeddedImage* AddSeveralLinks() {
    static const PVEmbeddedImage* image = Keep(
        [](Canvas& c) {
            c.ShadedDisc(15, 9, 8, kBlue);
            // Overlaps the blue disc, so it has to come second; the arrow then goes on the green
            // one.
            c.ShadedDisc(9, 15, 8, kGreen);
            c.Polygon({{7, 9}, {11, 9}, {11, 14}, {14, 14}, {9, 20}, {4, 14}, {7, 14}}, kWhite);
        },
        24, 24, 4);
    return image;
}

const PVEmbeddedImage* ToolBarBand() {
    static const PVEmbeddedImage* image = Keep(
        [](Canvas& c) {
            for (uint32_t y = 0; y < 65; ++y) {
                // Lighter in the middle, darker towards the edges.
                const double t = 1.0 - std::abs(y - 32.0) / 32.0;
                const Colour band{static_cast<unsigned char>(40 + 120 * t),
                                  static_cast<unsigned char>(90 + 120 * t),
                                  static_cast<unsigned char>(170 + 80 * t)};
                for (uint32_t x = 0; x < 1000; ++x) {
                    c.Set(x, y, band);
                }
            }
        },
        1000, 65, 3);
    return image;
}

}  // namespace pvicons
