// Draws the pictures of the factory default skin: knob and meter strips, switch states, the list box, the
// section panels and the top bar's buttons. Run at build time; every picture is made here from code, none
// is kept as a file.
//
//   tarsk-skin-art <output folder>

#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

namespace
{

constexpr double kPi = 3.14159265358979323846;
// The knob's travel: from 7:30 to 4:30, clockwise.
constexpr double kKnobStart = 0.75 * kPi;
constexpr double kKnobSweep = 1.5 * kPi;

struct SColour
{
    double r, g, b;
};

constexpr SColour kAccent{0.95, 0.66, 0.16};
constexpr SColour kTrack{0.16, 0.17, 0.20};

void SetColour(cairo_t* cr, SColour c, double alpha = 1.0)
{
    cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha);
}

void RoundedRectangle(cairo_t* cr, double x, double y, double w, double h, double radius)
{
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - radius, y + radius, radius, -0.5 * kPi, 0);
    cairo_arc(cr, x + w - radius, y + h - radius, radius, 0, 0.5 * kPi);
    cairo_arc(cr, x + radius, y + h - radius, radius, 0.5 * kPi, kPi);
    cairo_arc(cr, x + radius, y + radius, radius, kPi, 1.5 * kPi);
    cairo_close_path(cr);
}

// A recessed field of the whole frame with the small down arrow of a drop-down at (x, y).
void DrawDropDownField(cairo_t* cr, double width, double height, SColour fill, double x, double y,
                       double arrowWidth, double arrowHeight)
{
    RoundedRectangle(cr, 0.5, 0.5, width - 1.0, height - 1.0, 3);
    SetColour(cr, fill);
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 1.0);
    cairo_set_source_rgb(cr, 0.33, 0.34, 0.38);
    cairo_stroke(cr);
    SetColour(cr, kAccent);
    cairo_move_to(cr, x, y);
    cairo_line_to(cr, x + arrowWidth, y);
    cairo_line_to(cr, x + arrowWidth / 2, y + arrowHeight);
    cairo_close_path(cr);
    cairo_fill(cr);
}

// A strip of frames stacked from top to bottom; draw gets the context translated to each frame.
bool WriteStrip(const std::string& path, int width, int height, int frames,
                const std::function<void(cairo_t*, int frame)>& draw)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height * frames);
    cairo_t* cr = cairo_create(surface);
    for (int frame = 0; frame < frames; ++frame)
    {
        cairo_save(cr);
        cairo_rectangle(cr, 0, frame * height, width, height);
        cairo_clip(cr);
        cairo_translate(cr, 0, frame * height);
        draw(cr, frame);
        cairo_restore(cr);
    }
    cairo_destroy(cr);
    const bool ok = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    if (!ok)
        std::fprintf(stderr, "tarsk-skin-art: could not write %s\n", path.c_str());
    return ok;
}

// A knob of the given diameter: a dark cap, the value arc around it and a pointer.
void DrawKnob(cairo_t* cr, int size, double position, SColour accent)
{
    const double c = size / 2.0;
    const double arcRadius = c - 2.5;
    const double capRadius = c - 7.0;
    const double angle = kKnobStart + position * kKnobSweep;

    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_width(cr, 3.0);
    SetColour(cr, kTrack);
    cairo_arc(cr, c, c, arcRadius, kKnobStart, kKnobStart + kKnobSweep);
    cairo_stroke(cr);
    if (position > 0.0)
    {
        SetColour(cr, accent);
        cairo_arc(cr, c, c, arcRadius, kKnobStart, angle);
        cairo_stroke(cr);
    }

    cairo_pattern_t* cap = cairo_pattern_create_linear(0, c - capRadius, 0, c + capRadius);
    cairo_pattern_add_color_stop_rgb(cap, 0, 0.36, 0.38, 0.43);
    cairo_pattern_add_color_stop_rgb(cap, 1, 0.15, 0.16, 0.19);
    cairo_set_source(cr, cap);
    cairo_arc(cr, c, c, capRadius, 0, 2 * kPi);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(cap);
    cairo_set_line_width(cr, 1.0);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.6);
    cairo_stroke(cr);

    cairo_set_line_width(cr, 2.0);
    cairo_set_source_rgb(cr, 0.93, 0.94, 0.96);
    cairo_move_to(cr, c + std::cos(angle) * capRadius * 0.25, c + std::sin(angle) * capRadius * 0.25);
    cairo_line_to(cr, c + std::cos(angle) * (capRadius - 1.5), c + std::sin(angle) * (capRadius - 1.5));
    cairo_stroke(cr);
}

// An on/off switch: a rounded key with a light that glows when on.
void DrawSwitch(cairo_t* cr, int width, int height, bool on)
{
    RoundedRectangle(cr, 0.5, 0.5, width - 1.0, height - 1.0, 3.0);
    cairo_pattern_t* body = cairo_pattern_create_linear(0, 0, 0, height);
    cairo_pattern_add_color_stop_rgb(body, 0, 0.30, 0.32, 0.36);
    cairo_pattern_add_color_stop_rgb(body, 1, 0.17, 0.18, 0.21);
    cairo_set_source(cr, body);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(body);
    cairo_set_line_width(cr, 1.0);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.7);
    cairo_stroke(cr);

    const double lx = width / 2.0, ly = height / 2.0, lr = height * 0.22;
    if (on)
    {
        cairo_pattern_t* glow = cairo_pattern_create_radial(lx, ly, 0, lx, ly, lr * 2.2);
        cairo_pattern_add_color_stop_rgba(glow, 0, kAccent.r, kAccent.g, kAccent.b, 0.55);
        cairo_pattern_add_color_stop_rgba(glow, 1, kAccent.r, kAccent.g, kAccent.b, 0.0);
        cairo_set_source(cr, glow);
        cairo_arc(cr, lx, ly, lr * 2.2, 0, 2 * kPi);
        cairo_fill(cr);
        cairo_pattern_destroy(glow);
        SetColour(cr, kAccent);
    }
    else
        cairo_set_source_rgb(cr, 0.10, 0.10, 0.12);
    cairo_arc(cr, lx, ly, lr, 0, 2 * kPi);
    cairo_fill(cr);
}

// The colour of a level meter's segment at a share of its height: green, then amber, then red at the top.
SColour LevelColour(double share)
{
    return share > 0.88 ? SColour{0.92, 0.22, 0.18} : share > 0.68 ? SColour{0.95, 0.72, 0.18} : SColour{0.30, 0.80, 0.38};
}

// A vertical bar meter of 4-pixel segments, lit up to the level: in the level colours, or all in one colour
// (an amount, not a level: nothing in it means too loud).
void DrawMeter(cairo_t* cr, int width, int height, double level, const SColour* single)
{
    cairo_set_source_rgb(cr, 0.07, 0.07, 0.09);
    cairo_rectangle(cr, 0, 0, width, height);
    cairo_fill(cr);
    const int segments = height / 4;
    const int lit = int(std::lround(level * segments));
    for (int i = 0; i < segments; ++i)
    {
        const double y = height - (i + 1) * 4.0 + 1.0;
        SetColour(cr, single ? *single : LevelColour(double(i) / segments), i < lit ? 1.0 : 0.13);
        cairo_rectangle(cr, 1, y, width - 2, 3);
        cairo_fill(cr);
    }
}

// The peak hold's mark over a meter bar: the one segment at the level, brighter, on a clear background.
void DrawHoldMark(cairo_t* cr, int width, int height, double level)
{
    const int segments = height / 4;
    const int top = int(std::lround(level * segments)) - 1;
    if (top < 0)
        return;
    const SColour colour = LevelColour(double(top) / segments);
    SetColour(cr, SColour{0.5 + colour.r * 0.5, 0.5 + colour.g * 0.5, 0.5 + colour.b * 0.5});
    cairo_rectangle(cr, 1, height - (top + 1) * 4.0 + 1.0, width - 2, 3);
    cairo_fill(cr);
}

// A panel for a stage: a slightly lighter, rounded area with a thin border, cut into the nine pieces of
// a group box (corners, edges, centre; 8 by 8 pixels each) so that it stretches to any size.
bool WritePanel(const std::string& folder, const char* name, SColour fill, SColour border)
{
    constexpr int kPiece = 8;
    cairo_surface_t* whole = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 3 * kPiece, 3 * kPiece);
    cairo_t* cr = cairo_create(whole);
    RoundedRectangle(cr, 0.5, 0.5, 3 * kPiece - 1.0, 3 * kPiece - 1.0, 6.0);
    SetColour(cr, fill);
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 1.0);
    SetColour(cr, border);
    cairo_stroke(cr);
    cairo_destroy(cr);

    static const char* const kRegions[9] = {"_top_left", "_top",         "_top_right", "_left",  "_center",
                                            "_right",    "_bottom_left", "_bottom",    "_bottom_right"};
    bool ok = true;
    for (int i = 0; i < 9; ++i)
    {
        cairo_surface_t* piece = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kPiece, kPiece);
        cairo_t* pc = cairo_create(piece);
        cairo_set_source_surface(pc, whole, -(i % 3) * kPiece, -(i / 3) * kPiece);
        cairo_paint(pc);
        cairo_destroy(pc);
        const std::string path = folder + name + kRegions[i] + ".png";
        if (cairo_surface_write_to_png(piece, path.c_str()) != CAIRO_STATUS_SUCCESS)
        {
            std::fprintf(stderr, "tarsk-skin-art: could not write %s\n", path.c_str());
            ok = false;
        }
        cairo_surface_destroy(piece);
    }
    cairo_surface_destroy(whole);
    return ok;
}

// The states of a small action button, each written as its own picture.
enum class EButtonState
{
    kNormal,
    kHover,
    kPushed,
    kDisabled
};

// A small square key like the switches' body, lighter under the mouse and darker while pushed, with an
// icon drawn on top in the accent colour (grey when disabled).
void DrawIconButton(cairo_t* cr, int size, EButtonState state, const std::function<void(cairo_t*, double)>& icon)
{
    const double lift = state == EButtonState::kHover ? 0.06 : state == EButtonState::kPushed ? -0.05 : 0.0;
    RoundedRectangle(cr, 0.5, 0.5, size - 1.0, size - 1.0, 3.0);
    cairo_pattern_t* body = cairo_pattern_create_linear(0, 0, 0, size);
    if (state == EButtonState::kPushed)
    {
        cairo_pattern_add_color_stop_rgb(body, 0, 0.12, 0.125, 0.145);
        cairo_pattern_add_color_stop_rgb(body, 1, 0.20, 0.21, 0.24);
    }
    else
    {
        cairo_pattern_add_color_stop_rgb(body, 0, 0.30 + lift, 0.32 + lift, 0.36 + lift);
        cairo_pattern_add_color_stop_rgb(body, 1, 0.17 + lift, 0.18 + lift, 0.21 + lift);
    }
    cairo_set_source(cr, body);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(body);
    cairo_set_line_width(cr, 1.0);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.7);
    cairo_stroke(cr);
    if (state == EButtonState::kDisabled)
        cairo_set_source_rgb(cr, 0.38, 0.39, 0.42);
    else
        SetColour(cr, kAccent);
    icon(cr, size / 2.0);
}

// A triangle pointing left (direction -1) or right (+1) around the centre.
void DrawArrowIcon(cairo_t* cr, double c, double direction)
{
    cairo_move_to(cr, c + direction * 4.0, c);
    cairo_line_to(cr, c - direction * 3.0, c - 5.0);
    cairo_line_to(cr, c - direction * 3.0, c + 5.0);
    cairo_close_path(cr);
    cairo_fill(cr);
}

// A curved arrow turning back to the left (undo, direction -1) or on to the right (redo, +1).
void DrawTurnIcon(cairo_t* cr, double c, double direction)
{
    cairo_save(cr);
    cairo_translate(cr, c, c);
    cairo_scale(cr, -direction, 1.0);
    cairo_set_line_width(cr, 2.0);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    // The shaft: from the lower right up and round to the left.
    cairo_move_to(cr, 4.5, 5.0);
    cairo_curve_to(cr, 6.5, 0.0, 3.5, -3.0, -1.5, -3.0);
    cairo_stroke(cr);
    // The head at the left end.
    cairo_move_to(cr, -6.0, -3.0);
    cairo_line_to(cr, -1.0, -7.0);
    cairo_line_to(cr, -1.0, 1.0);
    cairo_close_path(cr);
    cairo_fill(cr);
    cairo_restore(cr);
}

// Three bars: the main menu.
void DrawMenuIcon(cairo_t* cr, double c)
{
    for (int i = -1; i <= 1; ++i)
    {
        RoundedRectangle(cr, c - 6.0, c + i * 4.5 - 1.0, 12.0, 2.0, 1.0);
        cairo_fill(cr);
    }
}

// Writes the four state pictures of an icon button: name.png, name_hover.png, name_pushed.png and
// name_disabled.png.
bool WriteIconButton(const std::string& folder, const char* name, int size,
                     const std::function<void(cairo_t*, double)>& icon)
{
    static const struct
    {
        EButtonState state;
        const char* suffix;
    } kStates[] = {{EButtonState::kNormal, ""},
                   {EButtonState::kHover, "_hover"},
                   {EButtonState::kPushed, "_pushed"},
                   {EButtonState::kDisabled, "_disabled"}};
    bool ok = true;
    for (const auto& entry : kStates)
        ok = WriteStrip(folder + name + entry.suffix + ".png", size, size, 1,
                        [&](cairo_t* cr, int) { DrawIconButton(cr, size, entry.state, icon); }) &&
             ok;
    return ok;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: tarsk-skin-art <output folder>\n");
        return 2;
    }
    const std::string folder = std::string(argv[1]) + "/";
    // Enough frames that a knob turning continuously moves by less than 2.2 degrees a frame.
    constexpr int kKnobFrames = 128;
    constexpr int kMeterFrames = 41;
    bool ok = true;
    ok = WriteStrip(folder + "knob.png", 40, 40, kKnobFrames,
                    [](cairo_t* cr, int frame) { DrawKnob(cr, 40, frame / double(kKnobFrames - 1), kAccent); }) && ok;
    ok = WriteStrip(folder + "knob_small.png", 30, 30, kKnobFrames,
                    [](cairo_t* cr, int frame) {
                        DrawKnob(cr, 30, frame / double(kKnobFrames - 1), SColour{0.40, 0.72, 0.95});
                    }) && ok;
    ok = WriteStrip(folder + "switch.png", 30, 16, 2,
                    [](cairo_t* cr, int frame) { DrawSwitch(cr, 30, 16, frame == 1); }) && ok;
    // Meters in two heights: beside a row of knobs and beside two rows. Each comes as the level bar, the
    // peak hold's mark over it, and the single-colour bar of an amount.
    static const struct
    {
        const char* name;
        int height;
    } kMeterSizes[] = {{"short", 48}, {"tall", 120}};
    for (const auto& size : kMeterSizes)
    {
        const int height = size.height;
        const std::string suffix = std::string("_") + size.name + ".png";
        ok = WriteStrip(folder + "meter" + suffix, 8, height, kMeterFrames,
                        [height](cairo_t* cr, int frame) {
                            DrawMeter(cr, 8, height, frame / double(kMeterFrames - 1), nullptr);
                        }) && ok;
        ok = WriteStrip(folder + "hold" + suffix, 8, height, kMeterFrames,
                        [height](cairo_t* cr, int frame) {
                            DrawHoldMark(cr, 8, height, frame / double(kMeterFrames - 1));
                        }) && ok;
        ok = WriteStrip(folder + "amount" + suffix, 8, height, kMeterFrames,
                        [height](cairo_t* cr, int frame) {
                            DrawMeter(cr, 8, height, frame / double(kMeterFrames - 1), &kAccent);
                        }) && ok;
    }
    // The list box: one frame, a recessed field with a small down arrow at the right.
    ok = WriteStrip(folder + "list.png", 110, 20, 1,
                    [](cairo_t* cr, int) {
                        DrawDropDownField(cr, 110, 20, SColour{0.11, 0.115, 0.135}, 98, 8, 6, 4);
                    }) &&
         ok;
    ok = WritePanel(folder, "panel", SColour{0.185, 0.195, 0.225}, SColour{0.29, 0.30, 0.34}) && ok;
    // The dark screen behind the curves.
    ok = WritePanel(folder, "screen", SColour{0.075, 0.08, 0.095}, SColour{0.05, 0.05, 0.06}) && ok;
    // The top bar: the presets field, its arrows, undo and redo, the main menu, and the mark of a
    // modified preset (frame 0 empty, frame 1 lit).
    constexpr int kBarButton = 22;
    ok = WriteIconButton(folder, "previous", kBarButton, [](cairo_t* cr, double c) { DrawArrowIcon(cr, c, -1.0); }) &&
         ok;
    ok = WriteIconButton(folder, "next", kBarButton, [](cairo_t* cr, double c) { DrawArrowIcon(cr, c, 1.0); }) && ok;
    ok = WriteIconButton(folder, "undo", kBarButton, [](cairo_t* cr, double c) { DrawTurnIcon(cr, c, -1.0); }) && ok;
    ok = WriteIconButton(folder, "redo", kBarButton, [](cairo_t* cr, double c) { DrawTurnIcon(cr, c, 1.0); }) && ok;
    ok = WriteIconButton(folder, "menu", kBarButton, [](cairo_t* cr, double c) { DrawMenuIcon(cr, c); }) && ok;
    for (const char* suffix : {"", "_hover"})
        ok = WriteStrip(folder + "preset_field" + suffix + ".png", 240, kBarButton, 1,
                        [suffix](cairo_t* cr, int) {
                            const double lift = *suffix ? 0.03 : 0.0;
                            const SColour fill{0.075 + lift, 0.08 + lift, 0.095 + lift};
                            DrawDropDownField(cr, 240, kBarButton, fill, 226, 9, 7, 4.5);
                        }) &&
             ok;
    ok = WriteStrip(folder + "modified.png", 10, 10, 2,
                    [](cairo_t* cr, int frame) {
                        if (frame == 0)
                            return;
                        SetColour(cr, kAccent);
                        cairo_arc(cr, 5, 5, 3, 0, 2 * kPi);
                        cairo_fill(cr);
                    }) &&
         ok;
    return ok ? 0 : 1;
}
