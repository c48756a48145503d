#pragma once

// Short names that do not repeat: base-36 ids for objects that need a name of
// their own (time ranges, report items, cache streams).

#include <cstdint>
#include <string>

// Base-36 text of the value, most significant digit first. Digit values 0-25
// are the letters 'A'-'Z' and 26-35 the digits '0'-'9'; the text is padded on
// the left with 'A' (the digit 0) up to minDigits. ToBase36(0, 0) is empty.
std::string ToBase36(std::uint64_t value, int minDigits);

// A 13-character id of 'A'-'Z' and '0'-'9': five digits of the time of day
// in seconds, three of a process-wide counter and five of the millisecond
// tick count. Two ids of one process differ in the counter part until the
// counter wraps. Safe to call from any thread.
std::string MakeUniqueId();
