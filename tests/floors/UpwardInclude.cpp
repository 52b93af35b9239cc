// A stream-library file that reaches up into the program: the build must refuse it.
#include "src/utils/Settings.h"
