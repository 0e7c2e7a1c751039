#pragma once

#include <cstddef>
#include <string>
#include <string_view>

/// The length of the valid UTF-8 sequence that starts at text[at], or 0 where none starts
/// there (a byte that is no part of valid UTF-8: a stray continuation byte, an overlong
/// form, a surrogate, a value past U+10FFFF or a sequence cut short).
std::size_t Utf8SequenceLength(std::string_view text, std::size_t at);

/// text with each surrogate that is written in it as UTF-8 would write its code (the three
/// bytes ED A0 80 to ED BF BF that a Windows name with a lone surrogate becomes) spelt
/// "\uD800" instead: a message that names such a file is then UTF-8 throughout. Every other
/// byte stays.
std::string WithSurrogatesSpelt(std::string_view text);
