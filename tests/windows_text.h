// Text as the Windows tests meet it in files: read back whole, with the
// CR LF line ends that Windows files have, and in UTF-8.
#pragma once

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

namespace fichas::testing {

inline std::string read_file(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// `text` with each "\n" written as "\r\n".
inline std::string with_crlf(std::string_view text) {
    std::string converted;
    for (const char byte : text) {
        if (byte == '\n') {
            converted += '\r';
        }
        converted += byte;
    }
    return converted;
}

// UTF-16 text as UTF-8.
inline std::string utf8_of(const std::wstring& text) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(), size,
                        nullptr, nullptr);
    return utf8;
}

// Code page 437 bytes as the UTF-8 of the characters they show, by the
// platform's own conversion tables.
inline std::string utf8_of_code_page_437(std::string_view cp437_bytes) {
    const int count = static_cast<int>(cp437_bytes.size());
    std::wstring wide(cp437_bytes.size(), L'\0');
    const int length = MultiByteToWideChar(437, 0, cp437_bytes.data(), count, wide.data(), count);
    wide.resize(static_cast<std::size_t>(length > 0 ? length : 0));
    return utf8_of(wide);
}

}  // namespace fichas::testing
