#include "app/tform1_layout.h"

#include <array>
#include <cstring>
#include <stdexcept>

namespace {
constexpr std::array<ControlPlace, 42> Places = {{
    {"Image1", 232, 123, 256, 240},
    {"Image2", 752, 123, 256, 240},
    {"Label1", 704, 163, 17, 16},
    {"Label2", 547, 196, 149, 16},
    {"Label3", 547, 227, 149, 16},
    {"Label4", 547, 256, 149, 16},
    {"Label5", 547, 284, 149, 16},
    {"Label6", 595, 421, 17, 16},
    {"StaticText1", 181, 8, 698, 28},
    {"LabeledEdit1", 148, 63, 745, 21},
    {"LabeledEdit1Label", 148, 44, 575, 16},
    {"BitBtn1", 893, 64, 20, 22},
    {"BitBtn3", 321, 451, 370, 78},
    {"StaticText6", 709, 193, 11, 20},
    {"StaticText10", 709, 225, 11, 20},
    {"StaticText11", 709, 251, 11, 20},
    {"StaticText12", 709, 281, 11, 20},
    {"ColorBox1", 73, 196, 145, 22},
    {"ColorBox2", 73, 220, 145, 22},
    {"ColorBox3", 73, 244, 145, 22},
    {"ColorBox4", 73, 268, 145, 22},
    {"StaticText13", 8, 225, 60, 17},
    {"StaticText14", 8, 249, 60, 17},
    {"StaticText15", 8, 273, 60, 17},
    {"StaticText16", 8, 201, 60, 17},
    {"StaticText17", 127, 176, 39, 17},
    {"StaticText5", 318, 536, 378, 17},
    {"StaticText2", 309, 99, 103, 17},
    {"StaticText4", 826, 99, 112, 17},
    {"StaticText7", 504, 164, 197, 17},
    {"UpDown1", 726, 159, 16, 24},
    {"Button1", 519, 195, 19, 20},
    {"Button2", 519, 225, 19, 20},
    {"Button3", 519, 254, 19, 20},
    {"Button4", 519, 283, 19, 20},
    {"LabeledEdit4", 124, 387, 747, 21},
    {"LabeledEdit4Label", 124, 368, 846, 16},
    {"Button5", 871, 387, 21, 23},
    {"StaticText8", 373, 421, 218, 20},
    {"UpDown2", 616, 418, 16, 24},
    {"CheckBox1", 105, 368, 17, 17},
    {"Form1", 124, 81, Form1ClientWidth, Form1ClientHeight},
}};
} // namespace

std::span<const ControlPlace> Form1Layout()
{
    return {Places.data(), Places.size() - 1};
}

QRect PlaceOf(const char *name)
{
    for (const ControlPlace &place : Places) {
        if (std::strcmp(place.name, name) == 0)
            return QRect(place.left, place.top, place.width, place.height);
    }
    throw std::invalid_argument(name);
}
