// Where the program looks for its route file and writes the new one, as
// host paths below the directory of drive C: (in lower case, as the tests
// make them; the program asks DOS for \ZUL\SYSTEM\HROUTE.SYS and
// \ZUL\SYSTEM\HROUTE.NEW).
#pragma once

namespace vorla_test {

inline constexpr char kSystemFolder[] = "zul/system";
inline constexpr char kRouteFile[] = "zul/system/hroute.sys";
inline constexpr char kNewFile[] = "zul/system/hroute.new";

}  // namespace vorla_test
