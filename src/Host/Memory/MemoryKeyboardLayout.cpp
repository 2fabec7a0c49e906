#include "Host/Memory/MemoryKeyboardLayout.h"

#include <utility>

namespace vellomira {

MemoryKeyboardLayout::MemoryKeyboardLayout() {
    // The US layout by macOS key code (Return types a carriage return, Tab a tab).
    const std::pair<quint16, const char*> us[] = {
        {0, "a"},  {1, "s"},   {2, "d"},  {3, "f"},   {4, "h"},  {5, "g"},  {6, "z"},  {7, "x"},
        {8, "c"},  {9, "v"},   {11, "b"}, {12, "q"},  {13, "w"}, {14, "e"}, {15, "r"}, {16, "y"},
        {17, "t"}, {18, "1"},  {19, "2"}, {20, "3"},  {21, "4"}, {22, "6"}, {23, "5"}, {24, "="},
        {25, "9"}, {26, "7"},  {27, "-"}, {28, "8"},  {29, "0"}, {30, "]"}, {31, "o"}, {32, "u"},
        {33, "["}, {34, "i"},  {35, "p"}, {36, "\r"}, {37, "l"}, {38, "j"}, {39, "'"}, {40, "k"},
        {41, ";"}, {42, "\\"}, {43, ","}, {44, "/"},  {45, "n"}, {46, "m"}, {47, "."}, {48, "\t"},
        {49, " "}, {50, "`"},
    };
    for (const auto& [code, text] : us) {
        characters_[code] = QString::fromLatin1(text);
    }
}

std::optional<QString> MemoryKeyboardLayout::character(quint16 keyCode) {
    ++lookups_;
    const auto it = characters_.find(keyCode);
    if (it == characters_.end()) {
        return std::nullopt;
    }
    return it->second;
}

} // namespace vellomira
