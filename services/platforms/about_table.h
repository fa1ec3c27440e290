// The table of about.def as arrays: what each program is and what ends it,
// the window's keys, the variables. For the help text and for the tests
// that hold the manual page and the README to it.
#pragma once

namespace about {

struct Program {
    const char* name;
    const char* what;
    const char* ends;
};

struct Pair {
    const char* left;
    const char* right;
};

#define SESTICA_PROGRAM(name, what, ends) Program{name, what, ends},
#define SESTICA_KEY(keys, does)
#define SESTICA_VARIABLE(variable, meaning)
inline constexpr Program programs[] = {
#include "about.def"
};
#undef SESTICA_PROGRAM
#undef SESTICA_KEY
#define SESTICA_PROGRAM(name, what, ends)
#define SESTICA_KEY(keys, does) Pair{keys, does},
inline constexpr Pair keys[] = {
#include "about.def"
};
#undef SESTICA_KEY
#undef SESTICA_VARIABLE
#define SESTICA_KEY(keys, does)
#define SESTICA_VARIABLE(variable, meaning) Pair{variable, meaning},
inline constexpr Pair variables[] = {
#include "about.def"
};
#undef SESTICA_PROGRAM
#undef SESTICA_KEY
#undef SESTICA_VARIABLE

}  // namespace about
