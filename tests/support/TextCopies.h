#pragma once
// Texts made of many copies of a small one, for inputs that stress a parser or a compiler.
#include <string>

namespace TarskTest
{

inline std::string Repeat(const std::string& text, int count)
{
    std::string all;
    all.reserve(text.size() * size_t(count > 0 ? count : 0));
    for (int i = 0; i < count; ++i)
        all += text;
    return all;
}

// Numbered copies: "#" in the text becomes the copy's number.
inline std::string Numbered(const std::string& text, int count)
{
    std::string all;
    for (int i = 0; i < count; ++i)
    {
        std::string copy = text;
        for (size_t at = copy.find('#'); at != std::string::npos; at = copy.find('#'))
            copy.replace(at, 1, std::to_string(i));
        all += copy;
    }
    return all;
}

}  // namespace TarskTest
