// A gradient shown in the terminal as the .ggr file written for it paints it,
// so that the listing tells the sky from the metal before GIMP is opened.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "css_values.h"

// The colours of a .ggr text at the positions, as GIMP paints its segments:
// the segment that holds the position (a position on a boundary belongs to
// the segment after it, so zero-width segments are never seen), linear
// blending of the segment's two end colours, bent at its middle point.
// Transparent black where the text has no segments.
std::vector<CssColour> SampleGradientText(std::string_view ggrText, const std::vector<double>& positions);

// The entry of the 256-colour palette nearest to the colour (each channel
// 0 to 1): one of its 6x6x6 cube (16-231) or its grey ramp (232-255), whose
// colours are the same on every terminal.
int NearestPaletteEntry(double r, double g, double b);

// How many colours the terminal shows.
enum class ColourDepth { Palette256, TrueColour };

// The preview of one gradient: a line end, then 48 cells, each a blank on the
// colour at the cell's centre (the centres from 0 to 1), mixed over mid grey
// by its opacity; the colours are reset at the end.
std::string PreviewLine(std::string_view ggrText, ColourDepth depth);
