#pragma once
// Text between Java and liborvel. Java strings are UTF-16; liborvel's texts are UTF-8. The JNI's
// own "UTF" functions speak modified UTF-8 instead, which differs for characters outside the basic
// plane and for U+0000, so the binding converts between UTF-16 and UTF-8 itself.

#include <string>
#include <string_view>

namespace OrvelJava {

// UTF-8 of UTF-16 code units; an unpaired surrogate becomes U+FFFD.
std::string utf16_to_utf8(std::u16string_view text);

// UTF-16 of UTF-8 bytes; each byte that does not start a valid, shortest-form sequence of a
// character up to U+10FFFF (surrogates excluded) becomes U+FFFD.
std::u16string utf8_to_utf16(std::string_view text);

} // namespace OrvelJava
