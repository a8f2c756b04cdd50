#pragma once
// The program's sequence of well-separated colours, for elements that get a
// colour of their own (drawing elements, sections): HSV with saturation 0.65
// and value 0.95, the hue starting at 0 and advancing by the golden ratio's
// fraction modulo 1 on each call. One sequence for the whole process.
class QColor;

QColor nextDistinctColor();
