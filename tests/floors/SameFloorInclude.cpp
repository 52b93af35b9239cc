// A stream-library file that uses the platform layer beneath it: the build accepts it.
#include "Keel/IO/IDataInput.h"
#include "platform/base/RefCountable.h"
