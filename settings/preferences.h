// The program's per-user integer preferences, on top of the preference store
// (platform/prefs.h). Each call writes one trace line, whatever the outcome, and never shows
// a message. Called on the window's thread only.
#pragma once

// 1 when the 32-bit value `name` was stored, 0 otherwise.
int WriteIntPreference(const char* name, int value);

// 1 when a 32-bit value `name` was read into *value; 0 otherwise, *value left as it was.
int ReadIntPreference(const char* name, int* value);
