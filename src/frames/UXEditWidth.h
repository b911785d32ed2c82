#pragma once
// Widths of single-line edits from their font and style, so that what they hold shows whole at any
// font size and scale factor.

class QLineEdit;
class QString;

// The width edit needs to show sample whole: text margins, frame and the style's padding included.
int EditWidthFor(const QLineEdit& edit, const QString& sample);
