// The operator's defaults for new GPRS and PPP connections, from Terminal.ini
// section "Operator": "Apn" (the access point name of the IP class) and
// "Account" (the word used as the default login, password and PPP account).
#pragma once

namespace app {

inline constexpr char kDefaultApn[] = "internet";
inline constexpr char kDefaultAccount[] = "gsm";

// Cut to the fields they fill: 31 and 30 characters.
extern char operator_apn[32];
extern char operator_account[31];

// Reads both keys from the ini file; a missing file or key gives the built-in value.
void operator_defaults_read(const char* ini_path);

}  // namespace app
