// The host services: a start call and the host's date and time, looked up by
// ordinal through PellistoProcByOrdinal.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

#define PELLISTO_START 20     /* void (void) */
#define PELLISTO_DATE_TIME 40 /* void (unsigned char record[6]) */

/* Address of the entry with that ordinal, or null. */
__attribute__((visibility("default"))) void* PellistoProcByOrdinal(unsigned ordinal);

#ifdef __cplusplus
}
#endif
