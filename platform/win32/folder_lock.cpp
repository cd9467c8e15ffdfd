// One run per outbound at a time.
#include "../dos.h"

void DosLockFolder(const char*) {}
