#pragma once

#include <cstddef>
#include <string_view>

/// The length of the valid UTF-8 sequence that starts at text[at], or 0 where none starts
/// there (a byte that is no part of valid UTF-8: a stray continuation byte, an overlong
/// form, a surrogate, a value past U+10FFFF or a sequence cut short).
std::size_t Utf8SequenceLength(std::string_view text, std::size_t at);
