// The per-user preference store, in place of the registry key HKEY_CURRENT_USER\Software\Orvane.
//
// The store is the text file registry.reg in the configuration folder (config_folder.h), in
// the registry-export format:
//
//   REGEDIT4
//
//   [HKEY_CURRENT_USER\Software\Orvane]
//   "DontShowWelcomeVersion"=dword:00000002
//
// Values may also be texts ("Name"="text", with \" and \\ for a quote and a backslash) or
// bytes ("Name"=hex:aa,bb,...). Only a well-formed dword counts as a 32-bit value and only a
// well-formed text as a text; anything else is absent to the reader of that kind.
// Key and value names match case-insensitively, as in the registry. No state is kept
// between calls; call from one thread at a time (the window's thread).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The store's path (not checked for existence); empty when there is no home folder.
std::string PrefsFilePath();

// 1 when the value `name` is a well-formed dword, stored into *value; 0 otherwise, *value
// unchanged. Never creates the file or its folder.
int PrefsGetDword(const char* name, uint32_t* value);

// Stores `name` as a dword, creating the folder (0700) and the file (0600) when missing and
// keeping every other line. Returns 1 on success; 0 with errno set, the file as it was.
int PrefsSetDword(const char* name, uint32_t value);

// The same for a text value. A text holding a line break cannot be stored (EINVAL).
int PrefsGetText(const char* name, std::string* text);
int PrefsSetText(const char* name, std::string_view text);

// The in-memory forms, on the bytes of a whole store file.
bool PrefsFindDword(std::string_view file, std::string_view name, uint32_t& value);
std::string PrefsWithDword(std::string_view file, std::string_view name, uint32_t value);
bool PrefsFindText(std::string_view file, std::string_view name, std::string& text);
std::string PrefsWithText(std::string_view file, std::string_view name, std::string_view text);
