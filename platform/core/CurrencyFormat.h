#pragma once
// A float format (FormatFloat's language) applied to a currency amount digit for digit: through a
// double, amounts past 15 digits would show other digits than they hold.

#include <string>

#include "platform/core/SysUtils.h"

std::string FormatCurr(const std::string& format, Currency value);
std::string FormatCurr(const std::string& format, Currency value, const TFormatSettings& settings);
