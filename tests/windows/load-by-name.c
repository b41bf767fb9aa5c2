/* Loads each library named on the command line by its bare name, the way a
 * program finds a DLL it does not give a path for, and prints where each
 * came from. Built twice for the planting test: load-by-name, with the
 * standard search, is its control (the planted DLLs are found and run when
 * a search reaches their folder); load-by-name-restricted carries the
 * program's restriction of the DLL search, as the framework's loads after
 * start-up do.
 *
 * Usage: load-by-name NAME...   exit code 0 when every library loaded */
#include <windows.h>
#include <stdio.h>

int main (int argc, char** argv)
{
    int failures = 0;
    for (int i = 1; i < argc; ++i)
    {
        HMODULE module = LoadLibraryA (argv[i]);
        char path[MAX_PATH] = "";
        if (module != NULL && GetModuleFileNameA (module, path, MAX_PATH) == 0)
            lstrcpyA (path, "(no path)");
        printf ("%s: %s\n", argv[i], module != NULL ? path : "not loaded");
        if (module == NULL)
            ++failures;
    }
    return failures == 0 ? 0 : 1;
}
