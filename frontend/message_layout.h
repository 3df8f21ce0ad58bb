// The text of a message box from a run's, laid out so that the box fits on
// the screen.
#pragma once

#include <string>
#include <string_view>

// A message box's text from a run's, its lines broken by CR as the boxes
// have always shown them.
std::wstring BoxText(std::string_view text);

// The text with each word too wide for a message box (a long path, as a
// rule) put on lines of its own, broken after backslashes where it must be
// broken further. A message box breaks lines only at blanks, so one such
// word would make it wider than the screen.
std::wstring FittedToScreen(const std::wstring& text);
