#include "app/tform1_layout.h"

#include <cstddef>

namespace {

using enum Form1Control;

constexpr ControlPlace Places[] = {
    {Image1, "Image1", 232, 123, 256, 240},
    {Image2, "Image2", 752, 123, 256, 240},
    {Label1, "Label1", 704, 163, 17, 16},
    {Label2, "Label2", 547, 196, 149, 16},
    {Label3, "Label3", 547, 227, 149, 16},
    {Label4, "Label4", 547, 256, 149, 16},
    {Label5, "Label5", 547, 284, 149, 16},
    {Label6, "Label6", 595, 421, 17, 16},
    {StaticText1, "StaticText1", 181, 8, 698, 28},
    {LabeledEdit1, "LabeledEdit1", 148, 63, 745, 21},
    {LabeledEdit1Label, "LabeledEdit1Label", 148, 44, 575, 16},
    {BitBtn1, "BitBtn1", 893, 64, 20, 22},
    {BitBtn3, "BitBtn3", 321, 451, 370, 78},
    {StaticText6, "StaticText6", 709, 193, 11, 20},
    {StaticText10, "StaticText10", 709, 225, 11, 20},
    {StaticText11, "StaticText11", 709, 251, 11, 20},
    {StaticText12, "StaticText12", 709, 281, 11, 20},
    {ColorBox1, "ColorBox1", 73, 196, 145, 22},
    {ColorBox2, "ColorBox2", 73, 220, 145, 22},
    {ColorBox3, "ColorBox3", 73, 244, 145, 22},
    {ColorBox4, "ColorBox4", 73, 268, 145, 22},
    {StaticText13, "StaticText13", 8, 225, 60, 17},
    {StaticText14, "StaticText14", 8, 249, 60, 17},
    {StaticText15, "StaticText15", 8, 273, 60, 17},
    {StaticText16, "StaticText16", 8, 201, 60, 17},
    {StaticText17, "StaticText17", 127, 176, 39, 17},
    {StaticText5, "StaticText5", 318, 536, 378, 17},
    {StaticText2, "StaticText2", 309, 99, 103, 17},
    {StaticText4, "StaticText4", 826, 99, 112, 17},
    {StaticText7, "StaticText7", 504, 164, 197, 17},
    {UpDown1, "UpDown1", 726, 159, 16, 24},
    {Button1, "Button1", 519, 195, 19, 20},
    {Button2, "Button2", 519, 225, 19, 20},
    {Button3, "Button3", 519, 254, 19, 20},
    {Button4, "Button4", 519, 283, 19, 20},
    {LabeledEdit4, "LabeledEdit4", 124, 387, 747, 21},
    {LabeledEdit4Label, "LabeledEdit4Label", 124, 368, 846, 16},
    {Button5, "Button5", 871, 387, 21, 23},
    {StaticText8, "StaticText8", 373, 421, 218, 20},
    {UpDown2, "UpDown2", 616, 418, 16, 24},
    {CheckBox1, "CheckBox1", 105, 368, 17, 17},
    // Free room of the designed area: right of the conversion button, and below the colours.
    {CheckBox2, "CheckBox2", 704, 455, 200, 20},
    {CheckBox3, "CheckBox3", 704, 479, 310, 20},
    {CheckBox4, "CheckBox4", 908, 455, 106, 20},
    {Button6, "Button6", 704, 503, 310, 24},
    {StaticText18, "StaticText18", 8, 451, 300, 78},
    // Below the designed area.
    {StaticText19, "StaticText19", 8, 562, 1003, 40},
};

constexpr bool inEnumOrder()
{
    for (std::size_t i = 0; i < std::size(Places); ++i) {
        if (static_cast<std::size_t>(Places[i].control) != i)
            return false;
    }
    return true;
}
static_assert(inEnumOrder(), "one place per control, in the order of Form1Control");
static_assert(std::size(Places) == static_cast<std::size_t>(StaticText19) + 1);

} // namespace

std::span<const ControlPlace> Form1Layout()
{
    return Places;
}

TRect PlaceOf(Form1Control control)
{
    const ControlPlace &place = Places[static_cast<std::size_t>(control)];
    return {place.left, place.top, place.width, place.height};
}

const char *NameOf(Form1Control control)
{
    return Places[static_cast<std::size_t>(control)].name;
}
