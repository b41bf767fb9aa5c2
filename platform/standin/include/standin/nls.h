// National-language support of the stand-in: the user's language and the
// locales installed on the machine.
#pragma once

#include "standin/types.h"

typedef BOOL (CALLBACK* LOCALE_ENUMPROCA) (LPSTR localeString);

#define LCID_INSTALLED 0x00000001u
#define LCID_SUPPORTED 0x00000002u

STANDIN_API LANGID WINAPI GetUserDefaultLangID();

// Calls `callback` with each locale identifier as eight hexadecimal digits
// ("0000040C") until it returns FALSE or the list ends.
STANDIN_API BOOL WINAPI EnumSystemLocalesA (LOCALE_ENUMPROCA callback, DWORD flags);
