/*
 * Expands printf-style placeholders in a string-table message into a string that fits the buffer.
 * FormatMessageText walks the format once. For each placeholder it reads the flags, width,
 * precision and size prefixes, turns the next argument into a body according to the type letter,
 * and passes the body to Pad for the width. Arguments are used strictly in order, one for each
 * recognised placeholder.
 */
#include "report/format.h"

#include <algorithm>
#include <cstdio>

namespace report {
namespace {

// A left-justified body is always padded with spaces on the right, whatever fill was asked for. A
// body already as wide as the width is returned unchanged. Example: "-42" with width 5 and fill
// '0' gives "-0042", with the sign kept in front.
std::string Pad(std::string body, size_t width, bool left, char fill) {
  if (body.size() >= width) return body;
  std::string padding(width - body.size(), fill);
  if (left) return body + std::string(width - body.size(), ' ');
  // Zero padding goes after a sign.
  if (fill == '0' && !body.empty() && body[0] == '-') return "-" + padding + body.substr(1);
  return padding + body;
}

}  // namespace

std::string FormatMessageText(std::string_view format, const std::vector<FormatArg>& args,
                              size_t bufferSize) {
  std::string out;
  size_t next = 0;
  // A bufferSize of 0 gives a limit of 0, so nothing is written. The loop stops once the limit is
  // reached, and the resize at the end cuts a last body that ran past it.
  const size_t limit = bufferSize == 0 ? 0 : bufferSize - 1;
  for (size_t i = 0; i < format.size() && out.size() < limit; ++i) {
    char c = format[i];
    if (c != '%') {
      out += c;
      continue;
    }
    // A lone '%' at the end of the format is dropped.
    if (++i >= format.size()) break;
    if (format[i] == '%') {
      out += '%';
      continue;
    }
    bool left = false, alternate = false;
    char fill = ' ';
    for (; i < format.size(); ++i) {
      if (format[i] == '-') {
        left = true;
      } else if (format[i] == '#') {
        alternate = true;
      } else if (format[i] == '0') {
        fill = '0';
      } else {
        break;
      }
    }
    // Width and precision stop growing at 1024, so a long run of digits cannot overflow them.
    size_t width = 0;
    while (i < format.size() && format[i] >= '0' && format[i] <= '9')
      width = std::min<size_t>(width * 10 + static_cast<size_t>(format[i++] - '0'), 1024);
    size_t precision = std::string::npos;
    if (i < format.size() && format[i] == '.') {
      precision = 0;
      while (++i < format.size() && format[i] >= '0' && format[i] <= '9')
        precision = std::min<size_t>(precision * 10 + static_cast<size_t>(format[i] - '0'), 1024);
    }
    while (i < format.size() && (format[i] == 'l' || format[i] == 'h')) ++i;
    if (i >= format.size()) break;
    char type = format[i];
    // Each recognised placeholder takes the next argument whether or not it exists. A missing
    // argument, or one of the wrong kind, leaves the body empty, but the empty body is still
    // padded to the width.
    const FormatArg* arg = next < args.size() ? &args[next] : nullptr;
    ++next;
    std::string body;
    const int64_t* number = arg ? std::get_if<int64_t>(arg) : nullptr;
    const std::string* text = arg ? std::get_if<std::string>(arg) : nullptr;
    const double* real = arg ? std::get_if<double>(arg) : nullptr;
    char digits[32];
    switch (type) {
      case 'd':
      case 'i':
        // Numbers are cut to 32 bits: 4294967295 prints as -1 with %d, and -1 prints as 4294967295
        // with %u.
        if (number) body = std::to_string(static_cast<int32_t>(*number));
        break;
      case 'u':
        if (number) body = std::to_string(static_cast<uint32_t>(*number));
        break;
      case 'x':
      case 'X':
        if (number) {
          std::snprintf(digits, sizeof(digits), type == 'x' ? "%x" : "%X",
                        static_cast<uint32_t>(*number));
          body = digits;
          if (alternate) body = (type == 'x' ? "0x" : "0X") + body;
        }
        break;
      case 'c':
        if (number) body = std::string(1, static_cast<char>(*number));
        break;
      case 's':
        if (text) body = text->substr(0, precision);
        break;
      case 'f':
        if (real) {
          // Precision held to what a double can show; the width is padded below.
          const int places = static_cast<int>(
              precision == std::string::npos ? 6 : std::min<size_t>(precision, 17));
          char number[400];
          std::snprintf(number, sizeof(number), "%.*f", places, *real);
          body = number;
        }
        break;
      default:
        // Not a placeholder this formatter knows: written as it stands.
        body = std::string("%") + type;
        // Gives the argument back so the next placeholder uses it.
        --next;
        break;
    }
    out += Pad(std::move(body), width, left, type == 's' || type == 'c' ? ' ' : fill);
  }
  if (out.size() > limit) out.resize(limit);
  return out;
}

}  // namespace report
