// The table `qlt info` prints for several modules: one row per module, its name last and
// shortened so that every row fits the width given.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/info_summary.h"

namespace qlt::tool {

// What a row shows of one module.
struct InfoRow {
  std::string name;  // as the user named it
  int32_t lengthMs = 0;
  int channelsUsed = 0;
  int64_t noteOns = 0;
  std::optional<double> minBpm, maxBpm;
  TimeSignature signature;  // at the start
  uint64_t fileSize = 0;    // bytes
};

// The table's header and rows, each line ending in a newline and at most `width` columns wide
// (counting a UTF-8 character as one column) as long as the numbers leave the name 8 columns.
// A name that does not fit keeps its end, after "…".
std::string formatInfoTable(const std::vector<InfoRow>& rows, int width);

// "m:ss.mmm", or "h:mm:ss.mmm" for an hour or more.
std::string formatLength(int32_t ms);

// "120" for one tempo, "120-150" for a range, "-" for none.
std::string formatBpmRange(const std::optional<double>& minBpm,
                           const std::optional<double>& maxBpm);

}  // namespace qlt::tool
