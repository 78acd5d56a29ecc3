/*
 * Assembles the text of an error report, with the address in fixed-width hex.
 */
#include <string_view>

#include "platform/process.h"

namespace vellox {

std::string FormatErrorReport(const char* class_name, const std::string& module,
                              std::uintptr_t offset, const std::string& message,
                              std::string_view line_end) {
  static const char kHex[] = "0123456789ABCDEF";
  char address[8];
  auto value = static_cast<std::uint32_t>(offset);
  // Digits fill from the right, lowest four bits first: 0x1A2B gives 00001A2B. The cast above
  // keeps only the low 32 bits.
  for (int i = 7; i >= 0; --i, value >>= 4) address[i] = kHex[value & 0xF];

  std::string report = "Exception ";
  report += class_name;
  report += " in module ";
  report += module;
  report += " at ";
  // The array has no terminating zero, so its length is passed.
  report.append(address, sizeof address);
  report += ".\n";
  report += message;
  if (!message.empty() && message.back() != '.') report += '.';
  report += line_end;
  return report;
}

}  // namespace vellox
