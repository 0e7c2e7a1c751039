/*
 * Builds the table that says where the controls of the main window stand and how they look at
 * start. Small constexpr makers, one for each kind of control and one more for captions that show
 * a number, fill the rows, so the whole table is a compile-time constant. A control's enum value
 * is also its row index, and two static assertions hold the table to that. The lookups at the end
 * rely on it and index straight into the table without searching.
 */
#include "app/tform1_layout.h"

#include "core/file_layout.h"

#include <cstddef>

namespace {

using enum Form1Control;

// Names for the bold argument of caption(), so that a table row does not show a bare true or
// false.
constexpr bool Bold = true;
constexpr bool Regular = false;

// The rows of the table, one maker for each kind of control.
constexpr ControlPlace placed(Form1Control control, const char *name, TRect at, ControlKind kind)
{
    // The values are matched to the members of ControlPlace by position, so these seven must stay
    // its first members in this order. The four ints could be swapped without a compile error. The
    // members after kind keep their defaults: empty text, number 0, a bold font 13 pixels high, no
    // colours, enabled.
    return {control, name, at.left, at.top, at.width, at.height, kind};
}
constexpr ControlPlace image(Form1Control control, const char *name, TRect at)
{
    return placed(control, name, at, ControlKind::Image);
}
// A row that passes enabled has to pass a background first; the label of LabeledEdit4 gives {}
// there for none.
constexpr ControlPlace caption(Form1Control control, const char *name, TRect at, const char *text,
                               int pixelHeight, bool bold, TColor colour,
                               std::optional<TColor> background = {}, bool enabled = true)
{
    ControlPlace row = placed(control, name, at, ControlKind::Caption);
    row.text = text;
    row.pixelHeight = pixelHeight;
    row.bold = bold;
    row.colour = colour;
    row.background = background;
    row.enabled = enabled;
    return row;
}
/// A caption that shows a number, black on yellow.
constexpr ControlPlace number(Form1Control control, const char *name, TRect at, int value)
{
    // The text is null here, not the empty string that other rows have by default, so whoever
    // reads such a row has to take its caption from number.
    ControlPlace row = caption(control, name, at, nullptr, 13, Bold, clBlack, clYellow);
    row.number = value;
    return row;
}
constexpr ControlPlace edit(Form1Control control, const char *name, TRect at, bool enabled = true)
{
    ControlPlace row = placed(control, name, at, ControlKind::Edit);
    row.enabled = enabled;
    return row;
}
// The colour has no default, so each button row states its choice: {} leaves the system's text
// colour. The weight stays at the default, bold.
constexpr ControlPlace button(Form1Control control, const char *name, TRect at, const char *text,
                              int pixelHeight, std::optional<TColor> colour)
{
    ControlPlace row = placed(control, name, at, ControlKind::Button);
    row.text = text;
    row.pixelHeight = pixelHeight;
    row.colour = colour;
    return row;
}
// Here colour holds the entry selected at start, not a text colour.
constexpr ControlPlace colourBox(Form1Control control, const char *name, TRect at, TColor selected)
{
    ControlPlace row = placed(control, name, at, ControlKind::ColourBox);
    row.colour = selected;
    return row;
}
constexpr ControlPlace upDown(Form1Control control, const char *name, TRect at, int position)
{
    ControlPlace row = placed(control, name, at, ControlKind::UpDown);
    row.number = position;
    return row;
}
constexpr ControlPlace checkBox(Form1Control control, const char *name, TRect at, const char *text,
                                int pixelHeight, TColor colour, bool enabled = true)
{
    ControlPlace row = placed(control, name, at, ControlKind::CheckBox);
    row.text = text;
    row.pixelHeight = pixelHeight;
    row.colour = colour;
    row.enabled = enabled;
    return row;
}
/// A text of fixed size that wraps its words, white.
constexpr ControlPlace textArea(Form1Control control, const char *name, TRect at)
{
    // The text stays empty, so the area starts blank. The font is smaller than the default 13
    // pixels but keeps the default bold weight.
    ControlPlace row = placed(control, name, at, ControlKind::TextArea);
    row.pixelHeight = 11;
    row.colour = clWhite;
    return row;
}

// The rectangles are left, top, width, height, not two corners: Image1 at {232, 123, 256, 240}
// covers x 232 to 487 and y 123 to 362. StartLimit goes to both Label1 and UpDown1, and
// StartExtraGlyphs to both Label6 and UpDown2, so each number shown agrees with its arrows at
// start. A new row must go to the same position as its enumerator in Form1Control.
constexpr ControlPlace Places[] = {
    image(Image1, "Image1", {232, 123, 256, 240}),
    image(Image2, "Image2", {752, 123, 256, 240}),
    number(Label1, "Label1", {704, 163, 17, 16}, StartLimit),
    caption(Label2, "Label2", {547, 196, 149, 16}, "Used chars in font 00:", 13, Bold, clWhite),
    caption(Label3, "Label3", {547, 227, 149, 16}, "Used chars in font 01:", 13, Bold, clWhite),
    caption(Label4, "Label4", {547, 256, 149, 16}, "Used chars in font 02:", 13, Bold, clWhite),
    caption(Label5, "Label5", {547, 284, 149, 16}, "Used chars in font 03:", 13, Bold, clWhite),
    number(Label6, "Label6", {595, 421, 17, 16}, StartExtraGlyphs),
    caption(StaticText1, "StaticText1", {181, 8, 698, 28},
            "Convert a Trelk Screen to the format used by Mobrey's software sprite engine", 19,
            Bold, clLime),
    edit(LabeledEdit1, "LabeledEdit1", {148, 63, 745, 21}),
    caption(LabeledEdit1Label, "LabeledEdit1Label", {148, 44, 575, 16},
            "Load the *.FNT, *.SCR, *.COL file from Trelk (8 charsets x 1024 bytes, Screen - "
            "32x30)",
            13, Bold, clSilver),
    button(BitBtn1, "BitBtn1", {893, 64, 20, 22}, "...", 13, clBlack),
    button(BitBtn3, "BitBtn3", {321, 451, 370, 78}, "Convert and Save in the right format", 19,
           clRed),
    caption(StaticText6, "StaticText6", {709, 193, 11, 20}, "0", 13, Regular, clYellow, clSkyBlue),
    caption(StaticText10, "StaticText10", {709, 225, 11, 20}, "0", 13, Regular, clYellow,
            clSkyBlue),
    caption(StaticText11, "StaticText11", {709, 251, 11, 20}, "0", 13, Regular, clYellow,
            clSkyBlue),
    caption(StaticText12, "StaticText12", {709, 281, 11, 20}, "0", 13, Regular, clYellow,
            clSkyBlue),
    colourBox(ColorBox1, "ColorBox1", {73, 196, 145, 22}, clBlue),
    colourBox(ColorBox2, "ColorBox2", {73, 220, 145, 22}, clBlack),
    colourBox(ColorBox3, "ColorBox3", {73, 244, 145, 22}, clWhite),
    colourBox(ColorBox4, "ColorBox4", {73, 268, 145, 22}, clRed),
    caption(StaticText13, "StaticText13", {8, 225, 60, 17}, "Color %01", 11, Bold, clBlack,
            clSkyBlue),
    caption(StaticText14, "StaticText14", {8, 249, 60, 17}, "Color %10", 11, Bold, clBlack,
            clSkyBlue),
    caption(StaticText15, "StaticText15", {8, 273, 60, 17}, "Color %11", 11, Bold, clBlack,
            clSkyBlue),
    caption(StaticText16, "StaticText16", {8, 201, 60, 17}, "Color %00", 11, Bold, clBlack,
            clSkyBlue),
    caption(StaticText17, "StaticText17", {127, 176, 39, 17}, "Colors", 11, Bold, clBlack,
            clSkyBlue),
    caption(StaticText5, "StaticText5", {318, 536, 378, 17},
            "Save in One File: Fonts 00-03, Screen - 32x30, colors - 5x30 rows", 11, Bold, clWhite),
    caption(StaticText2, "StaticText2", {309, 99, 103, 17}, "The Input Screen", 11, Bold, clYellow),
    caption(StaticText4, "StaticText4", {826, 99, 112, 17}, "The Output Screen", 11, Bold,
            clYellow),
    caption(StaticText7, "StaticText7", {504, 164, 197, 17}, "First unused char in every charset",
            11, Bold, clWhite),
    upDown(UpDown1, "UpDown1", {726, 159, 16, 24}, StartLimit),
    button(Button1, "Button1", {519, 195, 19, 20}, "S", 13, {}),
    button(Button2, "Button2", {519, 225, 19, 20}, "S", 13, {}),
    button(Button3, "Button3", {519, 254, 19, 20}, "S", 13, {}),
    button(Button4, "Button4", {519, 283, 19, 20}, "S", 13, {}),
    edit(LabeledEdit4, "LabeledEdit4", {124, 387, 747, 21}, false),
    caption(LabeledEdit4Label, "LabeledEdit4Label", {124, 368, 846, 16},
            "Load & Add Extra Font during the Conversion (Add the Constant chars to FONTS #00-#03 "
            "for example: BOMS, LEDGES etc.)",
            13, Bold, clSilver, {}, false),
    button(Button5, "Button5", {871, 387, 21, 23}, "...", 13, {}),
    caption(StaticText8, "StaticText8", {373, 421, 218, 20}, "How many chars will be added:", 13,
            Bold, clWhite),
    upDown(UpDown2, "UpDown2", {616, 418, 16, 24}, StartExtraGlyphs),
    checkBox(CheckBox1, "CheckBox1", {105, 368, 17, 17}, "", 13, clSilver),
    // Free room of the designed area: right of the conversion button, and below the colours.
    checkBox(CheckBox2, "CheckBox2", {704, 455, 200, 20}, "Fit to the limit by look", 11, clWhite),
    checkBox(CheckBox3, "CheckBox3", {704, 479, 310, 20}, "Show changed cells", 11, clWhite),
    // Fitting by the fewest changed pixels instead: a choice of the fit, so only with it.
    checkBox(CheckBox4, "CheckBox4", {908, 455, 106, 20}, "by pixels", 11, clWhite, false),
    textArea(StaticText18, "StaticText18", {8, 451, 300, 78}),
    // Below the designed area.
    textArea(StaticText19, "StaticText19", {8, 562, 1003, 40}),
};

// Compares each row's control with its index at compile time. If the row of Label2 (value 3) were
// left out, Label3 (value 4) would move to index 3 and the check would fail.
constexpr bool inEnumOrder()
{
    for (std::size_t i = 0; i < std::size(Places); ++i) {
        if (static_cast<std::size_t>(Places[i].control) != i)
            return false;
    }
    return true;
}
static_assert(inEnumOrder(), "one place per control, in the order of Form1Control");
// The order check walks only the rows that exist, so it would miss rows left off the end; this one
// catches them. It names the last enumerator, so a control added after StaticText19 has to take
// its place here.
static_assert(std::size(Places) == static_cast<std::size_t>(StaticText19) + 1);

} // namespace

std::span<const ControlPlace> Form1Layout()
{
    // The span refers to the table itself, which lives as long as the program, so callers may keep
    // it.
    return Places;
}

TRect PlaceOf(Form1Control control)
{
    // No search and no range check: control must be a real enumerator. Label1 has the value 2, so
    // it takes the third row and gives {704, 163, 17, 16}.
    const ControlPlace &place = Places[static_cast<std::size_t>(control)];
    return {place.left, place.top, place.width, place.height};
}

const char *NameOf(Form1Control control)
{
    // Points to a string literal of the table, so the caller neither frees nor copies it to keep
    // it.
    return Places[static_cast<std::size_t>(control)].name;
}
