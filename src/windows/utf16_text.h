// UTF-16 text, as the console and the system give it, as UTF-8.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace fichas {

// `text` in UTF-8; a lone surrogate becomes U+FFFD.
inline std::string utf8_of_utf16(std::wstring_view text) {
    const int size = static_cast<int>(text.size());
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    if (length <= 0) {
        return {};
    }
    std::string utf8(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), size, utf8.data(), length, nullptr, nullptr);
    return utf8;
}

}  // namespace fichas
