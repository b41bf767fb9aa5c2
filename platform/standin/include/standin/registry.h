// The registry as the stand-in answers it: keys under HKEY_CURRENT_USER and
// HKEY_LOCAL_MACHINE opened by path, and their values read by name.
#pragma once

#include "standin/types.h"

typedef DWORD REGSAM;
typedef HKEY* PHKEY;

#define HKEY_CURRENT_USER ((HKEY) (ULONG_PTR) ((LONG) 0x80000001))
#define HKEY_LOCAL_MACHINE ((HKEY) (ULONG_PTR) ((LONG) 0x80000002))

#define KEY_QUERY_VALUE 0x0001u
#define KEY_SET_VALUE 0x0002u
#define KEY_CREATE_SUB_KEY 0x0004u
#define KEY_ENUMERATE_SUB_KEYS 0x0008u
#define KEY_NOTIFY 0x0010u
#define KEY_CREATE_LINK 0x0020u
#define KEY_READ 0x00020019u
#define KEY_WRITE 0x00020006u
#define KEY_ALL_ACCESS 0x000F003Fu

#define ERROR_BAD_PATHNAME 161L

#define REG_NONE 0u
#define REG_SZ 1u
#define REG_EXPAND_SZ 2u
#define REG_BINARY 3u
#define REG_DWORD 4u
#define REG_MULTI_SZ 7u

// Opens `subKey` below `key` (a root or a key opened before); an empty or
// null sub-key opens `key` itself again. ERROR_FILE_NOT_FOUND when there is
// no such key.
STANDIN_API LSTATUS WINAPI RegOpenKeyExA (HKEY key, LPCSTR subKey, DWORD options, REGSAM desired, PHKEY result);

// Reads the value `valueName` (null or empty: the key's default value). With
// no data buffer only the size is reported; a buffer smaller than the value
// gives ERROR_MORE_DATA and the size needed. Text values count their
// terminator; one stored without it is handed out with one added.
STANDIN_API LSTATUS WINAPI RegQueryValueExA (HKEY key, LPCSTR valueName, LPDWORD reserved, LPDWORD type,
                                             LPBYTE data, LPDWORD dataSize);

STANDIN_API LSTATUS WINAPI RegCloseKey (HKEY key);
