// What the Windows host layer offers the Windows entry besides host.h: the text
// conversions at its edge. Inside the program every path is UTF-8; Windows
// takes and gives UTF-16.
#pragma once

#include <string>

// UTF-16 text from the system as UTF-8. A surrogate pair gives the four bytes
// of its character; a lone surrogate, which a Windows name may hold, gives the
// three bytes of its code point (WTF-8), so that it comes back whole.
std::string utf8_from_wide(const std::wstring &text);

// UTF-8 text as UTF-16 for the system, the three-byte form of a lone surrogate
// included. A byte that starts no valid sequence (an extension field written
// by a program that used the ANSI code page) is read as a character of that
// code page.
std::wstring wide_from_utf8(const std::string &text);

// The name the wide calls are given for the UTF-8 path `path`: its full path
// in the \\?\ form.
std::wstring system_path_of(const std::string &path);
