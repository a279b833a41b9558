#pragma once

// setenv, unsetenv and mkdtemp, which the tests' support code uses, on the C runtime of Windows.
// Force-included into the Windows test programs only.

#ifdef __cplusplus
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <direct.h>
#include <io.h>

inline int setenv(const char* name, const char* value, int overwrite) {
    if (!overwrite && std::getenv(name) != nullptr)
        return 0;
    return _putenv_s(name, value) == 0 ? 0 : -1;
}

inline int unsetenv(const char* name) {
    return _putenv_s(name, "") == 0 ? 0 : -1;
}

inline char* mkdtemp(char* pattern) {
    // _mktemp_s replaces the trailing X's; a name someone took meanwhile fails the _mkdir.
    for (int attempt = 0; attempt < 100; ++attempt) {
        char name[260];
        std::strncpy(name, pattern, sizeof name - 1);
        name[sizeof name - 1] = '\0';
        if (_mktemp_s(name, std::strlen(name) + 1) != 0)
            return nullptr;
        if (_mkdir(name) == 0) {
            std::strcpy(pattern, name);
            return pattern;
        }
        if (errno != EEXIST)
            return nullptr;
    }
    return nullptr;
}
#endif
