#pragma once

// True when the name matches a mask in which '*' stands for any run of bytes
// and every other byte stands for itself (the storage container's stream
// listings and the staged files' clean-up masks).
inline bool StarMaskMatch(const char* mask, const char* name)
{
    const char* star = nullptr;
    const char* resume = nullptr;
    while (*name) {
        if (*mask == '*') {
            star = mask++;
            resume = name;
        } else if (*mask == *name) {
            ++mask;
            ++name;
        } else if (star) {
            mask = star + 1;
            name = ++resume;
        } else {
            return false;
        }
    }
    while (*mask == '*')
        ++mask;
    return *mask == 0;
}
