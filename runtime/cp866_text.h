// Code page 866 text to and from UTF-8, for names on the host's file system.
#pragma once
#include <string>
#include <string_view>

std::string Cp866ToUtf8(std::string_view cp866);

// False when `utf8` is not valid UTF-8 or holds a character code page 866
// lacks; `out` is then unspecified.
bool Utf8ToCp866(std::string_view utf8, std::string& out);
