#pragma once

#include <QRect>
#include <span>

/// Where a control of the main window stands, in pixels of the client area. Labels and
/// static texts take their width and height from their caption; the size here is the one
/// they have with the window font.
struct ControlPlace
{
    const char *name;
    int left, top, width, height;
};

constexpr int Form1ClientWidth = 1019;
constexpr int Form1ClientHeight = 560;

/// Every control of the main window, in the order in which the window creates them. The
/// caption labels of the two labeled edits are listed as LabeledEdit1Label and
/// LabeledEdit4Label.
std::span<const ControlPlace> Form1Layout();

/// The place of the named control.
QRect PlaceOf(const char *name);
