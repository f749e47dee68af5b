/*
 * Fills the two operator fields from the ini file, going through profile_string for the lookup,
 * the fallback and the cut to size.
 */
#include "operator_defaults.h"

#include <cstdio>
#include <string>

#include "profile.h"

namespace app {

char operator_apn[32] = "internet";
char operator_account[31] = "gsm";

void operator_defaults_read(const char* ini_path) {
    std::string apn = profile_string("Operator", "Apn", kDefaultApn, sizeof operator_apn, ini_path);
    std::string account =
        profile_string("Operator", "Account", kDefaultAccount, sizeof operator_account, ini_path);
    // The "%s" format keeps a percent sign in the value literal.
    std::snprintf(operator_apn, sizeof operator_apn, "%s", apn.c_str());
    std::snprintf(operator_account, sizeof operator_account, "%s", account.c_str());
}

}  // namespace app
