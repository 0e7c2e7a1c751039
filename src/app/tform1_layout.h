#pragma once

#include "controls/control.h"

#include <array>
#include <optional>
#include <span>

/// The controls of the main window, in the order in which the window creates them. The
/// caption labels of the two labeled edits are LabeledEdit1Label and LabeledEdit4Label. The
/// controls after CheckBox1 are additions to the designed window.
enum class Form1Control {
    Image1,
    Image2,
    Label1,
    Label2,
    Label3,
    Label4,
    Label5,
    Label6,
    StaticText1,
    LabeledEdit1,
    LabeledEdit1Label,
    BitBtn1,
    BitBtn3,
    StaticText6,
    StaticText10,
    StaticText11,
    StaticText12,
    ColorBox1,
    ColorBox2,
    ColorBox3,
    ColorBox4,
    StaticText13,
    StaticText14,
    StaticText15,
    StaticText16,
    StaticText17,
    StaticText5,
    StaticText2,
    StaticText4,
    StaticText7,
    UpDown1,
    Button1,
    Button2,
    Button3,
    Button4,
    LabeledEdit4,
    LabeledEdit4Label,
    Button5,
    StaticText8,
    UpDown2,
    CheckBox1,
    CheckBox2,    // fit the picture to the limit before converting
    CheckBox3,    // outline the changed cells on the output preview
    CheckBox4,    // fit by the fewest changed pixels rather than by look
    StaticText18, // what the pointer is over in a preview
    StaticText19, // the status line, below the designed area
};

/// What kind of control stands at a place of the main window.
enum class ControlKind {
    Image,     // TImage
    Caption,   // TLabel sized to its caption
    TextArea,  // TLabel of fixed size that wraps its words
    Edit,      // TEdit
    Button,    // TButton
    ColourBox, // TColorBox
    UpDown,    // TUpDown from 1 to 128
    CheckBox,  // TCheckBox
};

/// Where a control of the main window stands, in pixels of the client area, and how it looks
/// at start. Labels and static texts take their width and height from their caption; the size
/// here is the one they have with the window font.
struct ControlPlace
{
    Form1Control control;
    const char *name; // the control's object name
    int left, top, width, height;
    ControlKind kind;
    /// The caption; for a caption that shows a number, or a spin button, that number.
    const char *text = "";
    int number = 0;
    /// The font's height in pixels and weight, where the control has a font of its own.
    int pixelHeight = 13;
    bool bold = true;
    /// The text colour (none: the system's); for a colour box, the colour selected.
    std::optional<TColor> colour = {};
    std::optional<TColor> background = {};
    bool enabled = true;
};

/// The designed client area, at the top left of the window's client area.
constexpr int Form1DesignedWidth = 1019;
constexpr int Form1DesignedHeight = 560;
/// The client area with the status line below the designed area.
constexpr int Form1ClientWidth = Form1DesignedWidth;
constexpr int Form1ClientHeight = 604;
/// Where the window is first shown on the screen, as far as the screen has room.
constexpr TPoint Form1Position{124, 81};

/// Every control of the main window, in the order of Form1Control.
std::span<const ControlPlace> Form1Layout();

/// The place of a control.
TRect PlaceOf(Form1Control control);
/// Its object name.
const char *NameOf(Form1Control control);
/// Whether it belongs to the designed window (else it is an addition).
constexpr bool IsDesigned(Form1Control control)
{
    return control <= Form1Control::CheckBox1;
}
